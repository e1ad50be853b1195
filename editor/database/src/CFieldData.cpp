/*
 * Gives a row its texts and looks after the payload behind them. ParseValidValues cuts the field's
 * text into a list, and GetBounds reads that list again at each call, so a change of
 * m_strValidValues does not reach the bounds until the text is parsed again. FormatValue turns the
 * value record into display text by its type code, which must match the union member in use.
 */
#include "database/CFieldData.h"

#include "database/ValueTypes.h"
#include "rules/DecimalText.h"
#include "rules/ValidValues.h"

namespace {

QString TextOrEmpty(const char* text) { return text ? QString::fromUtf8(text) : QString(); }

// A lookup that fails leaves its part empty, so a failed object name with the table hosts still
// gives " ('hosts' table)".
QString ReferenceText(HVORNREF ref) {
  if (!ref) return QString();
  const char* object = nullptr;
  const char* table = nullptr;
  if (VORNRefGetObjectName(ref, &object) < 0) object = nullptr;
  if (VORNRefGetTableName(ref, &table) < 0) table = nullptr;
  // Both texts go in with one arg call, so a "%2" inside an object's name stays as it is.
  return QStringLiteral("%1 ('%2' table)").arg(TextOrEmpty(object), TextOrEmpty(table));
}

}  // namespace

CFieldData::CFieldData() = default;

CFieldData::~CFieldData() {
  VORNHandleRelease(m_hObj);
  VORNHandleRelease(m_hField);
  VORNReleaseFieldValue(&m_value);
}

void CFieldData::ParseValidValues() {
  m_arrValidValues.clear();
  for (const std::string& item : varnik::rules::SplitValidValues(m_strValidValues.toStdString()))
    m_arrValidValues.append(QString::fromStdString(item));
}

bool CFieldData::IsValidValue(const QString&) const { return true; }

void CFieldData::SetValue(tagVORN_FIELD_VALUE*, const QString&) const {}

void CFieldData::FormatValue() {
  const char* typeName = GetValueTypeName(m_value.type);
  if (!typeName) return;
  m_strType = QString::fromLatin1(typeName);
  m_strValue.clear();
  switch (m_value.type) {
    case VORN_VT_STRING:
      m_strValue = TextOrEmpty(m_value.u.str);
      break;
    case VORN_VT_BOOLEAN:
      m_strValue = m_value.u.b ? QStringLiteral("true") : QStringLiteral("false");
      break;
    case VORN_VT_NUMBER:
      m_strValue = QString::number(m_value.u.n);
      break;
    case VORN_VT_UNUMBER:
      m_strValue = QString::number(m_value.u.un);
      break;
    case VORN_VT_NUMBER64:
      m_strValue = QString::fromStdString(varnik::rules::Int64ToDecimal(m_value.u.n64));
      break;
    case VORN_VT_UNUMBER64:
      m_strValue = QString::fromStdString(varnik::rules::UInt64ToDecimal(m_value.u.un64));
      break;
    case VORN_VT_OWNED:
      if (m_strName.isEmpty() && m_value.u.obj) {
        const char* name = nullptr;
        if (VORNObjGetName(m_value.u.obj, &name) >= 0) m_strName = TextOrEmpty(name);
      }
      break;
    case VORN_VT_REFERENCE:
      m_strValue = ReferenceText(m_value.u.ref);
      break;
    default:
      break;  // containers show no value of their own
  }
}

void CFieldData::ClearPayload(tagVORN_FIELD_VALUE* value) {
  // The release sets the type to 0, so the code is kept aside and put back, and the zeroed union
  // leaves no old pointer to be freed a second time.
  const int32_t type = value->type;
  VORNReleaseFieldValue(value);
  value->type = type;
  value->u.un64 = 0;
}

varnik::rules::Bounds CFieldData::GetBounds() const {
  std::vector<std::string> items;
  items.reserve(m_arrValidValues.size());
  for (const QString& item : m_arrValidValues) items.push_back(item.toStdString());
  return varnik::rules::Bounds::FromItems(items);
}
