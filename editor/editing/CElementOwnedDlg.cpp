/*
 * Asks for the place and the class of a new owned element. The caller sets the public members,
 * exec() loads them into the widgets, and accept() checks the index before it copies both answers
 * back. m_nIndex carries the index both ways, so it holds an answer only after exec() returned
 * Accepted.
 */
#include "editing/CElementOwnedDlg.h"

#include <QPushButton>
#include <QRegularExpressionValidator>

#include "editing/IndexText.h"
#include "editing/OwnedClassBox.h"
#include "ui/CMessageHelper.h"
#include "ui_CElementOwnedDlg.h"

CElementOwnedDlg::CElementOwnedDlg(QWidget* pParent)
    : QDialog(pParent), m_ui(std::make_unique<Ui::CElementOwnedDlg>()) {
  m_ui->setupUi(this);
  setObjectName(QStringLiteral("elementOwnedDialog"));
  m_ui->buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("&OK"));
  m_ui->buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("&Cancel"));
  // Keeps signs and letters from being typed, but lets through an empty box and a number of any
  // length, so accept() still has to check.
  m_ui->indexEdit->setValidator(new QRegularExpressionValidator(
      QRegularExpression(QStringLiteral("[0-9]*")), m_ui->indexEdit));
  connect(m_ui->buttons, &QDialogButtonBox::accepted, this, &CElementOwnedDlg::accept);
  connect(m_ui->buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

CElementOwnedDlg::~CElementOwnedDlg() = default;

QLineEdit* CElementOwnedDlg::IndexEdit() const { return m_ui->indexEdit; }

QComboBox* CElementOwnedDlg::ClassCombo() const { return m_ui->classCombo; }

int CElementOwnedDlg::exec() {
  // -1 shows "0" for the user to change; a given 4 shows "4" locked. An accepted index stays in
  // m_nIndex, so a second run needs -1 set again to unlock the box.
  m_ui->indexEdit->setText(QString::number(m_nIndex == -1 ? 0 : m_nIndex));
  m_ui->indexEdit->setReadOnly(m_nIndex != -1);
  FillOwnedClassBox(m_ui->classCombo, m_pClassNames);
  // The index box, first in the dialog, keeps the focus.
  m_ui->indexEdit->setFocus();
  return QDialog::exec();
}

void CElementOwnedDlg::accept() {
  int32_t index = 0;
  const QString text = m_ui->indexEdit->text();
  // The empty test stands apart because an empty index counts as 0 in the reference dialog, while
  // here the user must give one.
  if (text.isEmpty() || !ReadIndexText(text, &index)) {
    CMessageHelper::Show(QStringLiteral("Please enter an integer."), eMsgExclamation);
    m_ui->indexEdit->setFocus();
    return;
  }
  m_nIndex = index;
  m_strResult = m_ui->classCombo->currentText();
  QDialog::accept();
}
