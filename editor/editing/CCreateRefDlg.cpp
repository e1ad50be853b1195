/*
 * Lets the user choose a table and one of its objects as the target of a reference. A
 * CReferencePicker works the two boxes and the OK button; exec gives it the caller's tables and
 * lister on each run, and accept reads the chosen pair back from it.
 */
#include "editing/CCreateRefDlg.h"

#include <QPushButton>

#include "ui_CCreateRefDlg.h"

CCreateRefDlg::CCreateRefDlg(QWidget* pParent)
    : QDialog(pParent), m_ui(std::make_unique<Ui::CCreateRefDlg>()) {
  m_ui->setupUi(this);
  setObjectName(QStringLiteral("createRefDialog"));
  m_ui->buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
  m_ui->buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Cancel"));
  // The picker needs the form's widgets, so it is made after setupUi; the dialog is passed as its
  // last argument.
  m_pPicker = new CReferencePicker(m_ui->tableCombo, m_ui->objectCombo,
                                   m_ui->buttons->button(QDialogButtonBox::Ok), this);
  connect(m_ui->buttons, &QDialogButtonBox::accepted, this, &CCreateRefDlg::accept);
  connect(m_ui->buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

CCreateRefDlg::~CCreateRefDlg() = default;

QComboBox* CCreateRefDlg::TableCombo() const { return m_ui->tableCombo; }

QComboBox* CCreateRefDlg::ObjectCombo() const { return m_ui->objectCombo; }

int CCreateRefDlg::exec() {
  m_ui->tableCombo->setFocus();
  setWindowTitle(m_strCaption);
  // A null table list is treated as an empty one.
  m_pPicker->Fill(m_pTableNames ? *m_pTableNames : QStringList(), m_fnListObjects);
  return QDialog::exec();
}

void CCreateRefDlg::accept() {
  // Enter in the object box reaches here even while OK is disabled.
  if (!m_ui->buttons->button(QDialogButtonBox::Ok)->isEnabled()) return;
  // Both results are stored before the base class closes the dialog, so they are ready when exec
  // returns.
  m_strRefTable = m_pPicker->Table();
  m_strRefObject = m_pPicker->Object();
  QDialog::accept();
}
