/*
 * Decides whether an entered text is acceptable for a numeric or boolean field. NumberKindOf maps
 * a field type number to a kind, and IsValidNumberText reads the text with the strict 64-bit
 * readers, narrows the 32-bit kinds to their range and consults the bounds last. No state is kept
 * between calls.
 */
#include "rules/NumberText.h"

#include <cstdint>

#include "rules/DecimalText.h"

namespace varnik::rules {

namespace {

// Kept 64 bits wide because the text is parsed at that width: "2147483648" parses, then fails
// against kInt32Max.
constexpr int64_t kInt32Min = INT32_MIN;
constexpr int64_t kInt32Max = INT32_MAX;
constexpr uint64_t kUInt32Max = UINT32_MAX;

}  // namespace

std::optional<NumberKind> NumberKindOf(int fieldType) {
  switch (fieldType) {
    case kFieldNumber:
      return NumberKind::kNumber;
    case kFieldUNumber:
      return NumberKind::kUNumber;
    case kFieldNumber64:
      return NumberKind::kNumber64;
    case kFieldUNumber64:
      return NumberKind::kUNumber64;
    default:
      return std::nullopt;
  }
}

bool IsValidNumberText(NumberKind kind, std::string_view text, const Bounds& bounds) {
  int64_t signedValue = 0;
  uint64_t unsignedValue = 0;
  switch (kind) {
    case NumberKind::kNumber:
      return DecimalToInt64(text, &signedValue) && signedValue >= kInt32Min &&
             signedValue <= kInt32Max && bounds.Admits(signedValue);
    case NumberKind::kUNumber:
      // Read as unsigned, so that a sign is refused even on zero.
      return DecimalToUInt64(text, &unsignedValue) && unsignedValue <= kUInt32Max &&
             bounds.Admits(unsignedValue);
    case NumberKind::kNumber64:
      return DecimalToInt64(text, &signedValue) && bounds.Admits(signedValue);
    case NumberKind::kUNumber64:
      return DecimalToUInt64(text, &unsignedValue) && bounds.Admits(unsignedValue);
  }
  // Reached only when kind holds none of the four enumerators; such a value is refused.
  return false;
}

bool IsValidBooleanText(std::string_view text) { return text == "true" || text == "false"; }

}  // namespace varnik::rules
