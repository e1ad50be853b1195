/*
 * Reads the wall clock in whole seconds; the shared instance is made on first use.
 */
#include "core/Clock.h"

#include <chrono>

namespace varnik::server {

int64_t SystemClock::Now() const {
  using namespace std::chrono;
  return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

SystemClock* SystemClock::Get() {
  static SystemClock clock;
  return &clock;
}

}  // namespace varnik::server
