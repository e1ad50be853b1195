/*
 * Pins down the decimal conversions at the edges of their types. Tables of texts run through the
 * strict 64-bit readers and the lenient 32-bit prefix reader, so the difference between refusing a
 * text and reading part of it shows in the expected values.
 */
#include <gtest/gtest.h>

#include <limits>

#include "rules/DecimalText.h"

namespace varnik::rules {
namespace {

TEST(DecimalText, WritesExtremesInDecimal) {
  EXPECT_EQ(Int64ToDecimal(std::numeric_limits<int64_t>::min()), "-9223372036854775808");
  EXPECT_EQ(Int64ToDecimal(std::numeric_limits<int64_t>::max()), "9223372036854775807");
  EXPECT_EQ(Int64ToDecimal(0), "0");
  EXPECT_EQ(UInt64ToDecimal(std::numeric_limits<uint64_t>::max()), "18446744073709551615");
}

TEST(DecimalText, ReadsOnlyWholeDecimalIntegersInRange) {
  struct Case {
    const char* text;
    bool signedOk;
    int64_t signedValue;
    bool unsignedOk;
    uint64_t unsignedValue;
  };
  // 9223372036854775808 is 2^63, one above the signed maximum, so only the unsigned reader takes
  // it; 18446744073709551616 is 2^64 and fits neither.
  const Case cases[] = {
      {"0", true, 0, true, 0},
      {"42", true, 42, true, 42},
      {"007", true, 7, true, 7},
      {"-42", true, -42, false, 0},
      {"-0", true, 0, false, 0},
      {"9223372036854775807", true, INT64_MAX, true, 9223372036854775807ull},
      {"9223372036854775808", false, 0, true, 9223372036854775808ull},
      {"-9223372036854775808", true, INT64_MIN, false, 0},
      {"-9223372036854775809", false, 0, false, 0},
      {"18446744073709551615", false, 0, true, UINT64_MAX},
      {"18446744073709551616", false, 0, false, 0},
      {"", false, 0, false, 0},
      {"-", false, 0, false, 0},
      {"+5", false, 0, false, 0},
      {" 5", false, 0, false, 0},
      {"5 ", false, 0, false, 0},
      {"12abc", false, 0, false, 0},
      {"abc", false, 0, false, 0},
      {"1.5", false, 0, false, 0},
      {"0x10", false, 0, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Starting from 99 proves that a refused text sets the output to 0 instead of leaving it
    // untouched.
    int64_t s = 99;
    uint64_t u = 99;
    EXPECT_EQ(DecimalToInt64(c.text, &s), c.signedOk);
    EXPECT_EQ(s, c.signedValue);
    EXPECT_EQ(DecimalToUInt64(c.text, &u), c.unsignedOk);
    EXPECT_EQ(u, c.unsignedValue);
  }
}

TEST(DecimalText, PrefixReadsLikeAtoiAndWrapsWithoutUndefinedBehaviour) {
  struct Case {
    const char* text;
    int32_t value;
  };
  // The blank in "- 1" ends the digits before any is read, giving 0. For "-2147483648" the
  // magnitude 2^31 negates to itself modulo 2^32, which is INT32_MIN. 4294967296 is 2^32 and wraps
  // to 0.
  const Case cases[] = {
      {"12", 12},
      {"  -7x", -7},
      {"+3", 3},
      {"12abc", 12},
      {"abc", 0},
      {"", 0},
      {"- 1", 0},
      {"2147483647", INT32_MAX},
      {"-2147483648", INT32_MIN},
      {"4294967295", -1},
      {"4294967296", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(DecimalPrefixToInt32(c.text), c.value) << c.text;
}

}  // namespace
}  // namespace varnik::rules
