/*
 * Asks for a field's new value. SetField() reads the current value, whose type decides in exec()
 * between a combo box of the valid values and a plain edit box; accept() has the field record
 * check the text and convert it into m_value. SetField() must come first, since the other steps
 * use m_pField without testing it.
 */
#include "editing/CFieldValueDlg.h"

#include <QPushButton>
#include <algorithm>

#include "ui/CMessageHelper.h"
#include "ui_CFieldValueDlg.h"

CFieldValueDlg::CFieldValueDlg(QWidget* pParent)
    : QDialog(pParent), m_ui(std::make_unique<Ui::CFieldValueDlg>()) {
  m_ui->setupUi(this);
  setObjectName(QStringLiteral("fieldValueDialog"));
  m_ui->buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("&OK"));
  m_ui->buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("&Cancel"));
  connect(m_ui->buttons, &QDialogButtonBox::accepted, this, &CFieldValueDlg::accept);
  connect(m_ui->buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

CFieldValueDlg::~CFieldValueDlg() = default;

QLineEdit* CFieldValueDlg::ValueEdit() const { return m_ui->valueEdit; }

QComboBox* CFieldValueDlg::ValueCombo() const { return m_ui->valueCombo; }

void CFieldValueDlg::SetField(CFieldData* pField) {
  m_pField = pField;
  // Frees what an earlier call read. After a failed read the value is released once more, so
  // nothing half read is kept.
  VORNReleaseFieldValue(&m_value);
  if (VORNObjGetFieldValue(pField->m_hObj, pField->m_hField, &m_value) < 0)
    VORNReleaseFieldValue(&m_value);
}

bool CFieldValueDlg::UsesCombo() const {
  // Goes by the type of the value read in SetField(). A number gets the edit box even if its field
  // lists valid values.
  const int type = m_value.Get().type;
  return (type == VORN_VT_STRING || type == VORN_VT_BOOLEAN || type == VORN_VT_OWNED) &&
         !m_pField->m_arrValidValues.isEmpty();
}

int CFieldValueDlg::exec() {
  m_ui->valueEdit->hide();
  m_ui->valueCombo->hide();
  if (UsesCombo()) {
    // Works on a copy, so that removing and sorting leave the field's own list as it is.
    QStringList items = m_pField->m_arrValidValues;
    items.removeAll(QStringLiteral("NULL"));  // a choice of "no value" is never offered
    // Sorts by character code, so "B" comes before "a". From "b", "NULL", "a" the box offers "a"
    // and "b" and starts on "a", whatever the current value is.
    std::sort(items.begin(), items.end());
    m_ui->valueCombo->clear();
    m_ui->valueCombo->addItems(items);
    // The list can be empty if "NULL" was its one entry; -1 then selects nothing.
    m_ui->valueCombo->setCurrentIndex(items.isEmpty() ? -1 : 0);
    m_ui->valueCombo->show();
    m_ui->valueLabel->setBuddy(m_ui->valueCombo);
    m_ui->valueCombo->setFocus();
  } else {
    m_ui->valueEdit->setText(m_pField->m_strValue);
    m_ui->valueEdit->show();
    m_ui->valueLabel->setBuddy(m_ui->valueEdit);
    m_ui->valueEdit->setFocus();
    m_ui->valueEdit->selectAll();
  }
  return QDialog::exec();
}

void CFieldValueDlg::accept() {
  m_strResult = m_ui->valueEdit->isVisibleTo(this) ? m_ui->valueEdit->text()
                                                   : m_ui->valueCombo->currentText();
  if (!m_pField->IsValidValue(m_strResult)) {
    CMessageHelper::Show(QStringLiteral("Invalid value. Please enter a valid value."), eMsgStop);
    return;
  }
  // m_value still has the type read by SetField(), and the accepted text becomes its new payload.
  // The caller does the storing.
  m_pField->SetValue(&m_value, m_strResult);
  QDialog::accept();
}
