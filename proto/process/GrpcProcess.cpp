#include "GrpcProcess.h"

#include <absl/synchronization/mutex.h>

#include <cstdlib>

namespace varnik::wire {

void SkipLockCycleChecks() { absl::SetMutexDeadlockDetectionMode(absl::OnDeadlockCycle::kIgnore); }

void PreferPollEngine() { setenv("GRPC_POLL_STRATEGY", "poll", /*overwrite=*/0); }

}  // namespace varnik::wire
