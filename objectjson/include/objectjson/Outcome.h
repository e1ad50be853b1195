// The result of an exchange-form call: a status code of the wire protocol
// (wire/WireConstants.h) and a text saying what failed. Each user turns it
// into its own error type in one place.
#pragma once

#include <string>
#include <utility>

#include "wire/WireConstants.h"

namespace varnik::objectjson {

class Outcome {
 public:
  Outcome() = default;  // success
  // A failure; code should be negative (VORN_E_...).
  Outcome(VORNSTATUS code, std::string text) : m_code(code), m_text(std::move(text)) {}
  static Outcome Ok() { return Outcome(); }

  bool ok() const { return m_code >= 0; }
  VORNSTATUS code() const { return m_code; }
  const std::string& text() const { return m_text; }

  // The same failure with "prefix: " before its text; success stays success.
  Outcome Within(const std::string& prefix) const {
    return ok() ? *this : Outcome(m_code, prefix + ": " + m_text);
  }

 private:
  VORNSTATUS m_code = VORN_S_OK;
  std::string m_text;
};

}  // namespace varnik::objectjson

// Returns from the enclosing function when the expression fails.
#define OBJECTJSON_RETURN_IF_ERROR(expr)             \
  do {                                               \
    ::varnik::objectjson::Outcome outcome_ = (expr); \
    if (!outcome_.ok()) return outcome_;             \
  } while (false)
