/*
 * Asks for a class name: exec() fills the combo from m_pClassNames, which must be set by then, and
 * accept() stores the picked or typed text in m_strResult before closing.
 */
#include "editing/COwnedObjectDlg.h"

#include <QPushButton>

#include "editing/OwnedClassBox.h"
#include "ui_COwnedObjectDlg.h"

COwnedObjectDlg::COwnedObjectDlg(QWidget* pParent)
    : QDialog(pParent), m_ui(std::make_unique<Ui::COwnedObjectDlg>()) {
  m_ui->setupUi(this);
  setObjectName(QStringLiteral("ownedObjectDialog"));
  m_ui->buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("&OK"));
  m_ui->buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("&Cancel"));
  connect(m_ui->buttons, &QDialogButtonBox::accepted, this, &COwnedObjectDlg::accept);
  // Cancel goes straight to QDialog::reject, so m_strResult keeps the value it had.
  connect(m_ui->buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

COwnedObjectDlg::~COwnedObjectDlg() = default;

QComboBox* COwnedObjectDlg::ClassCombo() const { return m_ui->classCombo; }

int COwnedObjectDlg::exec() {
  FillOwnedClassBox(m_ui->classCombo, m_pClassNames);
  return QDialog::exec();
}

void COwnedObjectDlg::accept() {
  m_strResult = m_ui->classCombo->currentText();
  QDialog::accept();
}
