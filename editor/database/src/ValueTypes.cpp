/*
 * Names the value types from a table indexed by code and maps field types to value types with a
 * switch, keeping no state.
 */
#include "database/ValueTypes.h"

#include <array>
#include <cstddef>

#include "vorn/VORNClient.h"

const char* GetValueTypeName(int32_t valueType) {
  static constexpr std::array<const char*, 11> kNames = {
      nullptr,     "string",       "boolean",   "number",    "unumber",          "number64",
      "unumber64", "owned object", "reference", "container", "ordered container"};
  // The table has 11 places and the first is a null filler, so codes 1 to 10 index it directly;
  // the check turns away 0, 11 and negative codes before the cast.
  if (valueType < 1 || valueType >= static_cast<int32_t>(kNames.size())) return nullptr;
  return kNames[static_cast<std::size_t>(valueType)];
}

int32_t GetElementValueType(int32_t fieldType) {
  switch (fieldType) {
    case VORN_FT_STRING:
      return VORN_VT_STRING;
    case VORN_FT_NUMBER:
      return VORN_VT_NUMBER;
    case VORN_FT_UNUMBER:
      return VORN_VT_UNUMBER;
    case VORN_FT_NUMBER64:
      return VORN_VT_NUMBER64;
    case VORN_FT_UNUMBER64:
      return VORN_VT_UNUMBER64;
    case VORN_FT_BOOLEAN:
      return VORN_VT_BOOLEAN;
    case VORN_FT_OWNED:
      return VORN_VT_OWNED;
    default:
      return VORN_VT_NONE;
  }
}
