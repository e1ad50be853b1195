// Group commit, with the sync of one commit overlapping the next. A sync of
// the log per write caps the write rate at the disk's sync rate, whatever
// the number of writers; so the writes that arrive while a transaction is
// being committed wait, and are applied together, in order of arrival, in
// the next transaction. Each write runs in a savepoint of its own (a
// refused write leaves the others standing).
//
// A transaction is committed without waiting for the disk
// (StoreTransaction::CommitUnsynced), and the store's log is synced apart
// (Store::SyncLog) while the next transaction is applied and committed. One
// sync covers every transaction committed before it began; then their
// writes are told, oldest first: the committed callbacks in commit order,
// then the done ones. So readers of the store may see a committed write
// before its sync has completed (for at most one sync), but its change
// notices and its writer's answer only come once it is durable.
//
// A failed sync: every write committed but not yet told is told its error,
// and every later write is refused with it, without being applied (the
// store refuses them as well). Those changes may already be visible, but
// the disk may not hold them, nor anything committed after them; nothing
// more can be promised until the server starts again on what the disk has.
// The failure is logged.
//
// A write waiting for its turn holds no thread. A write that finds no
// commit and no sync running is applied, committed and synced by the
// submitting thread at once (no hand-over: a lone writer's whole call stays
// on one thread); the writes that arrived meanwhile are handed to the
// queue's applying thread, which applies them batch by batch until none is
// left, and the commits made while a sync runs to its syncing thread, so
// that the submitting thread returns after one commit and one sync (a
// call's answer goes out only when its handler returns).
//
// A lone writer's thread, once its write is told, starts the store's next
// transaction (Store::PrepareWrite) before it returns: its client reads the
// answer and sends the next write meanwhile, so that write finds the
// transaction begun. The applying thread ends it (ReleasePrepared) once no
// write has come for kPreparedFor, as it holds the database's write lock.
//
// Threads: Submit and Run may be called from any thread at once; writes run
// on the submitting thread or the queue's applying thread, their committed
// and done callbacks on the submitting thread or the queue's syncing
// thread: one after another, in commit order.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "core/Log.h"
#include "core/Store.h"

namespace varnik::server {

class WriteQueue {
 public:
  // One write's checks and changes, inside the shared transaction: it sees
  // the writes queued before it. Returns its own result.
  using Write = std::function<Status(StoreTransaction&)>;
  // Runs once the transaction holding a write that succeeded is durable, in
  // commit order. Must be quick: the next writes are told after it.
  using Committed = std::function<void()>;
  // The write's result once the transaction that holds it is durable; when
  // that transaction cannot begin, commit or be synced, its error. Runs
  // after committed; must be quick, as committed.
  using Done = std::function<void(const Status&)>;

  // store must outlive the queue; log receives the failure of a sync.
  explicit WriteQueue(Store& store, Log log = Log(false));
  // Applies the writes handed over and waits for the last sync, then stops
  // the queue's threads. REQUIRES: no Submit or Run running.
  ~WriteQueue();
  WriteQueue(const WriteQueue&) = delete;
  WriteQueue& operator=(const WriteQueue&) = delete;

  // Queues write. When no commit and no sync is running, applies it on the
  // calling thread and calls its done before returning; else returns once
  // it is queued, or applied, and done is called on the thread that syncs
  // it. committed and done may be empty.
  void Submit(Write write, Committed committed, Done done);

  // Submit, waiting for the result: returns what done would be given.
  Status Run(const Write& write, const Committed& committed = {});

  // Writes waiting for the next transaction (for tests).
  size_t Waiting();

  // How long a transaction started ahead is kept without a write.
  static constexpr std::chrono::milliseconds kPreparedFor{2};

 private:
  struct Pending {
    Write write;
    Committed committed;
    Done done;
    Status result;
  };
  // Applies and commits the batch; when the commit fails, its writes are
  // told at once, else they wait for a sync (m_unsynced).
  void Apply(std::vector<Pending> batch);
  // Syncs the store's log and tells the writes committed before it began.
  // REQUIRES: m_syncing set by the caller.
  void SyncOnce();
  // The queue's threads: the one applies what is handed over, the other
  // syncs what the first commits.
  void Carry();
  void SyncCommitted();
  // Starts the store's next transaction, to be ended by the applying thread
  // when no write takes it within kPreparedFor.
  void PrepareNext();
  static void Tell(std::vector<Pending>& writes, const Status& failure);

  Store& m_store;
  const Log m_log;
  std::mutex m_mutex;                    // guards the members below
  std::condition_variable m_handed;      // to the applying thread
  std::condition_variable m_syncHanded;  // to the syncing thread
  std::vector<Pending> m_waiting;        // not yet applied, in order of arrival
  std::vector<Pending> m_unsynced;       // committed, in commit order, not yet told
  Status m_failure;                      // of the first sync that failed
  bool m_leading = false;                // a thread is applying writes
  bool m_handedOver = false;             // ... and it is the queue's own
  bool m_syncing = false;                // a thread is syncing
  bool m_syncHandedOver = false;         // ... and it is the queue's own
  bool m_stopping = false;               // for the applying thread
  bool m_syncStopping = false;           // for the syncing thread, once the other has stopped

  // PrepareWrite called since the last ReleasePrepared, and when last.
  bool m_prepared = false;
  std::chrono::steady_clock::time_point m_preparedAt;

  std::thread m_carrier;  // last: start once the members above exist
  std::thread m_syncer;
};

}  // namespace varnik::server
