// Group commit on a real store: writes queued during a commit share the
// next transaction, each with its own result; a write that waits for the
// commit holds no thread of its own; a write is told only after the sync
// that covers it, while the next ones are committed.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <thread>

#include <sqlite3.h>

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

// Transactions begun while failCommits is set fail to commit. Once
// HoldSyncs was called, each sync of the log waits for FinishSync and ends
// with the status it gives (synced for real when ok). All else goes to the
// store underneath.
class ControlledStore final : public Store {
 public:
  explicit ControlledStore(Store& inner) : m_inner(inner) {}
  std::atomic<bool> failCommits{false};

  void HoldSyncs() {
    std::lock_guard lock(m_mutex);
    m_holding = true;
  }
  void FinishSync(Status result = Status::Ok()) {
    std::lock_guard lock(m_mutex);
    m_results.push_back(std::move(result));
    m_changed.notify_all();
  }
  size_t SyncsStarted() {
    std::lock_guard lock(m_mutex);
    return m_started;
  }
  Status SyncLog() override {
    std::unique_lock lock(m_mutex);
    ++m_started;
    if (!m_holding) return m_inner.SyncLog();
    m_changed.wait(lock, [&] { return !m_results.empty(); });
    Status result = std::move(m_results.front());
    m_results.pop_front();
    return result.ok() ? m_inner.SyncLog() : result;
  }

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
  void PrepareWrite() override {
    ++prepared;
    m_inner.PrepareWrite();
  }
  void ReleasePrepared() override {
    ++released;
    m_inner.ReleasePrepared();
  }
  std::atomic<int> prepared{0}, released{0};

 private:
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
      return m_fail ? Status(VORN_E_FAIL, "database error: disk I/O error") : m_inner->Commit();
    }
    Status CommitUnsynced() override {
      return m_fail ? Status(VORN_E_FAIL, "database error: disk I/O error")
                    : m_inner->CommitUnsynced();
    }

   private:
    std::unique_ptr<StoreTransaction> m_inner;
    bool m_fail;
  };
  Store& m_inner;
  std::mutex m_mutex;  // guards the members below
  std::condition_variable m_changed;
  bool m_holding = false;
  std::deque<Status> m_results;  // of the syncs let finish
  size_t m_started = 0;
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

TEST(WriteQueue, WritesQueuedDuringACommitShareTheNextWithTheirOwnResults) {
  for (bool commitFails : {false, true}) {
    SCOPED_TRACE(commitFails ? "the shared commit fails" : "the shared commit succeeds");
    test::TempDir dir;
    std::unique_ptr<SqliteStore> sqlite;
    ASSERT_TRUE(SqliteStore::Open(dir.File("db"), SqliteStore::Mode::kCreate, &sqlite).ok());
    ControlledStore store(*sqlite);
    WriteQueue queue(store);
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
    ASSERT_TRUE(WaitFor([&] { return firstRunning.load(); }));
    store.failCommits = commitFails;
    bool dSawB = false, bCommittedBeforeD = true;
    std::vector<std::thread> queued;
    queued.emplace_back(
        [&] { b = queue.Run([](StoreTransaction& tx) { return tx.Put(Obj("b", 10), nullptr); }); });
    ASSERT_TRUE(WaitFor([&] { return queue.Waiting() == 1; }));
    queued.emplace_back([&] {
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
        return tx.Put(Obj("d", previous.modifiedTime + 1), nullptr);
      });
    });
    ASSERT_TRUE(WaitFor([&] { return queue.Waiting() == 3; }));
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

TEST(WriteQueue, ALoneWriterStartsTheNextTransactionWhichIsGivenBackWhenNoWriteComes) {
  test::TempDir dir;
  std::unique_ptr<SqliteStore> sqlite;
  ASSERT_TRUE(SqliteStore::Open(dir.File("db"), SqliteStore::Mode::kCreate, &sqlite).ok());
  ControlledStore store(*sqlite);
  sqlite3* other = nullptr;  // another process's connection would wait for the same lock
  ASSERT_EQ(sqlite3_open(dir.File("db").c_str(), &other), SQLITE_OK);
  auto otherCanWrite = [&] {
    if (sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK)
      return false;
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    return true;
  };
  {
    WriteQueue queue(store);
    for (int i = 1; i <= 2; ++i) {
      SCOPED_TRACE(i);
      // Started by the submitting thread before the write's Run returns.
      ASSERT_TRUE(queue
                      .Run([&](StoreTransaction& tx) {
                        return tx.Put(Obj("h" + std::to_string(i), i), nullptr);
                      })
                      .ok());
      EXPECT_EQ(store.prepared, i);
      ASSERT_TRUE(WaitFor([&] { return store.released >= i; }));
      EXPECT_TRUE(otherCanWrite());
    }
    // The next write begins anew: it finds nothing started.
    ASSERT_TRUE(queue.Run([](StoreTransaction& tx) { return tx.Put(Obj("h3", 3), nullptr); }).ok());
  }
  EXPECT_TRUE(otherCanWrite());  // the queue gave it back as it went
  sqlite3_close(other);
  StoredObject o;
  bool found = false;
  for (const char* name : {"h1", "h2", "h3"}) {
    ASSERT_TRUE(sqlite->Get("hosts", name, &o, &found).ok());
    EXPECT_TRUE(found) << name;
  }
}

// A store whose syncs the test holds, a queue on it, and what the writes
// were told, in order.
class HeldSyncs : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(SqliteStore::Open(m_dir.File("db"), SqliteStore::Mode::kCreate, &m_sqlite).ok());
    m_store = std::make_unique<ControlledStore>(*m_sqlite);
    m_store->HoldSyncs();
    m_queue = std::make_unique<WriteQueue>(*m_store);
  }
  void TearDown() override {
    if (m_queue) m_store->FinishSync();  // a sync still held would keep the queue from stopping
    m_queue.reset();
  }

  // Submits the write of name, recording its committed and done calls.
  void Submit(const std::string& name) {
    m_queue->Submit([name](StoreTransaction& tx) { return tx.Put(Obj(name, 1), nullptr); },
                    [this, name] { Record("committed " + name); },
                    [this, name](const Status& s) {
                      Record("done " + name + (s.ok() ? "" : ": " + s.message()));
                    });
  }
  void Record(std::string event) {
    std::lock_guard lock(m_mutex);
    m_told.push_back(std::move(event));
  }
  std::vector<std::string> Told() {
    std::lock_guard lock(m_mutex);
    return m_told;
  }
  bool Visible(const std::string& name) {
    StoredObject o;
    bool found = false;
    EXPECT_TRUE(m_sqlite->Get("hosts", name, &o, &found).ok());
    return found;
  }

  test::TempDir m_dir;
  std::unique_ptr<SqliteStore> m_sqlite;
  std::unique_ptr<ControlledStore> m_store;
  std::unique_ptr<WriteQueue> m_queue;
  std::mutex m_mutex;  // guards m_told
  std::vector<std::string> m_told;
};

TEST_F(HeldSyncs, WritesAreToldAfterTheSyncCoveringThemWhileTheNextCommit) {
  // The first write's thread commits it and syncs: that sync is held.
  std::thread first([&] { Submit("a"); });
  ASSERT_TRUE(WaitFor([&] { return m_store->SyncsStarted() == 1; }));
  EXPECT_TRUE(Visible("a"));
  // Meanwhile two more writes are applied and committed, each in a
  // transaction of its own, and their Submit returns without waiting.
  Submit("b");
  Submit("c");
  EXPECT_TRUE(Visible("b"));
  EXPECT_TRUE(Visible("c"));
  EXPECT_TRUE(Told().empty());

  m_store->FinishSync();
  first.join();
  EXPECT_EQ(Told(), (std::vector<std::string>{"committed a", "done a"}));
  // One sync covers both writes committed while the first ran.
  ASSERT_TRUE(WaitFor([&] { return m_store->SyncsStarted() == 2; }));
  EXPECT_EQ(Told().size(), 2u);
  m_store->FinishSync();
  ASSERT_TRUE(WaitFor([&] { return Told().size() == 6; }));
  m_queue.reset();
  EXPECT_EQ(Told(), (std::vector<std::string>{"committed a", "done a", "committed b", "committed c",
                                              "done b", "done c"}));
  EXPECT_EQ(m_store->SyncsStarted(), 2u);
}

TEST_F(HeldSyncs, AFailedSyncFailsTheWritesItCoveredAndEveryLaterOne) {
  std::thread first([&] { Submit("a"); });
  ASSERT_TRUE(WaitFor([&] { return m_store->SyncsStarted() == 1; }));
  Submit("b");  // committed while the failing sync runs
  EXPECT_TRUE(Visible("b"));

  m_store->FinishSync(Status(VORN_E_FAIL, "no disk"));
  first.join();
  ASSERT_TRUE(WaitFor([&] { return Told().size() == 2; }));
  // Refused without being applied.
  const Status later =
      m_queue->Run([](StoreTransaction& tx) { return tx.Put(Obj("c", 1), nullptr); });
  EXPECT_EQ(later.code(), VORN_E_FAIL);
  EXPECT_EQ(later.message(), "no disk");
  EXPECT_FALSE(Visible("c"));
  Submit("d");
  EXPECT_EQ(Told(),
            (std::vector<std::string>{"done a: no disk", "done b: no disk", "done d: no disk"}));
}

}  // namespace
}  // namespace varnik::server
