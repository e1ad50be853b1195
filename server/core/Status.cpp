/*
 * Turns a status code into fixed-width hex text, ten characters in a 16-byte buffer, and a failure
 * into that text plus its message.
 */
#include "core/Status.h"

#include <cstdint>
#include <cstdio>

namespace varnik::server {

std::string CodeText(VORNSTATUS code) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", static_cast<uint32_t>(code));
  return text;
}

std::string Status::ToString() const {
  if (ok()) return "OK";
  return CodeText(m_code) + " " + m_message;
}

}  // namespace varnik::server
