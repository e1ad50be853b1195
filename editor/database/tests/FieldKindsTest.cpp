/*
 * Checks the record kinds from the outside: which kind a field type gives, how the valid-values
 * text is split, which texts are accepted, and how a stored text is shown. The larger tests walk a
 * table of cases, mostly with EXPECT, so one wrong row does not hide the rest. The steps follow
 * the order a caller must keep: create the record, parse the valid values, check the text, set the
 * value type, store, then format. The records hold no object or field handle.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <typeinfo>

#include "database/CFieldData.h"
#include "database/ValueTypes.h"

namespace {

// Parsing belongs here because the number kinds take their bounds from the parsed list; without
// it, "{1~100}" would not refuse 101.
std::unique_ptr<CFieldData> MakeField(int32_t fieldType, const char* validValues) {
  auto field = CreateFieldDataForType(fieldType);
  field->m_strValidValues = QString::fromUtf8(validValues);
  field->ParseValidValues();
  return field;
}

TEST(FieldTypes, MapFieldTypesToValueTypesNamesAndKinds) {
  struct Case {
    int32_t fieldType;
    int32_t valueType;
    // A type_info cannot be copied, so the row refers to the one typeid gives, which lives as long
    // as the program.
    const std::type_info& kind;
  };
  // An owned object has a value type of its own although its kind is the plain one, while the two
  // reference types and the codes 0, 10 and -1 fall to the default case of both functions.
  const Case cases[] = {
      {VORN_FT_STRING, VORN_VT_STRING, typeid(CStringFieldData)},
      {VORN_FT_NUMBER, VORN_VT_NUMBER, typeid(CNumberFieldData)},
      {VORN_FT_UNUMBER, VORN_VT_UNUMBER, typeid(CUNumberFieldData)},
      {VORN_FT_NUMBER64, VORN_VT_NUMBER64, typeid(CNumber64FieldData)},
      {VORN_FT_UNUMBER64, VORN_VT_UNUMBER64, typeid(CUNumber64FieldData)},
      {VORN_FT_BOOLEAN, VORN_VT_BOOLEAN, typeid(CBooleanFieldData)},
      {VORN_FT_OWNED, VORN_VT_OWNED, typeid(CFieldData)},
      {VORN_FT_REFERENCE, VORN_VT_NONE, typeid(CFieldData)},
      {VORN_FT_LINK, VORN_VT_NONE, typeid(CFieldData)},
      {0, VORN_VT_NONE, typeid(CFieldData)},
      {10, VORN_VT_NONE, typeid(CFieldData)},
      {-1, VORN_VT_NONE, typeid(CFieldData)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fieldType);
    EXPECT_EQ(GetElementValueType(c.fieldType), c.valueType);
    auto field = CreateFieldDataForType(c.fieldType);
    // The kinds have virtual methods, so typeid on the object gives its actual kind and not the
    // CFieldData of the pointer.
    EXPECT_EQ(typeid(*field), c.kind);
  }
  const char* names[] = {"string",    "boolean",          "number",       "unumber",
                         "number64",  "unumber64",        "owned object", "reference",
                         "container", "ordered container"};
  for (int32_t code = 1; code <= 10; ++code) EXPECT_STREQ(GetValueTypeName(code), names[code - 1]);
  EXPECT_EQ(GetValueTypeName(0), nullptr);
  EXPECT_EQ(GetValueTypeName(11), nullptr);
}

TEST(FieldData, NewRecordIsEmptyAndSplitsValidValuesAtBracesCommasAndTildes) {
  CFieldData field;
  EXPECT_EQ(field.m_hObj, nullptr);
  EXPECT_EQ(field.m_hField, nullptr);
  EXPECT_EQ(field.m_value.type, 0);
  EXPECT_EQ(field.m_nParent, -1);

  struct Case {
    const char* text;
    QStringList items;
  };
  const Case cases[] = {
      {"{red,green,blue}", {"red", "green", "blue"}},
      {"1~100", {"1", "100"}},
      {"{1~100}", {"1", "100"}},
      {"{a,,b}~", {"a", "b"}},
      {"{ x ,NULL}", {" x ", "NULL"}},
      {"", {}},
  };
  // One record serves all rows, so this also shows that parsing replaces the earlier list: the
  // last row must leave it empty after " x " and "NULL".
  for (const Case& c : cases) {
    field.m_strValidValues = c.text;
    field.ParseValidValues();
    EXPECT_EQ(field.m_arrValidValues, c.items) << c.text;
  }
  // A boolean field offers exactly these two, whatever its text says.
  auto boolean = MakeField(VORN_FT_BOOLEAN, "{yes,no}");
  // The extra parentheses keep the macro from taking the comma between the two items as the end of
  // an argument.
  EXPECT_EQ(boolean->m_arrValidValues, (QStringList{"true", "false"}));
}

TEST(FieldData, AcceptsOnlyTextsThatSuitTheTypeAndBounds) {
  struct Case {
    int32_t fieldType;
    const char* validValues;
    const char* text;
    bool valid;
  };
  // "{10}" gives one item, a lower bound with no upper one, so 2000000000 passes. In the number64
  // rows, -15 against 10 to 20 would pass if its sign were lost. In the unumber64 rows, the lower
  // bound 9223372036854775808 is one more than a signed 64-bit integer can hold, so a bound cut
  // down to the signed range would wrongly let 9223372036854775807 through.
  const Case cases[] = {
      // number: whole decimal integers of 32 bits
      {VORN_FT_NUMBER, "", "12", true},
      {VORN_FT_NUMBER, "", "-12", true},
      {VORN_FT_NUMBER, "", "12abc", false},
      {VORN_FT_NUMBER, "", "abc", false},
      {VORN_FT_NUMBER, "", "", false},
      {VORN_FT_NUMBER, "", " 12", false},
      {VORN_FT_NUMBER, "", "2147483647", true},
      {VORN_FT_NUMBER, "", "2147483648", false},
      {VORN_FT_NUMBER, "", "-2147483648", true},
      {VORN_FT_NUMBER, "", "-2147483649", false},
      {VORN_FT_NUMBER, "", "99999999999999999999", false},
      // bounds, both inclusive; each form of the valid-values text
      {VORN_FT_NUMBER, "{1~100}", "0", false},
      {VORN_FT_NUMBER, "{1~100}", "1", true},
      {VORN_FT_NUMBER, "{1~100}", "100", true},
      {VORN_FT_NUMBER, "{1~100}", "101", false},
      {VORN_FT_NUMBER, "1~100", "101", false},
      {VORN_FT_NUMBER, "1~100", "-1", false},
      {VORN_FT_NUMBER, "{10}", "9", false},
      {VORN_FT_NUMBER, "{10}", "2000000000", true},
      // a signed bound is ignored, the other still applies
      {VORN_FT_NUMBER, "{-5~5}", "-100", true},
      {VORN_FT_NUMBER, "{-5~5}", "5", true},
      {VORN_FT_NUMBER, "{-5~5}", "6", false},
      {VORN_FT_NUMBER, "{+5~10}", "11", false},
      {VORN_FT_NUMBER, "{+5~10}", "-3", true},
      // names are no bounds: only the type's range applies
      {VORN_FT_NUMBER, "{red,green}", "-2147483648", true},
      {VORN_FT_NUMBER, "{red,green}", "2147483648", false},
      // unumber: 0 .. 4294967295, no negative text
      {VORN_FT_UNUMBER, "", "4294967295", true},
      {VORN_FT_UNUMBER, "", "4294967296", false},
      {VORN_FT_UNUMBER, "", "0", true},
      {VORN_FT_UNUMBER, "", "-1", false},
      {VORN_FT_UNUMBER, "", "-0", false},
      {VORN_FT_UNUMBER, "", "7x", false},
      {VORN_FT_UNUMBER, "{5~10}", "4", false},
      {VORN_FT_UNUMBER, "{5~10}", "10", true},
      // number64: the whole signed range, bounds
      {VORN_FT_NUMBER64, "", "9223372036854775807", true},
      {VORN_FT_NUMBER64, "", "9223372036854775808", false},
      {VORN_FT_NUMBER64, "", "-9223372036854775808", true},
      {VORN_FT_NUMBER64, "", "-9223372036854775809", false},
      {VORN_FT_NUMBER64, "", "1e3", false},
      {VORN_FT_NUMBER64, "{10~20}", "9", false},
      {VORN_FT_NUMBER64, "{10~20}", "-15", false},
      {VORN_FT_NUMBER64, "{10~20}", "20", true},
      {VORN_FT_NUMBER64, "{0~18446744073709551615}", "9223372036854775807", true},
      // unumber64: the whole unsigned range, no negative text, exact bounds
      {VORN_FT_UNUMBER64, "", "18446744073709551615", true},
      {VORN_FT_UNUMBER64, "", "18446744073709551616", false},
      {VORN_FT_UNUMBER64, "", "-1", false},
      {VORN_FT_UNUMBER64, "", "-0", false},
      {VORN_FT_UNUMBER64, "", "", false},
      {VORN_FT_UNUMBER64, "{10~20}", "21", false},
      {VORN_FT_UNUMBER64, "{10~20}", "15", true},
      {VORN_FT_UNUMBER64, "{9223372036854775808~18446744073709551615}", "9223372036854775807",
       false},
      {VORN_FT_UNUMBER64, "{9223372036854775808~18446744073709551615}", "18446744073709551615",
       true},
      // boolean: exactly "true" or "false"
      {VORN_FT_BOOLEAN, "", "true", true},
      {VORN_FT_BOOLEAN, "", "false", true},
      {VORN_FT_BOOLEAN, "", "True", false},
      {VORN_FT_BOOLEAN, "", "TRUE", false},
      {VORN_FT_BOOLEAN, "", "1", false},
      {VORN_FT_BOOLEAN, "", "", false},
      // string and the plain kind accept anything
      {VORN_FT_STRING, "{a,b}", "anything at all", true},
      {VORN_FT_STRING, "", "", true},
      {VORN_FT_OWNED, "{host,NULL}", "whatever", true},
  };
  for (const Case& c : cases) {
    auto field = MakeField(c.fieldType, c.validValues);
    EXPECT_EQ(field->IsValidValue(QString::fromUtf8(c.text)), c.valid)
        << "type " << c.fieldType << " " << c.validValues << " text '" << c.text << "'";
  }
}

TEST(FieldData, StoredTextIsShownBackUnchanged) {
  struct Case {
    int32_t fieldType;
    const char* text;
  };
  // The number rows use the ends of each type's range, where a wrong width or sign would show.
  // 4294967295 passes through a signed 32-bit result and a cast to unsigned, and must come out the
  // same.
  const Case cases[] = {
      {VORN_FT_STRING, "hello, world"},
      {VORN_FT_STRING, "\xc3\xa9t\xc3\xa9"},
      {VORN_FT_STRING, ""},
      {VORN_FT_BOOLEAN, "true"},
      {VORN_FT_BOOLEAN, "false"},
      {VORN_FT_NUMBER, "-2147483648"},
      {VORN_FT_NUMBER, "2147483647"},
      {VORN_FT_UNUMBER, "4294967295"},
      {VORN_FT_UNUMBER, "0"},
      {VORN_FT_NUMBER64, "-9223372036854775808"},
      {VORN_FT_NUMBER64, "9223372036854775807"},
      {VORN_FT_UNUMBER64, "18446744073709551615"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto field = MakeField(c.fieldType, "");
    const QString text = QString::fromUtf8(c.text);
    ASSERT_TRUE(field->IsValidValue(text));
    // SetValue keeps the type code and FormatValue chooses the union member by it, so it has to be
    // set first; with 0, FormatValue would leave m_strValue empty.
    field->m_value.type = GetElementValueType(c.fieldType);
    field->SetValue(&field->m_value, text);
    field->FormatValue();
    EXPECT_EQ(field->m_strValue, text);
  }
}

TEST(FieldData, StringValueOwnsItsCopyAndReplacesTheOldOne) {
  CStringFieldData field;
  tagVORN_FIELD_VALUE value{};
  value.type = VORN_VT_STRING;
  // The old text must come from malloc, as strdup's does, because SetValue frees it before storing
  // the new one.
  value.u.str = strdup("old text");
  {
    QString entered = QStringLiteral("new text");
    field.SetValue(&value, entered);
    entered.fill(u'x');  // the entered text changes or goes away; the value must not
  }
  ASSERT_NE(value.u.str, nullptr);
  EXPECT_STREQ(value.u.str, "new text");
  EXPECT_EQ(value.type, VORN_VT_STRING);
  // The local value belongs to no record, so the test has to free the new copy itself; the release
  // also sets the type to 0.
  VORNReleaseFieldValue(&value);
  EXPECT_EQ(value.type, 0);
}

TEST(FieldData, PlainKindStoresNothing) {
  CFieldData field;
  tagVORN_FIELD_VALUE value{};
  value.type = VORN_VT_NUMBER;
  // 17 differs from the entered 5, so a store would be seen, and a kind that cleared the payload
  // without storing would leave 0.
  value.u.n = 17;
  field.SetValue(&value, QStringLiteral("5"));
  EXPECT_EQ(value.type, VORN_VT_NUMBER);
  EXPECT_EQ(value.u.n, 17);
}

}  // namespace
