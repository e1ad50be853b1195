// The process's memory as Linux reports it.
#pragma once

#include <cstdint>

namespace varnik::bench {

struct MemorySample {
  int64_t rssBytes = 0;   // VmRSS
  int64_t peakBytes = 0;  // VmHWM
  int64_t heapBytes = 0;  // bytes malloc has handed out and not had back
};

// Gives freed heap back to the system first, so that the resident size
// shows what is held rather than what malloc keeps for later.
MemorySample SampleMemory();

// Restarts VmHWM from the current resident size (where the kernel allows).
void ResetPeak();

}  // namespace varnik::bench
