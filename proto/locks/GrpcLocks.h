// gRPC's locks are abseil mutexes. The system's abseil is built with its
// debug checks on, so every lock records its order in one graph for the
// whole process, guarded by one global lock, to find deadlock cycles: a
// development aid that a release build of abseil leaves off, and a cost on
// every call (a seventh of a polling client's processor, and a point where
// a server's threads meet).
#pragma once

namespace varnik::wire {

// Turns that check off for the process. Cheap and idempotent: call it
// before the first channel or server of a process is made.
void SkipLockCycleChecks();

}  // namespace varnik::wire
