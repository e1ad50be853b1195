/*
 * Lets one thread at a time commit batches of queued writes. A submitter that finds m_leading
 * false commits one batch itself; what queued up meanwhile passes to the carrier thread with
 * m_leading still set, so that submitters go on queueing until the carrier has emptied m_waiting.
 */
#include "core/WriteQueue.h"

namespace varnik::server {

WriteQueue::WriteQueue(Store& store) : m_store(store), m_carrier([this] { Carry(); }) {}

WriteQueue::~WriteQueue() {
  {
    std::lock_guard lock(m_mutex);
    m_stopping = true;
  }
  m_handed.notify_one();
  m_carrier.join();
}

void WriteQueue::Submit(Write write, Committed committed, Done done) {
  std::unique_lock lock(m_mutex);
  m_waiting.push_back(Pending{std::move(write), std::move(committed), std::move(done), {}});
  if (m_leading) return;
  m_leading = true;
  std::vector<Pending> batch;
  batch.swap(m_waiting);
  lock.unlock();
  // Runs without the mutex, so that others can queue during the commit.
  Apply(batch);
  lock.lock();
  if (m_waiting.empty()) {
    m_leading = false;
    return;
  }
  m_handedOver = true;
  lock.unlock();
  m_handed.notify_one();
}

void WriteQueue::Carry() {
  std::unique_lock lock(m_mutex);
  for (;;) {
    m_handed.wait(lock, [&] { return m_handedOver || m_stopping; });
    if (!m_handedOver) return;  // stopping, and nothing handed over
    std::vector<Pending> batch;
    while (!m_waiting.empty()) {
      batch.clear();
      batch.swap(m_waiting);
      lock.unlock();
      Apply(batch);
      lock.lock();
    }
    // Cleared under the same lock that saw m_waiting empty; otherwise a write could queue with
    // nobody left to apply it.
    m_handedOver = false;
    m_leading = false;
  }
}

// Must not be called from a write or callback of this queue: it would wait for the thread it
// blocks.
Status WriteQueue::Run(const Write& write, const Committed& committed) {
  std::mutex mutex;
  std::condition_variable changed;
  bool finished = false;
  Status result;
  Submit([&write](StoreTransaction& tx) { return write(tx); },
         committed ? Committed([&committed] { committed(); }) : Committed(),
         [&](const Status& s) {
           // Held through notify_one, so that Run cannot return and destroy these locals too
           // early.
           std::lock_guard guard(mutex);
           result = s;
           finished = true;
           changed.notify_one();
         });
  std::unique_lock lock(mutex);
  changed.wait(lock, [&] { return finished; });
  return result;
}

size_t WriteQueue::Waiting() {
  std::lock_guard lock(m_mutex);
  return m_waiting.size();
}

void WriteQueue::Apply(std::vector<Pending>& batch) {
  std::unique_ptr<StoreTransaction> tx;
  Status status = m_store.Begin(&tx);
  if (status.ok()) {
    for (Pending& p : batch) p.result = tx->Savepoint([&] { return p.write(*tx); });
    status = tx->Commit();
  }
  tx.reset();
  if (!status.ok()) {
    // A failed commit overrides the results of writes that had succeeded.
    for (Pending& p : batch) p.result = status;
  } else {
    for (Pending& p : batch)
      if (p.result.ok() && p.committed) p.committed();
  }
  for (Pending& p : batch)
    if (p.done) p.done(p.result);
}

}  // namespace varnik::server
