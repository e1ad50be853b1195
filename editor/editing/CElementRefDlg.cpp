/*
 * Asks for an element's index and for the object it refers to. exec() shows the index and has the
 * picker fill the table and object boxes from the caller's list and lister; accept() reads the
 * index, then takes table and object from the picker. The inputs must be set before exec(), and
 * the answers count only after it returned Accepted.
 */
#include "editing/CElementRefDlg.h"

#include <QPushButton>
#include <QRegularExpressionValidator>

#include "editing/IndexText.h"
#include "ui/CMessageHelper.h"
#include "ui_CElementRefDlg.h"

CElementRefDlg::CElementRefDlg(QWidget* pParent)
    : QDialog(pParent), m_ui(std::make_unique<Ui::CElementRefDlg>()) {
  m_ui->setupUi(this);
  setObjectName(QStringLiteral("elementRefDialog"));
  m_ui->buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("&OK"));
  m_ui->buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("&Cancel"));
  m_ui->indexEdit->setValidator(new QRegularExpressionValidator(
      QRegularExpression(QStringLiteral("[0-9]*")), m_ui->indexEdit));
  // Built after setupUi(), which creates the boxes and the button it is given. The picker shares
  // the OK button with accept(), which goes by its enabled state.
  m_pPicker = new CReferencePicker(m_ui->tableCombo, m_ui->objectCombo,
                                   m_ui->buttons->button(QDialogButtonBox::Ok), this);
  connect(m_ui->buttons, &QDialogButtonBox::accepted, this, &CElementRefDlg::accept);
  connect(m_ui->buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

CElementRefDlg::~CElementRefDlg() = default;

QLineEdit* CElementRefDlg::IndexEdit() const { return m_ui->indexEdit; }

QComboBox* CElementRefDlg::TableCombo() const { return m_ui->tableCombo; }

QComboBox* CElementRefDlg::ObjectCombo() const { return m_ui->objectCombo; }

int CElementRefDlg::exec() {
  // A given index leaves nothing to type there, so the focus starts on the table; otherwise it
  // starts on the empty index box.
  if (m_nIndex != -1) {
    m_ui->indexEdit->setText(QString::number(m_nIndex));
    m_ui->indexEdit->setReadOnly(true);
    m_ui->tableCombo->setFocus();
  } else {
    m_ui->indexEdit->clear();
    m_ui->indexEdit->setReadOnly(false);
    m_ui->indexEdit->setFocus();
  }
  // Filled on each run, because the caller sets the list and the lister after construction. A null
  // list is treated as one without tables.
  m_pPicker->Fill(m_pTableNames ? *m_pTableNames : QStringList(), m_fnListObjects);
  return QDialog::exec();
}

void CElementRefDlg::accept() {
  // accept() is public and can be called without a click, so a disabled OK button has to be tested
  // here as well.
  if (!m_ui->buttons->button(QDialogButtonBox::Ok)->isEnabled()) return;
  m_strIndexText = m_ui->indexEdit->text();
  int32_t index = 0;
  // An empty box passes as 0: m_strIndexText stays empty while m_nIndex becomes 0. A refusal
  // leaves m_nIndex, table and object as they were, though the text is already stored.
  if (!ReadIndexText(m_strIndexText, &index)) {
    CMessageHelper::Show(QStringLiteral("Invalid value. Please enter a valid value."), eMsgStop);
    return;
  }
  m_nIndex = index;
  m_strRefTable = m_pPicker->Table();
  m_strRefObject = m_pPicker->Object();
  QDialog::accept();
}
