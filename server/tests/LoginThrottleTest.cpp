// The login throttle with an injected clock: waits grow without sleeping.
#include "core/LoginThrottle.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace varnik::server {
namespace {

class LoginThrottleTest : public ::testing::Test {
 protected:
  // One login; gives "checked ok", "checked wrong" or the refusal's text.
  std::string Try(const std::string& user, const std::string& host, bool right) {
    bool passed = false;
    Status s = m_throttle.Check(
        user, host, [&] { return right; }, &passed);
    if (!s.ok()) {
      EXPECT_EQ(s.code(), VORN_E_ACCESS_DENIED);
      return s.message();
    }
    EXPECT_EQ(passed, right);
    return right ? "checked ok" : "checked wrong";
  }
  void Fail(const std::string& user, const std::string& host, int times) {
    for (int i = 0; i < times; ++i) ASSERT_EQ(Try(user, host, false), "checked wrong");
  }

  ManualClock m_clock{1'700'000'000};
  Log m_log{false};
  LoginThrottleOptions m_options;  // 5 free failures, then 1 s doubling up to 60 s
  LoginThrottle m_throttle{m_clock, m_log, m_options};
};

TEST_F(LoginThrottleTest, FailuresFromOneAddressEarnADoublingWait) {
  Fail("alice", "10.0.0.1", 5);
  // Within a wait even the right password is not checked.
  EXPECT_EQ(Try("alice", "10.0.0.1", true), "Too many failed logins: try again in 1 second.");
  EXPECT_EQ(Try("bob", "10.0.0.1", true), "Too many failed logins: try again in 1 second.");
  struct {
    int64_t advance;
    std::string outcome;
  } steps[] = {
      {1, "checked wrong"},  // the 6th failure: 2 s
      {1, "Too many failed logins: try again in 1 second."},
      {1, "checked wrong"},  // 4 s
      {3, "Too many failed logins: try again in 1 second."},
      {1, "checked wrong"},   // 8 s
      {8, "checked wrong"},   // 16 s
      {16, "checked wrong"},  // 32 s
      {32, "checked wrong"},  // 60 s at most
      {1, "Too many failed logins: try again in 59 seconds."},
      {59, "checked ok"},
  };
  for (const auto& step : steps) {
    m_clock.Advance(step.advance);
    EXPECT_EQ(Try("alice", "10.0.0.1", step.outcome == "checked ok"), step.outcome);
  }
  // Failures are forgotten a while after the last one.
  m_clock.Advance(m_options.forgetSeconds);
  Fail("alice", "10.0.0.1", 5);
}

TEST_F(LoginThrottleTest, AnAccountsWaitHoldsForFailingAddressesOnly) {
  Fail("alice", "10.0.0.1", 5);  // alice and 10.0.0.1 both wait now
  // A quiet address logs in with the right password; the failing one waits on.
  EXPECT_EQ(Try("alice", "10.0.0.2", true), "checked ok");
  EXPECT_EQ(Try("alice", "10.0.0.1", true), "Too many failed logins: try again in 1 second.");

  // Spread out: each address fails once, then the account's wait holds for it.
  for (int i = 0; i < 5; ++i) Fail("bob", "10.1.0." + std::to_string(i), 1);
  EXPECT_EQ(Try("bob", "10.1.0.0", true), "Too many failed logins: try again in 1 second.");
  EXPECT_EQ(Try("carol", "10.1.0.0", true), "checked ok");  // other accounts are not held
  EXPECT_EQ(Try("bob", "10.1.0.9", true), "checked ok");    // nor quiet addresses
  EXPECT_EQ(Try("bob", "10.1.0.0", true), "checked ok");    // whose success freed the account
}

TEST_F(LoginThrottleTest, FewChecksRunAtOnceAndAFloodStopsAfterItsFreeFailures) {
  std::atomic<int> running{0}, peak{0}, checks{0};
  auto check = [&] {
    ++checks;
    int now = ++running;
    int seen = peak.load();
    while (now > seen && !peak.compare_exchange_weak(seen, now)) {
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    --running;
    return false;
  };
  auto flood = [&](int threads, bool oneHost) {
    std::vector<std::thread> pool;
    for (int i = 0; i < threads; ++i) {
      pool.emplace_back([&, i] {
        bool passed;
        m_throttle.Check("alice", oneHost ? "10.0.0.1" : "10.2.0." + std::to_string(i), check,
                         &passed);
      });
    }
    for (auto& t : pool) t.join();
  };
  flood(16, false);  // 16 quiet addresses: every login is checked, a few at a time
  EXPECT_EQ(checks.load(), 16);
  EXPECT_LE(peak.load(), m_options.concurrentChecks);
  checks = 0;
  std::string quiet;
  std::thread owner([&] { quiet = Try("alice", "10.9.9.9", true); });
  flood(32, true);  // one address: checks end once its free failures are used
  owner.join();
  EXPECT_EQ(quiet, "checked ok");  // the owner, from elsewhere, meanwhile
  EXPECT_LE(checks.load(), m_options.freeFailures + m_options.concurrentChecks - 1);
  EXPECT_LE(peak.load(), m_options.concurrentChecks);
}

}  // namespace
}  // namespace varnik::server
