/*
 * Switches abseil's mutex deadlock detection to kIgnore for the whole process.
 */
#include "GrpcLocks.h"

#include <absl/synchronization/mutex.h>

namespace varnik::wire {

void SkipLockCycleChecks() { absl::SetMutexDeadlockDetectionMode(absl::OnDeadlockCycle::kIgnore); }

}  // namespace varnik::wire
