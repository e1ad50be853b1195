/*
 * Remembers each session's last refusal and a repeat count under one mutex, so that every new
 * refusal either becomes a log line or only raises the count.
 */
#include "core/RefusalLog.h"

namespace varnik::server {

void RefusalLog::WriteRepeats(Last& last) const {
  if (last.repeats == 0) return;
  m_log.Line(last.who + ": ... and " + std::to_string(last.repeats) + " more like it");
  last.repeats = 0;
}

void RefusalLog::Refused(uint64_t sessionId, const std::string& who, const std::string& what) {
  const int64_t now = m_clock.Now();
  std::lock_guard lock(m_mutex);
  auto [it, fresh] = m_last.try_emplace(sessionId);
  Last& last = it->second;
  if (!fresh && last.what == what) {
    ++last.repeats;
    // With a line at second 0 and repeats at 10, 20 and 65, the last one writes "3 more" and
    // restarts the minute.
    if (now - last.since < kSummarySeconds) return;
    WriteRepeats(last);
    last.since = now;
    return;
  }
  WriteRepeats(last);
  m_log.Line(who + ": " + what);
  last = Last{who, what, 0, now};
}

void RefusalLog::SessionEnded(uint64_t sessionId) {
  std::lock_guard lock(m_mutex);
  auto it = m_last.find(sessionId);
  if (it == m_last.end()) return;
  WriteRepeats(it->second);
  m_last.erase(it);
}

}  // namespace varnik::server
