// The server's time source, swappable so that tests can drive modification
// times and session expiry without waiting.
#pragma once

#include <atomic>
#include <cstdint>

namespace varnik::server {

// Threads: Now() may be called from any thread.
class Clock {
 public:
  virtual ~Clock() = default;
  // Seconds since 1970 (UTC).
  virtual int64_t Now() const = 0;
};

class SystemClock final : public Clock {
 public:
  int64_t Now() const override;
  // One process-wide instance; never null.
  static SystemClock* Get();
};

// A clock that moves only when told to.
class ManualClock final : public Clock {
 public:
  explicit ManualClock(int64_t start) : m_now(start) {}
  int64_t Now() const override { return m_now.load(); }
  void Set(int64_t now) { m_now.store(now); }
  void Advance(int64_t seconds) { m_now.fetch_add(seconds); }

 private:
  std::atomic<int64_t> m_now;
};

}  // namespace varnik::server
