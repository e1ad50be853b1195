#include "PolledCalls.h"

#include <grpc/support/time.h>

namespace varnik::vorn {

PolledCalls::~PolledCalls() {
  m_queue.Shutdown();
  void* tag = nullptr;
  bool ok = false;
  while (m_queue.Next(&tag, &ok)) {
  }
}

void PolledCalls::Wait() {
  void* tag = nullptr;
  bool ok = false;
  const auto until = std::chrono::steady_clock::now() + kPollTime;
  do {
    if (m_queue.AsyncNext(&tag, &ok, gpr_time_0(GPR_CLOCK_MONOTONIC)) ==
        grpc::CompletionQueue::GOT_EVENT)
      return;
  } while (std::chrono::steady_clock::now() < until);
  m_queue.Next(&tag, &ok);
}

}  // namespace varnik::vorn
