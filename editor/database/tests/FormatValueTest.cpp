/*
 * Checks how a CFieldData record turns a raw value into a type name and a text, and how a field's
 * default item becomes text. The value tests fill m_value, call FormatValue and read m_strType and
 * m_strValue back, through Format or on a local record. The default tests pass FormatDefaultValue
 * an item packed into an intptr_t, whose meaning depends on the field type given with it.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "database/CFieldData.h"

namespace {

struct Shown {
  QString type;
  QString value;
};

// Since the record takes over the payload, a value that holds a heap string may go through here
// only once.
Shown Format(const tagVORN_FIELD_VALUE& value) {
  CFieldData field;
  field.m_value = value;  // the record now owns the payload
  field.FormatValue();
  return {field.m_strType, field.m_strValue};
}

tagVORN_FIELD_VALUE Value(int32_t type) {
  tagVORN_FIELD_VALUE value{};
  value.type = type;
  return value;
}

TEST(FormatValue, ScalarsShowTheirTypeNameAndText) {
  struct Case {
    tagVORN_FIELD_VALUE value;
    const char* type;
    const char* text;
  };
  // The setter takes auto&, so each row can write the one union member that goes with its type.
  auto with = [](int32_t type, auto set) {
    tagVORN_FIELD_VALUE value = Value(type);
    set(value);
    return value;
  };
  // The number rows sit at the ends of their ranges, so reading a member with the wrong width or
  // sign would change the text: 4294967295 read as signed would show -1. The lowest int is written
  // as -2147483647 - 1 because 2147483648 does not fit an int. A boolean counts as true for a
  // nonzero value such as 5, and a null string shows as empty.
  const Case cases[] = {
      {with(VORN_VT_STRING, [](auto& v) { v.u.str = strdup("hello"); }), "string", "hello"},
      {with(VORN_VT_STRING, [](auto& v) { v.u.str = nullptr; }), "string", ""},
      {with(VORN_VT_BOOLEAN, [](auto& v) { v.u.b = 0; }), "boolean", "false"},
      {with(VORN_VT_BOOLEAN, [](auto& v) { v.u.b = 5; }), "boolean", "true"},
      {with(VORN_VT_NUMBER, [](auto& v) { v.u.n = -2147483647 - 1; }), "number", "-2147483648"},
      {with(VORN_VT_UNUMBER, [](auto& v) { v.u.un = 4294967295u; }), "unumber", "4294967295"},
      {with(VORN_VT_NUMBER64, [](auto& v) { v.u.n64 = INT64_MIN; }), "number64",
       "-9223372036854775808"},
      {with(VORN_VT_UNUMBER64, [](auto& v) { v.u.un64 = UINT64_MAX; }), "unumber64",
       "18446744073709551615"},
      {Value(VORN_VT_OWNED), "owned object", ""},
      {Value(VORN_VT_REFERENCE), "reference", ""},
      {Value(VORN_VT_CONTAINER), "container", ""},
      {Value(VORN_VT_ORDERED), "ordered container", ""},
  };
  for (const Case& c : cases) {
    Shown shown = Format(c.value);
    EXPECT_EQ(shown.type, c.type);
    EXPECT_EQ(shown.value, c.text) << c.type;
  }
}

// Both strings are seeded first, because for a type it does not know FormatValue must leave them
// as they were rather than clear them.
TEST(FormatValue, UnknownTypeChangesNothing) {
  for (int32_t type : {0, 11, -3}) {
    CFieldData field;
    field.m_value.type = type;
    field.m_strType = "before";
    field.m_strValue = "kept";
    field.FormatValue();
    EXPECT_EQ(field.m_strType, "before");
    EXPECT_EQ(field.m_strValue, "kept");
  }
}

TEST(FormatValue, ReferenceShowsObjectAndTableEvenWithoutAnObjectName) {
  struct Case {
    const char* table;
    const char* object;
    const char* text;
  };
  // With a null object name the text still keeps the space that would follow the name, hence the
  // leading blank in the second row.
  const Case cases[] = {
      {"hosts", "web-01", "web-01 ('hosts' table)"},
      {"hosts", nullptr, " ('hosts' table)"},
  };
  for (const Case& c : cases) {
    CFieldData field;
    field.m_value.type = VORN_VT_REFERENCE;
    ASSERT_EQ(VORNRefCreate(c.table, c.object, &field.m_value.u.ref), VORN_S_OK);
    field.FormatValue();
    EXPECT_EQ(field.m_strType, "reference");
    EXPECT_EQ(field.m_strValue, c.text);
  }
}

TEST(DefaultValue, FollowsTheFieldTypeAndShowsNothingForANullItem) {
  const int64_t minimum = INT64_MIN;
  const uint64_t maximum = UINT64_MAX;
  const char* text = "0.0.0.0";
  struct Case {
    int32_t fieldType;
    intptr_t item;
    const char* shown;
  };
  // A string or 64-bit item is the address of its data, while the smaller numbers and booleans sit
  // in the intptr_t itself. An item of 0 is therefore both a null pointer and the number 0 or
  // false, and shows as empty text in either case.
  const Case cases[] = {
      {VORN_FT_STRING, reinterpret_cast<intptr_t>(text), "0.0.0.0"},
      {VORN_FT_NUMBER, -5, "-5"},
      {VORN_FT_NUMBER, 0, ""},
      {VORN_FT_UNUMBER, static_cast<intptr_t>(4294967295u), "4294967295"},
      {VORN_FT_NUMBER64, reinterpret_cast<intptr_t>(&minimum), "-9223372036854775808"},
      {VORN_FT_UNUMBER64, reinterpret_cast<intptr_t>(&maximum), "18446744073709551615"},
      {VORN_FT_BOOLEAN, 1, "true"},
      {VORN_FT_BOOLEAN, 0, ""},
      {VORN_FT_STRING, 0, ""},
      {VORN_FT_OWNED, 1, ""},
      {VORN_FT_REFERENCE, 1, ""},  // no field to make its text
      {12, 1, ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FormatDefaultValue(nullptr, c.item, c.fieldType), c.shown) << c.fieldType;
  EXPECT_EQ(GetDefaultValueText(nullptr), "");
}

}  // namespace
