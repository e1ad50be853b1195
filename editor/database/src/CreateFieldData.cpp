/*
 * Picks the record kind for a field type and turns a field's default item into text. The item is
 * one machine word whose meaning depends on the field type: the value itself for 32-bit numbers
 * and booleans, a pointer for strings and 64-bit numbers, and for references something the field
 * must put into words. A wrong fieldType would therefore make FormatDefaultValue read a plain
 * number as an address.
 */
#include "database/CFieldData.h"
#include "rules/DecimalText.h"

using varnik::rules::Int64ToDecimal;
using varnik::rules::UInt64ToDecimal;

std::unique_ptr<CFieldData> CreateFieldDataForType(int32_t fieldType) {
  switch (fieldType) {
    case VORN_FT_STRING:
      return std::make_unique<CStringFieldData>();
    case VORN_FT_NUMBER:
      return std::make_unique<CNumberFieldData>();
    case VORN_FT_UNUMBER:
      return std::make_unique<CUNumberFieldData>();
    case VORN_FT_NUMBER64:
      return std::make_unique<CNumber64FieldData>();
    case VORN_FT_UNUMBER64:
      return std::make_unique<CUNumber64FieldData>();
    case VORN_FT_BOOLEAN:
      return std::make_unique<CBooleanFieldData>();
    default:
      return std::make_unique<CFieldData>();
  }
}

std::unique_ptr<CFieldData> CreateFieldData(HVORNFLD field) {
  tagVORN_FIELD_TYPE type = VORN_FT_NONE;
  // The type is set back on failure, so whatever the call may have left in it does not choose the
  // kind.
  if (!field || VORNFldGetFieldType(field, &type) < 0) type = VORN_FT_NONE;
  return CreateFieldDataForType(type);
}

QString FormatDefaultValue(HVORNFLD field, intptr_t item, int32_t fieldType) {
  if (item == 0) return QString();
  switch (fieldType) {
    case VORN_FT_STRING:
      return QString::fromUtf8(reinterpret_cast<const char*>(item));
    case VORN_FT_NUMBER:
      return QString::number(static_cast<int32_t>(item));
    case VORN_FT_UNUMBER:
      // The cast keeps the low 32 bits, so an item of -1 shows as 4294967295 here but as -1 for a
      // number.
      return QString::number(static_cast<uint32_t>(item));
    case VORN_FT_NUMBER64:
      return QString::fromStdString(Int64ToDecimal(*reinterpret_cast<const int64_t*>(item)));
    case VORN_FT_UNUMBER64:
      return QString::fromStdString(UInt64ToDecimal(*reinterpret_cast<const uint64_t*>(item)));
    case VORN_FT_BOOLEAN:
      return QStringLiteral("true");
    case VORN_FT_REFERENCE:
    case VORN_FT_LINK: {
      const char* text = nullptr;
      if (!field || VORNFldGetDefaultText(field, item, &text) < 0 || !text) return QString();
      return QString::fromUtf8(text);
    }
    default:
      return QString();
  }
}

QString GetDefaultValueText(HVORNFLD field) {
  intptr_t item = 0;
  if (!field || VORNFldGetDefaultValue(field, &item) < 0 || item == 0) return QString();
  tagVORN_FIELD_TYPE type = VORN_FT_NONE;
  if (VORNFldGetFieldType(field, &type) < 0) return QString();
  return FormatDefaultValue(field, item, type);
}
