// The kinds of CFieldData: what each field type accepts and how it stores it.
// What a text may be comes from the value rules the server checks too.
#include <cstring>

#include "database/CFieldData.h"
#include "rules/DecimalText.h"
#include "rules/NumberText.h"

namespace rules = varnik::rules;

namespace {

bool IsValidNumber(rules::NumberKind kind, const QString& text, const rules::Bounds& bounds) {
  return rules::IsValidNumberText(kind, text.toStdString(), bounds);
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
  return rules::IsValidBooleanText(text.toStdString());
}

void CBooleanFieldData::SetValue(tagVORN_FIELD_VALUE* value, const QString& text) const {
  ClearPayload(value);
  value->u.b = text == u"true" ? 1 : 0;
}

// ------------------------------------------------------------------ 32-bit numbers

bool CNumberFieldData::IsValidValue(const QString& text) const {
  return IsValidNumber(rules::NumberKind::kNumber, text, GetBounds());
}

void CNumberFieldData::SetValue(tagVORN_FIELD_VALUE* value, const QString& text) const {
  ClearPayload(value);
  value->u.n = rules::DecimalPrefixToInt32(text.toStdString());
}

bool CUNumberFieldData::IsValidValue(const QString& text) const {
  return IsValidNumber(rules::NumberKind::kUNumber, text, GetBounds());
}

void CUNumberFieldData::SetValue(tagVORN_FIELD_VALUE* value, const QString& text) const {
  ClearPayload(value);
  value->u.un = static_cast<uint32_t>(rules::DecimalPrefixToInt32(text.toStdString()));
}

// ------------------------------------------------------------------ 64-bit numbers

bool CNumber64FieldData::IsValidValue(const QString& text) const {
  return IsValidNumber(rules::NumberKind::kNumber64, text, GetBounds());
}

void CNumber64FieldData::SetValue(tagVORN_FIELD_VALUE* value, const QString& text) const {
  ClearPayload(value);
  int64_t number = 0;
  rules::DecimalToInt64(text.toStdString(), &number);  // 0 for a text IsValidValue refuses
  value->u.n64 = number;
}

bool CUNumber64FieldData::IsValidValue(const QString& text) const {
  return IsValidNumber(rules::NumberKind::kUNumber64, text, GetBounds());
}

void CUNumber64FieldData::SetValue(tagVORN_FIELD_VALUE* value, const QString& text) const {
  ClearPayload(value);
  uint64_t number = 0;
  rules::DecimalToUInt64(text.toStdString(), &number);
  value->u.un64 = number;
}
