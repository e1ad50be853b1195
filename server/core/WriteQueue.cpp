/*
 * Gathers writes from many threads into shared transactions and tells their results once the log
 * is synced. Writes move from m_waiting through Apply into m_unsynced, and from there through
 * SyncOnce to Tell. Whoever sets m_leading applies and whoever sets m_syncing syncs; a flag stays
 * set while its job is handed to the queue's own thread, so there is one of each at a time.
 * Callbacks and store calls run without m_mutex held.
 */
#include "core/WriteQueue.h"

#include <iterator>

namespace varnik::server {

WriteQueue::WriteQueue(Store& store, Log log)
    : m_store(store),
      m_log(log),
      m_carrier([this] { Carry(); }),
      m_syncer([this] { SyncCommitted(); }) {}

WriteQueue::~WriteQueue() {
  {
    std::lock_guard lock(m_mutex);
    m_stopping = true;
  }
  m_handed.notify_one();
  m_carrier.join();  // its last commits are handed to the syncing thread
  {
    std::lock_guard lock(m_mutex);
    m_syncStopping = true;
  }
  m_syncHanded.notify_one();
  m_syncer.join();
  // The applying thread may have stopped with a transaction still started ahead; it is ended here,
  // once both threads are gone.
  m_store.ReleasePrepared();
}

void WriteQueue::Submit(Write write, Committed committed, Done done) {
  std::unique_lock lock(m_mutex);
  if (!m_failure.ok()) {
    const Status failure = m_failure;
    lock.unlock();
    if (done) done(failure);
    return;
  }
  m_waiting.push_back(Pending{std::move(write), std::move(committed), std::move(done), {}});
  if (m_leading) return;
  m_leading = true;
  std::vector<Pending> batch;
  batch.swap(m_waiting);
  lock.unlock();
  Apply(std::move(batch));
  lock.lock();
  // When writes arrived meanwhile, m_leading stays set, so that a later Submit queues behind them
  // instead of applying its own write first.
  const bool more = !m_waiting.empty();
  if (more) {
    m_handedOver = true;
  } else {
    m_leading = false;
  }
  // Claimed under the lock: two threads syncing at once could tell later commits before earlier
  // ones.
  const bool sync = !m_syncing && !m_unsynced.empty();
  if (sync) m_syncing = true;
  lock.unlock();
  if (more) m_handed.notify_one();
  if (!sync) return;  // told by the thread syncing, or already told (a failed commit)
  SyncOnce();
  lock.lock();
  if (m_unsynced.empty()) {
    m_syncing = false;
    const bool idle = !m_leading && m_failure.ok();
    lock.unlock();
    if (idle) PrepareNext();
    return;
  }
  // m_syncing is left set for the syncing thread, which clears it when nothing is left to sync.
  m_syncHandedOver = true;
  lock.unlock();
  m_syncHanded.notify_one();
}

void WriteQueue::PrepareNext() {
  m_store.PrepareWrite();
  bool timing = false;  // the applying thread already waits with a deadline
  {
    std::lock_guard lock(m_mutex);
    timing = m_prepared;
    m_prepared = true;
    m_preparedAt = std::chrono::steady_clock::now();
  }
  // A thread already waiting with the old deadline finds the new m_preparedAt when it wakes and
  // waits on, so it needs no notice.
  if (!timing) m_handed.notify_one();
}

void WriteQueue::Carry() {
  std::unique_lock lock(m_mutex);
  const auto handed = [&] { return m_handedOver || m_stopping; };
  for (;;) {
    if (!m_prepared) {
      m_handed.wait(lock, [&] { return handed() || m_prepared; });
      if (!handed()) continue;  // a transaction started ahead: wait with its deadline
    } else if (!m_handed.wait_until(lock, m_preparedAt + kPreparedFor, handed)) {
      // A later PrepareNext moves the deadline on.
      if (std::chrono::steady_clock::now() < m_preparedAt + kPreparedFor) continue;
      m_prepared = false;
      lock.unlock();
      m_store.ReleasePrepared();
      lock.lock();
      continue;
    }
    if (!m_handedOver) return;  // stopping, and nothing handed over
    while (!m_waiting.empty()) {
      std::vector<Pending> batch;
      batch.swap(m_waiting);
      lock.unlock();
      Apply(std::move(batch));
      lock.lock();
      if (!m_syncing && !m_unsynced.empty()) {
        m_syncing = true;
        m_syncHandedOver = true;
        m_syncHanded.notify_one();
      }
    }
    // Cleared under the same lock that found m_waiting empty; with a gap between the two, a write
    // could queue behind a leader that has finished.
    m_handedOver = false;
    m_leading = false;
  }
}

void WriteQueue::SyncCommitted() {
  std::unique_lock lock(m_mutex);
  for (;;) {
    m_syncHanded.wait(lock, [&] { return m_syncHandedOver || m_syncStopping; });
    if (!m_syncHandedOver) return;  // stopping, and nothing handed over
    while (!m_unsynced.empty()) {
      lock.unlock();
      SyncOnce();
      lock.lock();
    }
    m_syncHandedOver = false;
    m_syncing = false;
  }
}

Status WriteQueue::Run(const Write& write, const Committed& committed) {
  std::mutex mutex;
  std::condition_variable changed;
  bool finished = false;
  Status result;
  // Capturing by reference is enough, as Run does not return before done has been called.
  Submit([&write](StoreTransaction& tx) { return write(tx); },
         committed ? Committed([&committed] { committed(); }) : Committed(),
         [&](const Status& s) {
           std::lock_guard guard(mutex);
           result = s;
           finished = true;
           // Notified with the mutex held: Run cannot return and destroy changed until this
           // callback has let go of it.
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

void WriteQueue::Apply(std::vector<Pending> batch) {
  Status status;
  {
    std::lock_guard lock(m_mutex);
    status = m_failure;
  }
  std::unique_ptr<StoreTransaction> tx;
  if (status.ok()) status = m_store.Begin(&tx);
  if (status.ok()) {
    // Each write keeps its own result, and a refused one does not stop the loop; status speaks for
    // the transaction as a whole.
    for (Pending& p : batch) p.result = tx->Savepoint([&] { return p.write(*tx); });
    status = tx->CommitUnsynced();
  }
  tx.reset();  // frees the store's writer for the next batch
  if (status.ok()) {
    std::lock_guard lock(m_mutex);
    // A sync that failed meanwhile leaves nothing committed after it to
    // promise.
    status = m_failure;
    if (status.ok()) {
      m_unsynced.insert(m_unsynced.end(), std::make_move_iterator(batch.begin()),
                        std::make_move_iterator(batch.end()));
      return;
    }
  }
  Tell(batch, status);
}

void WriteQueue::SyncOnce() {
  std::vector<Pending> covered;
  Status failure;
  {
    std::lock_guard lock(m_mutex);
    // Taken before the sync begins: a write committed during it may not be covered, and waits in
    // m_unsynced for the next one.
    covered.swap(m_unsynced);
    failure = m_failure;
  }
  const Status synced = failure.ok() ? m_store.SyncLog() : failure;
  if (!synced.ok() && failure.ok()) {
    {
      std::lock_guard lock(m_mutex);
      m_failure = synced;
    }
    m_log.Line("every write is refused from now on: " + synced.message());
  }
  Tell(covered, synced);
}

// All committed callbacks run before the first done. A failure replaces each write's own result
// and skips the committed callbacks.
void WriteQueue::Tell(std::vector<Pending>& writes, const Status& failure) {
  if (failure.ok()) {
    for (Pending& p : writes)
      if (p.result.ok() && p.committed) p.committed();
  }
  for (Pending& p : writes)
    if (p.done) p.done(failure.ok() ? p.result : failure);
}

}  // namespace varnik::server
