#include "database/CFieldData.h"

#include <QRegularExpression>

#include "database/DecimalText.h"
#include "database/ValueTypes.h"

namespace {

QString TextOrEmpty(const char* text) { return text ? QString::fromUtf8(text) : QString(); }

QString ReferenceText(HVORNREF ref) {
  if (!ref) return QString();
  const char* object = nullptr;
  const char* table = nullptr;
  if (VORNRefGetObjectName(ref, &object) < 0) object = nullptr;
  if (VORNRefGetTableName(ref, &table) < 0) table = nullptr;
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
  static const QRegularExpression kDelimiters(QStringLiteral("[{,}~]"));
  m_arrValidValues = m_strValidValues.split(kDelimiters, Qt::SkipEmptyParts);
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
      m_strValue = QString::fromStdString(Int64ToDecimal(m_value.u.n64));
      break;
    case VORN_VT_UNUMBER64:
      m_strValue = QString::fromStdString(UInt64ToDecimal(m_value.u.un64));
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
  const int32_t type = value->type;
  VORNReleaseFieldValue(value);
  value->type = type;
  value->u.un64 = 0;
}

namespace {

bool IsAllDigits(const QString& text) {
  if (text.isEmpty()) return false;
  for (QChar c : text)
    if (c < u'0' || c > u'9') return false;
  return true;
}

// The bound at index, when it applies.
bool GetBound(const QStringList& items, qsizetype index, uint64_t* bound) {
  if (items.size() <= index || !IsAllDigits(items[index])) return false;
  return DecimalToUInt64(items[index].toStdString(), bound);
}

}  // namespace

bool CFieldData::IsWithinBounds(uint64_t value) const {
  uint64_t bound = 0;
  if (GetBound(m_arrValidValues, 0, &bound) && value < bound) return false;
  if (GetBound(m_arrValidValues, 1, &bound) && value > bound) return false;
  return true;
}

bool CFieldData::IsWithinBounds(int64_t value) const {
  if (value >= 0) return IsWithinBounds(static_cast<uint64_t>(value));
  // Every applicable bound is at least 0: only a lower bound can refuse.
  uint64_t bound = 0;
  return !GetBound(m_arrValidValues, 0, &bound);
}
