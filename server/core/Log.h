// The server's log: one line per event on standard error, as text
// ("TIME varnik-server: TEXT") or as one JSON object ({"time", "program",
// "message"}) for log collectors. Callers never pass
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

enum class LogFormat { kText, kJson };

class Log {
 public:
  // For the whole process; set once at start, before other threads log.
  static void SetFormat(LogFormat format);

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
