// Group commit. A sync of the log per write caps the write rate at the
// disk's sync rate, whatever the number of writers; so the writes that
// arrive while a transaction is being committed wait, and the first of them
// to find no commit running (the leader) applies all of them, in order of
// arrival, in one transaction with one sync. Each write runs in a savepoint
// of its own (a refused write leaves the others standing), and its caller
// returns only once the transaction holding it is durable.
//
// Threads: Run may be called from any thread at once; a write runs on the
// leader's thread while its own caller waits, and so do the committed
// callbacks: one after another, in commit order, before the next
// transaction begins.
#pragma once

#include <condition_variable>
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

  // store must outlive the queue.
  explicit WriteQueue(Store& store) : m_store(store) {}

  // Returns write's result once the transaction that holds it is durable; when
  // that transaction cannot begin or commit, its error (nothing of it was
  // written). committed (may be empty) runs when the write succeeded and is
  // durable, before Run returns.
  Status Run(const Write& write, const Committed& committed = {});

  // Writes waiting for the next transaction (for tests).
  size_t Waiting();

 private:
  struct Pending {
    const Write* write;
    const Committed* committed;
    Status result;
    bool done = false;
  };
  void Apply(const std::vector<Pending*>& batch);

  Store& m_store;
  // Guards the members below and every Pending's done; the leader sets a
  // result before done, and its caller reads it only after.
  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::vector<Pending*> m_waiting;
  bool m_leading = false;  // a leader is applying a batch
};

}  // namespace varnik::server
