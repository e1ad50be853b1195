/*
 * Turns each message into a UTC-stamped text or JSON line and writes it to standard error, with
 * one process-wide format and one mutex shared by every Log object.
 */
#include "core/Log.h"

#include <atomic>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <nlohmann/json.hpp>

namespace varnik::server {

namespace {

std::atomic<LogFormat> g_format{LogFormat::kText};

}  // namespace

void Log::SetFormat(LogFormat format) { g_format = format; }

std::string Log::Clean(std::string_view text, size_t maxBytes) {
  std::string out = Bounded(text, maxBytes);
  for (char& c : out) {
    // Without the cast, bytes from 0x80 up would be negative where char is signed, and every
    // non-ASCII letter would turn into '?'.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  }
  return out;
}

void Log::Line(const std::string& text) const {
  if (!m_enabled) return;
  static std::mutex mutex;
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&now, &tm);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &tm);
  std::string line;
  if (g_format == LogFormat::kJson) {
    // Bytes that are not UTF-8 become U+FFFD rather than a broken line.
    line = nlohmann::json{{"time", stamp}, {"program", "varnik-server"}, {"message", text}}.dump(
        -1, ' ', false, nlohmann::json::error_handler_t::replace);
  } else {
    // One event, one line, whatever the text holds.
    line = std::string(stamp) + " varnik-server: " + text;
    for (char& c : line) {
      if (c == '\n' || c == '\r') c = ' ';
    }
  }
  // Taken only once the line is built, so threads wait for the write alone, not for the
  // formatting.
  std::lock_guard lock(mutex);
  std::fprintf(stderr, "%s\n", line.c_str());
  std::fflush(stderr);
}

}  // namespace varnik::server
