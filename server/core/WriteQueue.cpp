#include "core/WriteQueue.h"

namespace varnik::server {

Status WriteQueue::Run(const Write& write, const Committed& committed) {
  Pending mine{&write, &committed, Status::Ok()};
  std::unique_lock lock(m_mutex);
  m_waiting.push_back(&mine);
  while (!mine.done) {
    if (m_leading) {
      m_changed.wait(lock);
      continue;
    }
    m_leading = true;
    std::vector<Pending*> batch;
    batch.swap(m_waiting);
    lock.unlock();
    Apply(batch);  // sets the results; the callers read them only after done
    lock.lock();
    for (Pending* p : batch) p->done = true;
    m_leading = false;
    m_changed.notify_all();
  }
  return mine.result;
}

size_t WriteQueue::Waiting() {
  std::lock_guard lock(m_mutex);
  return m_waiting.size();
}

void WriteQueue::Apply(const std::vector<Pending*>& batch) {
  std::unique_ptr<StoreTransaction> tx;
  Status status = m_store.Begin(&tx);
  if (status.ok()) {
    for (Pending* p : batch) p->result = tx->Savepoint([&] { return (*p->write)(*tx); });
    status = tx->Commit();
  }
  if (!status.ok()) {
    for (Pending* p : batch) p->result = status;
    return;
  }
  for (Pending* p : batch)
    if (p->result.ok() && *p->committed) (*p->committed)();
}

}  // namespace varnik::server
