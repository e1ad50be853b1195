// What password logins may cost the server. Each password check takes about
// 64 MiB and 60 ms, so only a few run at once, and failed logins earn a
// growing wait, counted per client address and per account (as directory
// servers' password policies and SSH do): within the wait a login is refused
// at once, without checking its password.
//
// An account's wait holds only for addresses that have failed lately
// themselves: a flood against an account from one address does not lock its
// owner out from another, while each address of a spread-out attack joins
// the account's wait after its first failure.
//
// Threads: every member may be called from any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <semaphore>
#include <string>

#include "core/Clock.h"
#include "core/Log.h"
#include "core/Status.h"

namespace varnik::server {

struct LoginThrottleOptions {
  // Password checks running at once; more wait for a turn.
  int concurrentChecks = 4;
  // Failures (of one address, or of one account) before the first wait.
  int freeFailures = 5;
  // The first wait; each further failure doubles it, up to maxWaitSeconds.
  int64_t firstWaitSeconds = 1;
  int64_t maxWaitSeconds = 60;
  // Failures are forgotten this long after the last one.
  int64_t forgetSeconds = 15 * 60;
  // Addresses and accounts remembered at most (each); the oldest go first.
  size_t maxRemembered = 10000;
};

class LoginThrottle {
 public:
  static constexpr int kMaxConcurrentChecks = 64;

  // clock and log must outlive this.
  LoginThrottle(const Clock& clock, const Log& log, LoginThrottleOptions options);

  // Checks a login of user from host: refused with VORN_E_ACCESS_DENIED while
  // a wait holds; else runs checkPassword (in one of the few turns) and
  // counts a false result as a failure. *passed tells whether the password
  // matched; the status is OK then, and also when it did not (the caller
  // answers that), and an error only for a wait.
  Status Check(const std::string& user, const std::string& host,
               const std::function<bool()>& checkPassword, bool* passed);

 private:
  struct Failures {
    int count = 0;
    int64_t last = 0;               // time of the last failure
    uint64_t refusedMeanwhile = 0;  // tries refused in the wait, for the log
  };
  using Table = std::map<std::string, Failures>;

  int64_t WaitUntil(const Failures& f) const;
  // The record of key, null when there is none or it is forgotten.
  Failures* Recent(Table& table, const std::string& key, int64_t now);
  // When a wait holds now, the seconds left (at least 1); else 0.
  int64_t WaitLeftLocked(const std::string& user, const std::string& host, int64_t now);
  void FailedLocked(Table& table, const std::string& key, const char* what, int64_t now);

  const Clock& m_clock;
  const Log& m_log;
  const LoginThrottleOptions m_options;
  std::counting_semaphore<kMaxConcurrentChecks> m_turns;
  std::mutex m_mutex;
  Table m_hosts;     // by client address
  Table m_accounts;  // by user name (its first bytes)
};

}  // namespace varnik::server
