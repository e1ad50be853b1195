// The server's log: one line per event on standard error. Callers never pass
// a password or a session token; control characters in names are replaced so
// that a client cannot forge log lines.
//
// Threads: Line may be called from any thread; lines never interleave.
#pragma once

#include <string>

namespace varnik::server {

class Log {
 public:
  // A disabled log writes nothing (the embedded server, tests).
  explicit Log(bool enabled) : m_enabled(enabled) {}
  void Line(const std::string& text) const;
  // text with control characters replaced by '?', for names from clients.
  static std::string Clean(const std::string& text);

 private:
  bool m_enabled;
};

}  // namespace varnik::server
