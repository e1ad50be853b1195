#include "core/Log.h"

#include <cstdio>
#include <ctime>
#include <mutex>

namespace varnik::server {

std::string Log::Clean(std::string_view text, size_t maxBytes) {
  std::string out = Bounded(text, maxBytes);
  for (char& c : out) {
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
  std::lock_guard lock(mutex);
  std::fprintf(stderr, "%s varnik-server: %s\n", stamp, text.c_str());
  std::fflush(stderr);
}

}  // namespace varnik::server
