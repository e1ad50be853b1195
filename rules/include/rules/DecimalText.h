// Decimal text of 32- and 64-bit integers, both ways.
//
// The text-to-number conversions read a whole decimal integer only: an
// optional "-" (signed forms) followed by one or more digits "0"-"9" and
// nothing else (no blanks, no "+", no other characters). A text that is not
// such a number, or whose value does not fit the type, gives false and 0.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace varnik::rules {

// "-" for negative values, no leading zeros.
std::string Int64ToDecimal(int64_t value);
std::string UInt64ToDecimal(uint64_t value);

bool DecimalToInt64(std::string_view text, int64_t* value);
// No sign at all: "-0" is refused like "-1".
bool DecimalToUInt64(std::string_view text, uint64_t* value);

// Reads text the way the C library's atoi does (leading blanks, an optional
// sign, digits up to the first other character; no digits gives 0), but the
// value wraps modulo 2^32 instead of being undefined when it does not fit:
// "4294967295" and "-1" both give the bit pattern 0xFFFFFFFF.
int32_t DecimalPrefixToInt32(std::string_view text);

}  // namespace varnik::rules
