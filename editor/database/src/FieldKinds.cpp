// The kinds of CFieldData: what each field type accepts and how it stores it.
#include <cstring>

#include "database/CFieldData.h"
#include "database/DecimalText.h"

namespace {

constexpr int64_t kInt32Min = -2147483648LL;
constexpr int64_t kInt32Max = 2147483647LL;
constexpr int64_t kUInt32Max = 4294967295LL;

bool ReadInt64(const QString& text, int64_t* value) {
  return DecimalToInt64(text.toStdString(), value);
}

}  // namespace

// ------------------------------------------------------------------ string

void CStringFieldData::SetValue(tagVORN_FIELD_VALUE* value, const QString& text) const {
  ClearPayload(value);
  // An owned copy: the record outlives the text it was entered as.
  value->u.str = strdup(text.toUtf8().constData());
}

// ------------------------------------------------------------------ boolean

void CBooleanFieldData::ParseValidValues() {
  m_arrValidValues = QStringList{QStringLiteral("true"), QStringLiteral("false")};
}

bool CBooleanFieldData::IsValidValue(const QString& text) const {
  return text == u"true" || text == u"false";
}

void CBooleanFieldData::SetValue(tagVORN_FIELD_VALUE* value, const QString& text) const {
  ClearPayload(value);
  value->u.b = text == u"true" ? 1 : 0;
}

// ------------------------------------------------------------------ 32-bit numbers

bool CNumberFieldData::IsValidValue(const QString& text) const {
  int64_t value = 0;
  if (!ReadInt64(text, &value) || value < kInt32Min || value > kInt32Max) return false;
  return IsWithinBounds(value);
}

void CNumberFieldData::SetValue(tagVORN_FIELD_VALUE* value, const QString& text) const {
  ClearPayload(value);
  value->u.n = DecimalPrefixToInt32(text.toStdString());
}

bool CUNumberFieldData::IsValidValue(const QString& text) const {
  int64_t value = 0;
  if (!ReadInt64(text, &value) || value < 0 || value > kUInt32Max) return false;
  return IsWithinBounds(value);
}

void CUNumberFieldData::SetValue(tagVORN_FIELD_VALUE* value, const QString& text) const {
  ClearPayload(value);
  value->u.un = static_cast<uint32_t>(DecimalPrefixToInt32(text.toStdString()));
}

// ------------------------------------------------------------------ 64-bit numbers

bool CNumber64FieldData::IsValidValue(const QString& text) const {
  int64_t value = 0;
  return ReadInt64(text, &value) && IsWithinBounds(value);
}

void CNumber64FieldData::SetValue(tagVORN_FIELD_VALUE* value, const QString& text) const {
  ClearPayload(value);
  int64_t number = 0;
  DecimalToInt64(text.toStdString(), &number);  // 0 for a text IsValidValue refuses
  value->u.n64 = number;
}

bool CUNumber64FieldData::IsValidValue(const QString& text) const {
  uint64_t value = 0;
  return DecimalToUInt64(text.toStdString(), &value) && IsWithinBounds(value);
}

void CUNumber64FieldData::SetValue(tagVORN_FIELD_VALUE* value, const QString& text) const {
  ClearPayload(value);
  uint64_t number = 0;
  DecimalToUInt64(text.toStdString(), &number);
  value->u.un64 = number;
}
