// Group commit. A sync of the log per write caps the write rate at the
// disk's sync rate, whatever the number of writers; so the writes that
// arrive while a transaction is being committed wait, and the thread that
// finds no commit running (the leader) applies all of them, in order of
// arrival, in one transaction with one sync, and goes on with the writes
// that arrived meanwhile until none is left. Each write runs in a savepoint
// of its own (a refused write leaves the others standing), and its
// completion is told only once the transaction holding it is durable.
//
// A write waiting for its turn holds no thread: Submit returns at once when
// a leader is at work, and the leader calls the write's done.
//
// Threads: Submit and Run may be called from any thread at once; writes,
// their committed and done callbacks run on the leader's thread: the
// committed ones one after another, in commit order, before the next
// transaction begins.
#pragma once

#include <functional>
#include <mutex>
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
  explicit WriteQueue(Store& store) : m_store(store) {}

  // Queues write. When no leader is at work, the calling thread leads: it
  // returns once no write is waiting, having called done of its own write
  // and of those that came meanwhile. Else it returns at once, and done is
  // called on the leader's thread. committed and done may be empty.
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
  void Apply(std::vector<Pending>& batch);

  Store& m_store;
  std::mutex m_mutex;  // guards the two below
  std::vector<Pending> m_waiting;
  bool m_leading = false;  // a leader is applying a batch
};

}  // namespace varnik::server
