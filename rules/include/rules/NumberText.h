// Entered texts of the scalar field types: which texts a field accepts.
// The 32-bit kinds store what passes by DecimalPrefixToInt32, the 64-bit
// kinds by DecimalToInt64 / DecimalToUInt64 (DecimalText.h).
#pragma once

#include <optional>
#include <string_view>

#include "rules/ValidValues.h"

namespace varnik::rules {

// The field type numbers (a container's element type uses the same ones).
enum FieldType : int {
  kFieldString = 1,
  kFieldNumber = 2,     // signed 32-bit
  kFieldUNumber = 3,    // unsigned 32-bit
  kFieldNumber64 = 4,   // signed 64-bit
  kFieldUNumber64 = 5,  // unsigned 64-bit
  kFieldBoolean = 6,
  kFieldOwned = 7,
  kFieldReference = 8,
  kFieldLink = 9,  // a second reference kind, treated exactly like a reference
};

enum class NumberKind { kNumber, kUNumber, kNumber64, kUNumber64 };

// The number kind of field types 2 to 5; none for every other type.
std::optional<NumberKind> NumberKindOf(int fieldType);

// A whole decimal integer (DecimalText.h) within the kind's range and the
// bounds. The unsigned kinds refuse any sign, "-0" too.
bool IsValidNumberText(NumberKind kind, std::string_view text, const Bounds& bounds);

// Exactly "true" or "false".
bool IsValidBooleanText(std::string_view text);

}  // namespace varnik::rules
