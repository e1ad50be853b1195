/*
 * Checks which entered texts each number kind accepts, first by syntax and range alone, then with
 * bounds added. It also covers the mapping from field type numbers to kinds and the exact boolean
 * words.
 */
#include <gtest/gtest.h>

#include "rules/NumberText.h"

namespace varnik::rules {
namespace {

TEST(NumberText, EachKindTakesWholeDecimalsOfItsRangeAndUnsignedKindsNoSign) {
  struct Case {
    NumberKind kind;
    const char* text;
    bool valid;
  };
  // Each range is probed at its limit and one past it. "-0" separates the kinds: the signed ones
  // read it as zero, the unsigned ones refuse the sign itself.
  const Case cases[] = {
      {NumberKind::kNumber, "-0", true},
      {NumberKind::kNumber, "-2147483648", true},
      {NumberKind::kNumber, "2147483648", false},
      {NumberKind::kNumber, "+1", false},
      {NumberKind::kNumber, " 1", false},
      {NumberKind::kUNumber, "0", true},
      {NumberKind::kUNumber, "-0", false},
      {NumberKind::kUNumber, "-1", false},
      {NumberKind::kUNumber, "4294967295", true},
      {NumberKind::kUNumber, "4294967296", false},
      {NumberKind::kNumber64, "-0", true},
      {NumberKind::kNumber64, "-9223372036854775808", true},
      {NumberKind::kNumber64, "9223372036854775808", false},
      {NumberKind::kUNumber64, "-0", false},
      {NumberKind::kUNumber64, "18446744073709551615", true},
      {NumberKind::kUNumber64, "18446744073709551616", false},
      {NumberKind::kUNumber64, "", false},
  };
  // Default Bounds admit every value, so each verdict here comes from syntax and range. The cast
  // is needed because a scoped enum does not convert to int by itself for printing.
  for (const Case& c : cases)
    EXPECT_EQ(IsValidNumberText(c.kind, c.text, Bounds()), c.valid)
        << static_cast<int>(c.kind) << " '" << c.text << "'";
}

TEST(NumberText, BoundsApplyAfterTheRange) {
  // 99999 fits 32 bits, so only the highest bound 32 can refuse it. -1 is refused because a lowest
  // bound exists, even though that bound is 0.
  const Bounds mask = Bounds::FromText("{0~32}");
  EXPECT_TRUE(IsValidNumberText(NumberKind::kNumber, "32", mask));
  EXPECT_FALSE(IsValidNumberText(NumberKind::kNumber, "99999", mask));
  EXPECT_FALSE(IsValidNumberText(NumberKind::kNumber, "-1", mask));
  // The braces are optional: this text splits into "1" and "65535" just the same.
  const Bounds ports = Bounds::FromText("1~65535");
  EXPECT_FALSE(IsValidNumberText(NumberKind::kUNumber, "0", ports));
  EXPECT_TRUE(IsValidNumberText(NumberKind::kUNumber64, "65535", ports));
}

TEST(NumberText, KindsOfFieldTypesAndBooleanTexts) {
  EXPECT_EQ(NumberKindOf(kFieldNumber), NumberKind::kNumber);
  EXPECT_EQ(NumberKindOf(kFieldUNumber), NumberKind::kUNumber);
  EXPECT_EQ(NumberKindOf(kFieldNumber64), NumberKind::kNumber64);
  EXPECT_EQ(NumberKindOf(kFieldUNumber64), NumberKind::kUNumber64);
  // 0 and 10 lie just outside the field type numbers 1 to 9 and must give no kind, like the
  // non-numeric types between them.
  const int others[] = {0, kFieldString, kFieldBoolean, kFieldOwned, kFieldReference, kFieldLink,
                        10};
  for (int type : others) EXPECT_FALSE(NumberKindOf(type)) << type;
  EXPECT_TRUE(IsValidBooleanText("true"));
  EXPECT_TRUE(IsValidBooleanText("false"));
  EXPECT_FALSE(IsValidBooleanText("True"));
  EXPECT_FALSE(IsValidBooleanText(""));
}

}  // namespace
}  // namespace varnik::rules
