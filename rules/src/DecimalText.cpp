#include "rules/DecimalText.h"

#include <charconv>
#include <system_error>

namespace varnik::rules {

namespace {

template <typename T>
bool ParseWhole(std::string_view text, T* value) {
  *value = 0;
  const char* end = text.data() + text.size();
  T parsed = 0;
  auto [ptr, ec] = std::from_chars(text.data(), end, parsed, 10);
  if (ec != std::errc() || ptr != end) return false;
  *value = parsed;
  return true;
}

bool IsBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

}  // namespace

std::string Int64ToDecimal(int64_t value) { return std::to_string(value); }

std::string UInt64ToDecimal(uint64_t value) { return std::to_string(value); }

bool DecimalToInt64(std::string_view text, int64_t* value) { return ParseWhole(text, value); }

bool DecimalToUInt64(std::string_view text, uint64_t* value) {
  // from_chars already refuses a sign for unsigned types; say so anyway,
  // since the refusal of negative texts depends on it.
  if (!text.empty() && text.front() == '-') {
    *value = 0;
    return false;
  }
  return ParseWhole(text, value);
}

int32_t DecimalPrefixToInt32(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && IsBlank(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  uint32_t magnitude = 0;  // unsigned arithmetic wraps, which is the point
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
    magnitude = magnitude * 10u + static_cast<uint32_t>(text[i] - '0');
  if (negative) magnitude = 0u - magnitude;
  return static_cast<int32_t>(magnitude);
}

}  // namespace varnik::rules
