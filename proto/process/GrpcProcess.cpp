/*
 * Sets process-wide gRPC and abseil options; g_namedPoll tells ServerEnvironment whether
 * PreferPollEngine added the engine entry.
 */
#include "GrpcProcess.h"

#include <absl/synchronization/mutex.h>

#include <unistd.h>

#include <cstdlib>
#include <string_view>

namespace varnik::wire {

namespace {

constexpr const char* kEngineVariable = "GRPC_POLL_STRATEGY";
constexpr std::string_view kPollEngineEntry = "GRPC_POLL_STRATEGY=poll";

bool g_namedPoll = false;  // the variable's value is PreferPollEngine's

}  // namespace

void SkipLockCycleChecks() { absl::SetMutexDeadlockDetectionMode(absl::OnDeadlockCycle::kIgnore); }

void PreferPollEngine() {
  g_namedPoll = std::getenv(kEngineVariable) == nullptr;
  if (g_namedPoll) setenv(kEngineVariable, "poll", /*overwrite=*/1);
}

ServerEnvironment::ServerEnvironment() {
  for (char** entry = environ; *entry; ++entry) {
    // The whole entry is compared, so a value changed since then is passed on.
    if (g_namedPoll && *entry == kPollEngineEntry) continue;
    m_entries.emplace_back(*entry);
  }
  // Runs only once m_entries is full: further growth could move the strings and leave these
  // pointers dangling.
  for (std::string& entry : m_entries) m_pointers.push_back(entry.data());
  m_pointers.push_back(nullptr);
}

}  // namespace varnik::wire
