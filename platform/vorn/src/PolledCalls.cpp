#include "PolledCalls.h"

#include <grpc/support/time.h>

#include <atomic>

namespace varnik::vorn {

PolledCalls::~PolledCalls() {
  m_queue.Shutdown();
  void* tag = nullptr;
  bool ok = false;
  while (m_queue.Next(&tag, &ok)) {
  }
}

namespace {

// Threads of the process polling now. Pollers share gRPC's one poller of the
// process: a second one would take turns with the first (and with an
// embedded server's threads) instead of saving a wake-up, and many sessions
// at once would spend their processors polling. So only one polls.
std::atomic<bool> g_polling{false};

// The poll before sleeping: true when an event came meanwhile.
bool Poll(grpc::CompletionQueue* queue, void** tag, bool* ok) {
  if (g_polling.exchange(true, std::memory_order_acquire)) return false;
  const auto until = std::chrono::steady_clock::now() + PolledCalls::kPollTime;
  bool got = false;
  do {
    got = queue->AsyncNext(tag, ok, gpr_time_0(GPR_CLOCK_MONOTONIC)) ==
          grpc::CompletionQueue::GOT_EVENT;
  } while (!got && std::chrono::steady_clock::now() < until);
  g_polling.store(false, std::memory_order_release);
  return got;
}

}  // namespace

bool PolledNext(grpc::CompletionQueue* queue, std::chrono::system_clock::time_point deadline,
                void** tag, bool* ok) {
  return Poll(queue, tag, ok) ||
         queue->AsyncNext(tag, ok, deadline) == grpc::CompletionQueue::GOT_EVENT;
}

void PolledCalls::Wait() {
  void* tag = nullptr;
  bool ok = false;
  if (!Poll(&m_queue, &tag, &ok)) m_queue.Next(&tag, &ok);
}

}  // namespace varnik::vorn
