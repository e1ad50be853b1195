// Group commit. A sync of the log per write caps the write rate at the
// disk's sync rate, whatever the number of writers; so the writes that
// arrive while a transaction is being committed wait, and are applied
// together, in order of arrival, in the next transaction with one sync.
// Each write runs in a savepoint of its own (a refused write leaves the
// others standing), and its completion is told only once the transaction
// holding it is durable.
//
// A write waiting for its turn holds no thread. A write that finds no
// commit running is applied by the submitting thread at once (no hand-over:
// a lone writer's whole call stays on one thread); the writes that arrived
// meanwhile are handed to the queue's own thread, which applies them batch
// by batch until none is left, so that the submitting thread returns after
// one commit (a call's answer goes out only when its handler returns).
//
// Threads: Submit and Run may be called from any thread at once; writes,
// their committed and done callbacks run on the submitting thread or the
// queue's: the committed ones one after another, in commit order, before
// the next transaction begins.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "core/Store.h"

namespace varnik::server {

class WriteQueue {
 public:
  // One write's checks and changes, inside the shared transaction: it sees
  // the writes queued before it. Returns its own result.
  using Write = std::function<Status(StoreTransaction&)>;
  // Runs once the transaction holding a write that succeeded is durable,
  // before any later transaction commits (so in commit order). Must be
  // quick: the next writers wait for it.
  using Committed = std::function<void()>;
  // The write's result once the transaction that holds it is durable; when
  // that transaction cannot begin or commit, its error (nothing of it was
  // written). Runs after committed; must be quick, as committed.
  using Done = std::function<void(const Status&)>;

  // store must outlive the queue.
  explicit WriteQueue(Store& store);
  // Applies the writes handed over, then stops the queue's thread.
  ~WriteQueue();
  WriteQueue(const WriteQueue&) = delete;
  WriteQueue& operator=(const WriteQueue&) = delete;

  // Queues write. When no commit is running, applies it on the calling
  // thread and calls its done before returning; else returns at once, and
  // done is called on the thread that applies it. committed and done may be
  // empty.
  void Submit(Write write, Committed committed, Done done);

  // Submit, waiting for the result: returns what done would be given.
  Status Run(const Write& write, const Committed& committed = {});

  // Writes waiting for the next transaction (for tests).
  size_t Waiting();

 private:
  struct Pending {
    Write write;
    Committed committed;
    Done done;
    Status result;
  };
  // Applies the batch and calls the done callbacks of its writes.
  void Apply(std::vector<Pending>& batch);
  // The queue's thread: applies what is handed over.
  void Carry();

  Store& m_store;
  std::mutex m_mutex;  // guards the members below
  std::condition_variable m_handed;
  std::vector<Pending> m_waiting;
  bool m_leading = false;     // a thread is applying writes
  bool m_handedOver = false;  // ... and it is the queue's own
  bool m_stopping = false;
  std::thread m_carrier;  // last: starts once the members above exist
};

}  // namespace varnik::server
