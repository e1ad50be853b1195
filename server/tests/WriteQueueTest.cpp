// Group commit on a real store: writes queued during a commit share the
// next transaction, each with its own result; a write that waits for the
// commit holds no thread of its own.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "Fixture.h"
#include "core/SqliteStore.h"
#include "core/WriteQueue.h"

namespace varnik::server {
namespace {

// The time lands in modifiedTime, which the shared commit test reads back to see which write came
// first. The store takes the body as plain bytes, so it need not be an encoded object.
StoredObject Obj(const std::string& name, int64_t time) {
  return StoredObject{"hosts", name, "host", time, "alice", "ws1", "body"};
}

// Transactions begun while failCommits is set fail to commit; all else goes
// to the store underneath.
class FailingCommitStore final : public Store {
 public:
  // Keeps a reference and owns nothing, so the inner store must outlive this one and the queue
  // that uses it.
  explicit FailingCommitStore(Store& inner) : m_inner(inner) {}
  // Atomic because the test thread sets it while a queue thread may be in Begin.
  std::atomic<bool> failCommits{false};

  // The flag is read once, here, and stays with the transaction. One that has already begun can
  // still commit after failCommits is set.
  Status Begin(std::unique_ptr<StoreTransaction>* out) override {
    std::unique_ptr<StoreTransaction> tx;
    VARNIK_RETURN_IF_ERROR(m_inner.Begin(&tx));
    *out = std::make_unique<Transaction>(std::move(tx), failCommits.load());
    return Status::Ok();
  }
  Status SaveSchema(const varnik::v1::Schema& s) override { return m_inner.SaveSchema(s); }
  Status LoadSchema(varnik::v1::Schema* s) override { return m_inner.LoadSchema(s); }
  Status Get(const std::string& t, const std::string& n, StoredObject* o, bool* f) override {
    return m_inner.Get(t, n, o, f);
  }
  Status Put(const StoredObject& o) override { return m_inner.Put(o); }
  SessionTable& Sessions() override { return m_inner.Sessions(); }
  Status PutAll(const std::vector<StoredObject>& o) override { return m_inner.PutAll(o); }
  Status Delete(const std::string& t, const std::string& n, bool* f) override {
    return m_inner.Delete(t, n, f);
  }
  Status ScanPage(const PageRequest& r, Page* p) override { return m_inner.ScanPage(r, p); }
  Status GetAccount(const std::string& n, Account* a, bool* f) override {
    return m_inner.GetAccount(n, a, f);
  }
  Status PutAccount(const Account& a) override { return m_inner.PutAccount(a); }
  Status DeleteAccount(const std::string& n, bool* f) override {
    return m_inner.DeleteAccount(n, f);
  }
  Status ListAccounts(std::vector<Account>* a) override { return m_inner.ListAccounts(a); }

 private:
  // Passes reads, writes and savepoints to a real transaction that it owns, so undoing a single
  // step works as in the real store and only the commit can be made to fail.
  class Transaction final : public StoreTransaction {
   public:
    Transaction(std::unique_ptr<StoreTransaction> inner, bool fail)
        : m_inner(std::move(inner)), m_fail(fail) {}
    Status Get(const std::string& t, const std::string& n, StoredObject* o, bool* f) override {
      return m_inner->Get(t, n, o, f);
    }
    Status Put(const StoredObject& o, uint64_t* v) override { return m_inner->Put(o, v); }
    Status Delete(const std::string& t, const std::string& n, bool* f) override {
      return m_inner->Delete(t, n, f);
    }
    Status Savepoint(const std::function<Status()>& step) override {
      return m_inner->Savepoint(step);
    }
    Status Commit() override {
      // On failure the inner Commit is not called at all, so the writes made before it must not
      // show up in the store.
      return m_fail ? Status(VORN_E_FAIL, "database error: disk I/O error") : m_inner->Commit();
    }

   private:
    std::unique_ptr<StoreTransaction> m_inner;
    bool m_fail;
  };
  Store& m_inner;
};

// Waits, at most 10 s, until done() holds.
bool WaitFor(const std::function<bool()>& done) {
  // The steady clock is not moved by changes to the system time. done() is called from the waiting
  // thread while others work, so it has to read atomics or state that is guarded in some other
  // way.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// Write a keeps its transaction open while b, c and d line up behind it, then all three go into
// one transaction. The second round repeats this with a commit that fails, to show what each
// caller is told.
TEST(WriteQueue, WritesQueuedDuringACommitShareTheNextWithTheirOwnResults) {
  for (bool commitFails : {false, true}) {
    SCOPED_TRACE(commitFails ? "the shared commit fails" : "the shared commit succeeds");
    test::TempDir dir;
    std::unique_ptr<SqliteStore> sqlite;
    ASSERT_TRUE(SqliteStore::Open(dir.File("db"), SqliteStore::Mode::kCreate, &sqlite).ok());
    FailingCommitStore store(*sqlite);
    WriteQueue queue(store);
    // Reads through the store and not through a transaction, so it finds an object only once it is
    // committed.
    auto committed = [&](const std::string& name, StoredObject* o = nullptr) {
      StoredObject read;
      bool found = false;
      EXPECT_TRUE(store.Get("hosts", name, o ? o : &read, &found).ok());
      return found;
    };

    // The first write holds its transaction open until released, so that
    // the next three queue up behind it.
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> firstRunning{false};
    Status a, b, c, d;
    std::thread ta([&] {
      a = queue.Run([&](StoreTransaction& tx) {
        firstRunning = true;
        released.wait();
        return tx.Put(Obj("a", 1), nullptr);
      });
    });
    // Write a must have begun before failCommits is set. Otherwise its transaction could pick up
    // the flag, and a would fail along with the others.
    ASSERT_TRUE(WaitFor([&] { return firstRunning.load(); }));
    store.failCommits = commitFails;
    // Both start at the value the test must see changed, so a step of d that never ran would fail
    // the checks below.
    bool dSawB = false, bCommittedBeforeD = true;
    std::vector<std::thread> queued;
    queued.emplace_back(
        [&] { b = queue.Run([](StoreTransaction& tx) { return tx.Put(Obj("b", 10), nullptr); }); });
    // Waiting for the count after each start fixes the order of the queue. Without it d could run
    // before b and would not find the object it reads.
    ASSERT_TRUE(WaitFor([&] { return queue.Waiting() == 1; }));
    queued.emplace_back([&] {
      // Fails after it has written, so its put must be rolled back alone, without losing b before
      // it or d after it.
      c = queue.Run([](StoreTransaction& tx) {
        VARNIK_RETURN_IF_ERROR(tx.Put(Obj("c", 1), nullptr));
        return Status(VORN_E_LOCKED, "refused after writing");  // its write is undone
      });
    });
    ASSERT_TRUE(WaitFor([&] { return queue.Waiting() == 2; }));
    queued.emplace_back([&] {
      d = queue.Run([&](StoreTransaction& tx) {
        StoredObject previous;
        VARNIK_RETURN_IF_ERROR(tx.Get("hosts", "b", &previous, &dSawB));
        bCommittedBeforeD = committed("b");  // seen only inside the shared transaction
        // b was written with time 10, so d gets 11 if it saw b, and 1 if it read an empty object.
        return tx.Put(Obj("d", previous.modifiedTime + 1), nullptr);
      });
    });
    ASSERT_TRUE(WaitFor([&] { return queue.Waiting() == 3; }));
    // Has to come before the joins: a waits for it inside its step, and the queued writes wait for
    // a.
    release.set_value();
    ta.join();
    for (auto& t : queued) t.join();

    EXPECT_TRUE(a.ok()) << a.message();
    EXPECT_TRUE(committed("a"));
    EXPECT_TRUE(dSawB);
    EXPECT_FALSE(bCommittedBeforeD);
    EXPECT_FALSE(committed("c"));
    StoredObject stored;
    if (commitFails) {
      // A failed commit overrides the result of each step: c is told VORN_E_FAIL here and not its
      // own VORN_E_LOCKED, which it gets when the commit succeeds.
      for (const Status* s : {&b, &c, &d}) EXPECT_EQ(s->code(), VORN_E_FAIL);
      EXPECT_FALSE(committed("b"));
      EXPECT_FALSE(committed("d"));
    } else {
      EXPECT_TRUE(b.ok()) << b.message();
      EXPECT_EQ(c.code(), VORN_E_LOCKED);
      EXPECT_TRUE(d.ok()) << d.message();
      EXPECT_TRUE(committed("b"));
      ASSERT_TRUE(committed("d", &stored));
      EXPECT_EQ(stored.modifiedTime, 11);
    }
  }
}

// Covers the two ways a submitted write can finish: on the submitting thread when the queue is
// idle, and on another thread when a commit is already running.
TEST(WriteQueue, ASubmittedWriteWaitsWithoutItsThreadAndIsToldOnceDurable) {
  test::TempDir dir;
  std::unique_ptr<SqliteStore> store;
  ASSERT_TRUE(SqliteStore::Open(dir.File("db"), SqliteStore::Mode::kCreate, &store).ok());
  WriteQueue queue(*store);
  auto durable = [&](const std::string& name) {
    // A reader of its own sees only what is committed.
    StoredObject o;
    bool found = false;
    EXPECT_TRUE(store->Get("hosts", name, &o, &found).ok());
    return found;
  };

  // Nobody leads: the submitting thread applies its write and is told before
  // Submit returns.
  bool toldAlone = false;
  // The step comes first, then a callback for the commit, which may be left empty, then one that
  // gets the result. toldAlone can be a plain bool, since the last callback runs on this thread
  // before Submit returns.
  queue.Submit([](StoreTransaction& tx) { return tx.Put(Obj("alone", 1), nullptr); }, {},
               [&](const Status& s) {
                 EXPECT_TRUE(s.ok()) << s.message();
                 EXPECT_TRUE(durable("alone"));
                 toldAlone = true;
               });
  EXPECT_TRUE(toldAlone);

  // A commit running: the next Submit returns at once, and is told on
  // another thread after its commit and its committed callback.
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<bool> firstRunning{false};
  // With the queue idle this Submit runs its step itself and blocks in it, so it needs a thread of
  // its own to leave the test free to submit the next write.
  std::thread leader([&] {
    queue.Submit(
        [&](StoreTransaction& tx) {
          firstRunning = true;
          released.wait();
          return tx.Put(Obj("first", 1), nullptr);
        },
        {}, {});
  });
  ASSERT_TRUE(WaitFor([&] { return firstRunning.load(); }));
  // told is set last in the callback and is atomic, so once it reads true the plain variables
  // written before it can be read here too.
  std::atomic<bool> told{false};
  bool committedFirst = false, durableWhenTold = false;
  std::thread::id toldOn;
  // Starts as a failure, so that a callback that never stored a status can't pass for success.
  Status result(VORN_E_FAIL, "not told");
  queue.Submit([](StoreTransaction& tx) { return tx.Put(Obj("second", 2), nullptr); },
               [&] { committedFirst = !told; },
               [&](const Status& s) {
                 result = s;
                 toldOn = std::this_thread::get_id();
                 durableWhenTold = durable("second");
                 told = true;
               });
  // The first write is still held by release, so the second can't have been committed. Submit must
  // have returned with it still in the queue.
  EXPECT_FALSE(told.load());
  EXPECT_EQ(queue.Waiting(), 1u);
  release.set_value();
  leader.join();
  // Waits for the flag and does not rely on the join, since the test does not settle which other
  // thread gives the result.
  ASSERT_TRUE(WaitFor([&] { return told.load(); }));
  EXPECT_TRUE(result.ok()) << result.message();
  EXPECT_NE(toldOn, std::this_thread::get_id());
  EXPECT_TRUE(committedFirst);
  EXPECT_TRUE(durableWhenTold);
}

}  // namespace
}  // namespace varnik::server
