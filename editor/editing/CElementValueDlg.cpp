/*
 * Asks for one scalar element and, if needed, its index. exec() shows either the boolean list or
 * the edit box according to m_nValueType, and accept() takes the text from whichever was shown.
 * The text is checked and converted by a field record made for that value type, so elements follow
 * the same rules as fields. m_nValueType and m_nIndex must be set before exec().
 */
#include "editing/CElementValueDlg.h"

#include <QPushButton>
#include <QRegularExpressionValidator>

#include "database/CFieldData.h"
#include "database/ValueTypes.h"
#include "editing/IndexText.h"
#include "ui/CMessageHelper.h"
#include "ui_CElementValueDlg.h"

namespace {

// The value model's record kind for an element of this value type, whose
// checks and conversions the element's text must pass.
std::unique_ptr<CFieldData> ElementRecord(int32_t valueType) {
  // Searches the field types in order for the first whose elements have this value type. If none
  // matches, the null result makes accept() skip both the check and the conversion of the value.
  for (int32_t fieldType = VORN_FT_STRING; fieldType <= VORN_FT_BOOLEAN; ++fieldType) {
    if (GetElementValueType(fieldType) != valueType) continue;
    std::unique_ptr<CFieldData> record = CreateFieldDataForType(fieldType);
    record->ParseValidValues();
    return record;
  }
  return nullptr;
}

}  // namespace

CElementValueDlg::CElementValueDlg(QWidget* pParent)
    : QDialog(pParent), m_ui(std::make_unique<Ui::CElementValueDlg>()) {
  m_ui->setupUi(this);
  setObjectName(QStringLiteral("elementValueDialog"));
  m_ui->buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
  m_ui->buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Cancel"));
  m_ui->indexEdit->setValidator(new QRegularExpressionValidator(
      QRegularExpression(QStringLiteral("[0-9]*")), m_ui->indexEdit));
  m_ui->valueList->addItems({QStringLiteral("false"), QStringLiteral("true")});  // sorted
  connect(m_ui->buttons, &QDialogButtonBox::accepted, this, &CElementValueDlg::accept);
  connect(m_ui->buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

CElementValueDlg::~CElementValueDlg() = default;

QLineEdit* CElementValueDlg::IndexEdit() const { return m_ui->indexEdit; }

QLineEdit* CElementValueDlg::ValueEdit() const { return m_ui->valueEdit; }

QComboBox* CElementValueDlg::ValueList() const { return m_ui->valueList; }

int CElementValueDlg::exec() {
  // Both value widgets are hidden first, so a dialog run again with another type shows just the
  // one that fits.
  m_ui->valueEdit->hide();
  m_ui->valueList->hide();
  if (m_nValueType == VORN_VT_BOOLEAN) {
    m_ui->valueList->setCurrentIndex(0);  // "false"
    m_ui->valueList->show();
    m_ui->valueLabel->setBuddy(m_ui->valueList);
    m_ui->valueList->setFocus();
  } else {
    m_ui->valueEdit->clear();
    m_ui->valueEdit->show();
    m_ui->valueLabel->setBuddy(m_ui->valueEdit);
    m_ui->valueEdit->setFocus();
  }
  // This comes after the value widget took the focus: an index to be typed takes it over, while a
  // given one leaves it on the value.
  if (m_nIndex == -1) {
    m_ui->indexEdit->clear();
    m_ui->indexEdit->setReadOnly(false);
    m_ui->indexEdit->setFocus();
  } else {
    m_ui->indexEdit->setText(QString::number(m_nIndex));
    m_ui->indexEdit->setReadOnly(true);
  }
  if (!m_strCaption.isEmpty()) setWindowTitle(m_strCaption);
  return QDialog::exec();
}

void CElementValueDlg::accept() {
  // Asks whether the box would be visible within the dialog, which holds even while the dialog
  // itself is not on screen; isVisible() would then be false and the list would be read by
  // mistake.
  m_strResult =
      m_ui->valueEdit->isVisibleTo(this) ? m_ui->valueEdit->text() : m_ui->valueList->currentText();
  const std::unique_ptr<CFieldData> record = ElementRecord(m_nValueType);
  int32_t index = 0;
  // Value and index share one message. A refusal leaves m_value and m_nIndex untouched;
  // m_strResult already holds the refused text.
  if ((record && !record->IsValidValue(m_strResult)) ||
      !ReadIndexText(m_ui->indexEdit->text(), &index)) {
    CMessageHelper::Show(QStringLiteral("Invalid value. Please enter a valid value."), eMsgStop);
    return;
  }
  // Releases the value of an earlier OK before its type is overwritten. The new type is set before
  // SetValue() fills in the payload.
  VORNReleaseFieldValue(&m_value);
  (&m_value)->type = m_nValueType;
  if (record) record->SetValue(&m_value, m_strResult);
  m_nIndex = index;
  QDialog::accept();
}
