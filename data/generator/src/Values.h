// Realistic scalar values: text of the look a field's name suggests, and
// numbers within a field's range. Pure functions of the random source.
#pragma once

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "FieldPlan.h"
#include "Random.h"

namespace varnik::generator {

std::string MakeString(const FieldPlan& p, Random& rng);
// A JSON integer within p's range (64-bit values as JSON integers).
nlohmann::json MakeNumber(const FieldPlan& p, Random& rng);

}  // namespace varnik::generator
