/*
 * One thread wakes about every 250 ms, drops the streams that are gone and has the others check
 * themselves for a stalled write.
 */
#include "service/WriteWatchdog.h"

#include <algorithm>

namespace varnik::server {

namespace {

constexpr auto kInterval = std::chrono::milliseconds(250);

}  // namespace

WriteWatchdog::WriteWatchdog() : m_thread([this] { Run(); }) {}

WriteWatchdog::~WriteWatchdog() {
  {
    std::lock_guard lock(m_mutex);
    m_stop = true;
  }
  m_wake.notify_all();
  m_thread.join();
}

void WriteWatchdog::Watch(std::weak_ptr<Stream> stream) {
  std::lock_guard lock(m_mutex);
  m_streams.push_back(std::move(stream));
}

void WriteWatchdog::Run() {
  std::unique_lock lock(m_mutex);
  // A timeout gives false and runs one more round; only m_stop gives true and ends the thread.
  while (!m_wake.wait_for(lock, kInterval, [this] { return m_stop; })) {
    m_streams.erase(std::remove_if(m_streams.begin(), m_streams.end(),
                                   [](const auto& s) { return s.expired(); }),
                    m_streams.end());
    // A copy, because Watch may append to m_streams while the mutex is released below.
    const auto streams = m_streams;
    // Unlocked: cancelling may run the stream's reactions on this thread.
    lock.unlock();
    const auto now = std::chrono::steady_clock::now();
    for (const auto& weak : streams) {
      // The shared pointer keeps the stream alive during the call; one that ended since the copy
      // gives null and is skipped.
      if (auto stream = weak.lock()) stream->CancelIfStalled(now);
    }
    lock.lock();
  }
}

}  // namespace varnik::server
