/*
 * Limits password checks in two ways: a semaphore caps how many run at once, and failure records
 * per host and per account impose waits. Check looks for a wait, takes a turn, looks again, runs
 * the password check with the mutex free, then counts a failure on both records or drops the
 * account's on success. One mutex guards both tables, and the methods ending in Locked expect it
 * to be held.
 */
#include "core/LoginThrottle.h"

#include <algorithm>

namespace varnik::server {

namespace {

// Accounts are told apart by this many bytes of their name: a client cannot
// make one record cost more.
constexpr size_t kAccountKeyBytes = 256;

Status Refusal(int64_t secondsLeft) {
  return Status(VORN_E_ACCESS_DENIED, "Too many failed logins: try again in " +
                                          std::to_string(secondsLeft) +
                                          (secondsLeft == 1 ? " second." : " seconds."));
}

}  // namespace

// The clamp keeps at least one turn, since with none every login would block forever, and stays
// within the maximum the semaphore's constructor requires.
LoginThrottle::LoginThrottle(const Clock& clock, const Log& log, LoginThrottleOptions options)
    : m_clock(clock),
      m_log(log),
      m_options(options),
      m_turns(std::clamp(options.concurrentChecks, 1, kMaxConcurrentChecks)) {}

int64_t LoginThrottle::WaitUntil(const Failures& f) const {
  if (f.count < m_options.freeFailures) return 0;
  // With the default options the fifth failure earns 1 s, the sixth 2 s, and the eleventh 64 s,
  // cut to 60. The cap of 30 keeps the shift below the width of the 64-bit type however high the
  // count goes.
  const int doublings = std::min(f.count - m_options.freeFailures, 30);
  const int64_t wait = std::min(m_options.firstWaitSeconds << doublings, m_options.maxWaitSeconds);
  return f.last + wait;
}

LoginThrottle::Failures* LoginThrottle::Recent(Table& table, const std::string& key, int64_t now) {
  auto it = table.find(key);
  if (it == table.end()) return nullptr;
  if (now - it->second.last >= m_options.forgetSeconds) {
    table.erase(it);
    return nullptr;
  }
  return &it->second;
}

int64_t LoginThrottle::WaitLeftLocked(const std::string& user, const std::string& host,
                                      int64_t now) {
  Failures* byHost = Recent(m_hosts, host, now);
  if (!byHost) return 0;  // a quiet address
  Failures* byAccount = Recent(m_accounts, user.substr(0, kAccountKeyBytes), now);
  Failures* holding = byHost;
  int64_t until = WaitUntil(*byHost);
  // The later end decides, and the refusal is counted on the record that imposed it, for that
  // record's next log line.
  if (byAccount && WaitUntil(*byAccount) > until) {
    holding = byAccount;
    until = WaitUntil(*byAccount);
  }
  if (until <= now) return 0;
  ++holding->refusedMeanwhile;
  return until - now;
}

void LoginThrottle::FailedLocked(Table& table, const std::string& key, const char* what,
                                 int64_t now) {
  Failures* f = Recent(table, key, now);
  if (!f) {
    if (table.size() >= m_options.maxRemembered) {
      std::erase_if(table,
                    [&](const auto& e) { return now - e.second.last >= m_options.forgetSeconds; });
    }
    // Purging forgotten records made no room, so the one whose last failure is oldest gives way.
    if (table.size() >= m_options.maxRemembered) {
      table.erase(std::min_element(table.begin(), table.end(), [](const auto& a, const auto& b) {
        return a.second.last < b.second.last;
      }));
    }
    f = &table[key];
  }
  ++f->count;
  f->last = now;
  const int64_t wait = WaitUntil(*f) - now;
  if (wait <= 0) return;
  std::string line = std::string("login throttled: ") + what + " '" + Log::Clean(key) + "' after " +
                     std::to_string(f->count) + " failed logins, next try in " +
                     std::to_string(wait) + " s";
  if (f->refusedMeanwhile > 0)
    line += " (" + std::to_string(f->refusedMeanwhile) + " tries refused meanwhile)";
  f->refusedMeanwhile = 0;
  m_log.Line(line);
}

Status LoginThrottle::Check(const std::string& user, const std::string& host,
                            const std::function<bool()>& checkPassword, bool* passed) {
  *passed = false;
  {
    std::lock_guard lock(m_mutex);
    if (int64_t left = WaitLeftLocked(user, host, m_clock.Now())) return Refusal(left);
  }
  m_turns.acquire();
  // Gives the turn back on every way out, including the refusal below and an exception from
  // checkPassword.
  struct Turn {
    std::counting_semaphore<kMaxConcurrentChecks>& turns;
    ~Turn() { turns.release(); }
  } turn{m_turns};
  {
    std::lock_guard lock(m_mutex);
    // A flood's tries queue here; those behind its first failures need no check.
    if (int64_t left = WaitLeftLocked(user, host, m_clock.Now())) return Refusal(left);
  }
  *passed = checkPassword();
  // Counted before the turn is given up, so the next in line sees it.
  const int64_t now = m_clock.Now();
  const std::string account = user.substr(0, kAccountKeyBytes);
  std::lock_guard lock(m_mutex);
  if (*passed) {
    // Only the account starts afresh; the host keeps its count, so one good login does not cancel
    // an address's waits.
    m_accounts.erase(account);
  } else {
    FailedLocked(m_hosts, host, "host", now);
    FailedLocked(m_accounts, account, "user", now);
  }
  return Status::Ok();
}

}  // namespace varnik::server
