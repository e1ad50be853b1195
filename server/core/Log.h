// The server's log: one line per event on standard error. Callers never pass
// a password or a session token; control characters in names are replaced so
// that a client cannot forge log lines, and names are bounded so that a client
// cannot make the log grow by much per refused call.
//
// Threads: Line may be called from any thread; lines never interleave.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "core/Text.h"

namespace varnik::server {

class Log {
 public:
  // A disabled log writes nothing (the embedded server, tests).
  explicit Log(bool enabled) : m_enabled(enabled) {}
  void Line(const std::string& text) const;
  // text with control characters replaced by '?' and cut as Bounded does,
  // for names from clients (and, with a larger bound, texts that quote them).
  static std::string Clean(std::string_view text, size_t maxBytes = kMaxQuotedBytes);

 private:
  bool m_enabled;
};

}  // namespace varnik::server
