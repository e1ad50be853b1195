// Refused calls in the log without letting one session flood it: a refusal
// that repeats the session's previous one word for word is counted, not
// written, and the count follows as "... and N more like it" when the
// session's next different refusal comes, when the session ends, or with the
// next repeat once a minute has passed since the line it counts.
//
// Threads: every member may be called from any thread.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

#include "core/Clock.h"
#include "core/Log.h"

namespace varnik::server {

class RefusalLog {
 public:
  static constexpr int64_t kSummarySeconds = 60;

  // log and clock must outlive this.
  RefusalLog(const Log& log, const Clock& clock) : m_log(log), m_clock(clock) {}

  // who: the session as the log names it; what: the refusal itself.
  void Refused(uint64_t sessionId, const std::string& who, const std::string& what);
  // Writes what is still counted for the session and forgets it.
  void SessionEnded(uint64_t sessionId);

 private:
  struct Last {
    std::string who;
    std::string what;
    uint64_t repeats = 0;  // since the line written at `since`
    int64_t since = 0;
  };
  void WriteRepeats(Last& last) const;

  const Log& m_log;
  const Clock& m_clock;
  std::mutex m_mutex;
  std::unordered_map<uint64_t, Last> m_last;  // by session id
};

}  // namespace varnik::server
