#include "core/ChangeNotices.h"

#include <algorithm>

namespace varnik::server {

// At least 1, so that there is room for the resync.
NoticeQueue::NoticeQueue(size_t capacity, std::function<void()> wake)
    : m_capacity(std::max<size_t>(capacity, 1)), m_wake(std::move(wake)) {}

bool NoticeQueue::Push(SharedNotice notice) {
  std::lock_guard lock(m_mutex);
  // The resync counts as one of the capacity.
  if (m_waiting.size() + (m_resyncDue ? 1 : 0) >= m_capacity) {
    // With capacity 3 and three waiting, a fourth notice leaves only the resync; two more then fit
    // behind it.
    m_waiting.clear();
    m_resyncDue = true;
    // The notice that did not fit is missed as well: the resync covers it.
  } else {
    m_waiting.push_back(std::move(notice));
  }
  // Asks once per wait: further pushes give false until Pop finds the queue empty again.
  const bool wake = m_wakeWanted;
  m_wakeWanted = false;
  return wake;
}

bool NoticeQueue::Pop(SharedNotice* out, bool* more) {
  std::lock_guard lock(m_mutex);
  // Comes first because it stands for changes older than those now waiting.
  if (m_resyncDue) {
    m_resyncDue = false;
    auto resync = std::make_shared<ChangeNotice>();
    resync->kind = ChangeNotice::Kind::kResync;
    *out = std::move(resync);
  } else if (m_waiting.empty()) {
    // Set under the lock that saw the queue empty, so no Push can slip in between without asking
    // for a wake.
    m_wakeWanted = true;
    return false;
  } else {
    *out = std::move(m_waiting.front());
    m_waiting.pop_front();
  }
  if (more) *more = !m_waiting.empty();
  return true;
}

size_t NoticeQueue::Size() const {
  std::lock_guard lock(m_mutex);
  return m_waiting.size() + (m_resyncDue ? 1 : 0);
}

NoticeHub::ListenerId NoticeHub::Listen(uint64_t sessionId, std::shared_ptr<NoticeQueue> queue) {
  std::lock_guard lock(m_mutex);
  m_listeners.push_back({++m_lastId, sessionId, std::move(queue)});
  m_listenerCount = m_listeners.size();
  return m_lastId;
}

void NoticeHub::Unlisten(ListenerId id) {
  std::lock_guard lock(m_mutex);
  m_listeners.erase(std::remove_if(m_listeners.begin(), m_listeners.end(),
                                   [id](const Listener& l) { return l.id == id; }),
                    m_listeners.end());
  m_listenerCount = m_listeners.size();
}

NoticeHub::NoticeHub(std::chrono::microseconds roundSpacing)
    : m_roundSpacing(roundSpacing), m_dispatcher([this] { Dispatch(); }) {}

NoticeHub::~NoticeHub() {
  {
    std::lock_guard lock(m_pendingMutex);
    m_stopping = true;
  }
  m_workArrived.notify_all();
  m_handedOutChanged.notify_all();
  m_dispatcher.join();
}

void NoticeHub::Publish(uint64_t writerSessionId, SharedNotice notice) {
  if (ListenerCount() == 0) return;
  bool wake = false;
  {
    std::lock_guard lock(m_pendingMutex);
    m_pending.emplace_back(writerSessionId, std::move(notice));
    ++m_published;
    wake = m_idle;
    m_idle = false;
  }
  if (wake) m_workArrived.notify_one();
}

void NoticeHub::Flush() {
  std::unique_lock lock(m_pendingMutex);
  const uint64_t target = m_published;
  m_handedOutChanged.wait(lock, [&] { return m_handedOut >= target || m_stopping; });
}

void NoticeHub::Dispatch() {
  using Clock = std::chrono::steady_clock;
  Clock::time_point lastRound;
  bool busy = false;  // the last round held more than one notice
  std::unique_lock lock(m_pendingMutex);
  for (;;) {
    while (m_pending.empty() && !m_stopping) {
      m_idle = true;
      m_workArrived.wait(lock);
    }
    m_idle = false;
    if (m_pending.empty()) return;  // stopping, and nothing left to hand out
    // While notices come faster than one a round, a round gathers for the
    // spacing; a lone notice is not held back.
    const Clock::time_point due = lastRound + m_roundSpacing;
    if (busy && !m_stopping && Clock::now() < due)
      m_workArrived.wait_until(lock, due, [&] { return m_stopping; });
    lastRound = Clock::now();
    Pending batch;
    batch.swap(m_pending);
    busy = batch.size() > 1;
    lock.unlock();
    HandOut(batch);
    lock.lock();
    m_handedOut += batch.size();
    m_handedOutChanged.notify_all();
  }
}

void NoticeHub::HandOut(const Pending& batch) {
  // Shared pointers, which keep a queue alive if its listener leaves before the wake.
  std::vector<std::shared_ptr<NoticeQueue>> toWake;
  {
    std::lock_guard lock(m_mutex);
    for (const Listener& l : m_listeners) {
      bool wake = false;
      for (const auto& [writer, notice] : batch)
        if (writer != l.sessionId && l.queue->Push(notice)) wake = true;
      if (wake) toWake.push_back(l.queue);
    }
  }
  // Unlocked: a wake starts the listener's next write, which may take its
  // stream's own lock.
  for (const auto& queue : toWake) queue->Wake();
}

}  // namespace varnik::server
