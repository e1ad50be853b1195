#include "core/WriteQueue.h"

#include <condition_variable>

namespace varnik::server {

void WriteQueue::Submit(Write write, Committed committed, Done done) {
  std::unique_lock lock(m_mutex);
  m_waiting.push_back(Pending{std::move(write), std::move(committed), std::move(done), {}});
  if (m_leading) return;
  m_leading = true;
  std::vector<Pending> batch;
  while (!m_waiting.empty()) {
    batch.clear();
    batch.swap(m_waiting);
    lock.unlock();
    Apply(batch);
    for (Pending& p : batch)
      if (p.done) p.done(p.result);
    lock.lock();
  }
  m_leading = false;
}

Status WriteQueue::Run(const Write& write, const Committed& committed) {
  std::mutex mutex;
  std::condition_variable changed;
  bool finished = false;
  Status result;
  Submit([&write](StoreTransaction& tx) { return write(tx); },
         committed ? Committed([&committed] { committed(); }) : Committed(),
         [&](const Status& s) {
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
  if (!status.ok()) {
    for (Pending& p : batch) p.result = status;
    return;
  }
  for (Pending& p : batch)
    if (p.result.ok() && p.committed) p.committed();
}

}  // namespace varnik::server
