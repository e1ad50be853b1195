// Change notices: the bounded queue with its resync, the hub that leaves out
// the writer, and the engine publishing committed writes in commit order.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "Fixture.h"
#include "core/ChangeNotices.h"
#include "core/Engine.h"
#include "core/Passwords.h"
#include "core/SqliteStore.h"

namespace varnik::server {
namespace {

using Kind = ChangeNotice::Kind;

// The name is what the tests tell notices apart by; version and modifier keep their defaults.
SharedNotice Named(const std::string& name) {
  auto n = std::make_shared<ChangeNotice>();
  n->kind = Kind::kUpdated;
  n->table = "hosts";
  n->name = name;
  return n;
}

// Everything the queue holds now, as "name" or "resync" texts.
std::vector<std::string> Drain(NoticeQueue& queue) {
  std::vector<std::string> out;
  SharedNotice n;
  while (queue.Pop(&n)) out.push_back(n->kind == Kind::kResync ? "resync" : n->name);
  return out;
}

// With room for three, the fourth notice empties the queue and leaves one resync, which takes a
// place itself: after it only two more notices fit.
TEST(NoticeQueue, OverflowDropsTheQueueForOneResyncAndLaterNoticesFollowIt) {
  NoticeQueue queue(3, [] {});
  for (const char* name : {"a", "b", "c"}) queue.Push(Named(name));
  EXPECT_EQ(queue.Size(), 3u);
  queue.Push(Named("d"));  // does not fit: a, b, c and d are missed
  EXPECT_EQ(queue.Size(), 1u);
  queue.Push(Named("e"));
  queue.Push(Named("f"));
  // The earlier resync is dropped with e and f and replaced by a new one, so a listener never has
  // two to act on.
  queue.Push(Named("g"));  // full again (resync, e, f): one resync still
  queue.Push(Named("h"));
  EXPECT_EQ(Drain(queue), (std::vector<std::string>{"resync", "h"}));
  EXPECT_EQ(queue.Size(), 0u);
}

// Push returns true only for the first notice after a Pop that came back empty, so a burst costs
// one wake.
TEST(NoticeQueue, AsksForAWakeOnlyWhenItsListenerFoundItEmpty) {
  NoticeQueue queue(10, [] {});
  EXPECT_TRUE(queue.Push(Named("a")));  // a new queue's listener waits
  EXPECT_FALSE(queue.Push(Named("b")));
  // Drain makes three Pop calls here, and it is the third, failing one that arms the next wake;
  // emptying the queue without it is not what this test covers.
  EXPECT_EQ(Drain(queue).size(), 2u);  // the last Pop found it empty
  EXPECT_TRUE(queue.Push(Named("c")));
  EXPECT_FALSE(queue.Push(Named("d")));
}

TEST(NoticeQueue, PopTellsWhetherAnotherNoticeWaitsBehindIt) {
  NoticeQueue queue(3, [] {});
  SharedNotice n;
  bool more = true;
  // d overflows and turns a to d into the resync; e then queues behind it.
  for (const char* name : {"a", "b", "c", "d", "e"}) queue.Push(Named(name));  // resync, e
  ASSERT_TRUE(queue.Pop(&n, &more));
  EXPECT_EQ(n->kind, Kind::kResync);
  EXPECT_TRUE(more);
  ASSERT_TRUE(queue.Pop(&n, &more));
  EXPECT_EQ(n->name, "e");
  EXPECT_FALSE(more);
  // This time the last push is the one that overflows, so nothing follows the resync and more must
  // be false.
  for (const char* name : {"f", "g", "h", "i"}) queue.Push(Named(name));  // resync alone
  ASSERT_TRUE(queue.Pop(&n, &more));
  EXPECT_EQ(n->kind, Kind::kResync);
  EXPECT_FALSE(more);
  EXPECT_FALSE(queue.Pop(&n, &more));
}

// The first argument of Listen and Publish is a session id, and a notice skips the queues whose id
// matches its writer's. The id that Listen returns is a different one, used for Unlisten.
TEST(NoticeHub, EveryListenerButTheWritersSessionsGetsTheNoticeAndIsWoken) {
  NoticeHub hub;
  int wakes = 0;
  auto writerOwn = std::make_shared<NoticeQueue>(10, [&] { ++wakes; });
  auto other = std::make_shared<NoticeQueue>(10, [&] { ++wakes; });
  auto third = std::make_shared<NoticeQueue>(10, [&] { ++wakes; });
  hub.Listen(1, writerOwn);
  const auto otherId = hub.Listen(2, other);
  hub.Listen(3, third);
  hub.Publish(1, Named("a"));
  // The hub hands notices out on its own thread, so sizes and wakes are compared only after Flush.
  hub.Flush();
  EXPECT_EQ(writerOwn->Size(), 0u);
  EXPECT_EQ(other->Size(), 1u);
  EXPECT_EQ(third->Size(), 1u);
  EXPECT_EQ(wakes, 2);
  hub.Unlisten(otherId);
  hub.Publish(3, Named("b"));
  hub.Flush();
  // Unlisten stops new notices but leaves the queue's content: a is still there, b never arrives.
  EXPECT_EQ(Drain(*other), std::vector<std::string>{"a"});
  EXPECT_EQ(Drain(*writerOwn), std::vector<std::string>{"b"});
  EXPECT_EQ(hub.ListenerCount(), 2u);
}

// Holding the first wake open until b and c are published forces them into one round, without
// relying on timing. A round of one lets the next go at once; a round of two makes the next wait
// for the spacing, here 30 seconds.
TEST(NoticeHub, AfterARoundOfSeveralNoticesTheNextGathersForTheSpacing) {
  using namespace std::chrono_literals;
  std::atomic<bool> woken{false}, released{false};
  // The queue is made outside the hub's block so that it can still be drained after the hub has
  // ended.
  auto queue = std::make_shared<NoticeQueue>(10, [&] {
    woken = true;
    while (!released) std::this_thread::sleep_for(1ms);
  });
  {
    NoticeHub hub(30s);
    hub.Listen(2, queue);
    hub.Publish(1, Named("a"));  // a lone notice: its round is at once
    while (!woken) std::this_thread::sleep_for(1ms);
    // The hub's thread is in the first round's wake: these two wait, and
    // make one round.
    hub.Publish(1, Named("b"));
    hub.Publish(1, Named("c"));
    released = true;
    const auto start = std::chrono::steady_clock::now();
    hub.Flush();
    // 15 seconds is half the spacing: a round wrongly held back would take about 30, while a slow
    // machine still passes.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 15s) << "a round after a lone one waited";
    EXPECT_EQ(queue->Size(), 3u);
    // No Flush follows this one, as the test wants to see it held back; the hub's destructor
    // delivers it.
    hub.Publish(1, Named("d"));
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(queue->Size(), 3u) << "went out before the spacing after a round of two";
  }  // a hub that ends hands out what it gathered
  EXPECT_EQ(Drain(*queue), (std::vector<std::string>{"a", "b", "c", "d"}));
}

class EngineNoticesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(SqliteStore::Open(m_dir.File("db"), SqliteStore::Mode::kCreate, &m_store).ok());
    std::string hash;
    HashPassword("pw", &hash);
    // All three accounts share one hash, so the slow hashing is done once; only reader is
    // read-only.
    for (const char* user : {"alice", "bob", "reader"})
      ASSERT_TRUE(m_store->PutAccount({user, hash, std::string(user) == "reader"}).ok());
    EngineOptions options;
    options.log = false;
    m_engine = std::make_unique<Engine>(*m_store, test::FixtureSchema(), m_clock, options);
  }
  std::shared_ptr<Session> Login(const std::string& user) {
    std::shared_ptr<Session> s;
    // EXPECT rather than ASSERT, because ASSERT returns without a value and so compiles only in
    // void functions.
    EXPECT_TRUE(m_engine->Login(user, "pw", "ws-" + user, &s).ok());
    return s;
  }
  std::shared_ptr<NoticeQueue> Listen(const Session& s) {
    // The bound is far above the 320 notices of the largest test, so no resync can replace the
    // notices being counted.
    auto queue = std::make_shared<NoticeQueue>(100000, [] {});
    m_engine->Notices().Listen(s.id, queue);
    return queue;
  }
  // An expected version of 0 writes whatever the current version is; any other must match it, or
  // the write is refused with VORN_E_CHANGED.
  Status Write(const Session& s, const std::string& name, bool create, uint64_t expected = 0) {
    varnik::v1::ObjectBody body;
    *body.add_fields() = test::Field("comment", test::Str(name));
    StoredObject stored;
    return m_engine->Update(s, {"hosts", name, "host", 0, {}, {}, body.SerializeAsString()}, create,
                            expected, &stored);
  }

  // Members are destroyed in reverse order: the engine before the store and clock it was given,
  // the store before the folder with its file.
  test::TempDir m_dir;
  ManualClock m_clock{1'700'000'000};
  std::unique_ptr<SqliteStore> m_store;
  std::unique_ptr<Engine> m_engine;
};

// Three writes commit: alice's create and update, then bob's delete. Alice therefore hears one
// notice, bob two and reader three, and the four refused calls between them add none.
TEST_F(EngineNoticesTest, CommittedWritesAreToldToOthersWithTheirModificationData) {
  auto alice = Login("alice"), bob = Login("bob"), reader = Login("reader");
  auto aliceHears = Listen(*alice), bobHears = Listen(*bob), readerHears = Listen(*reader);
  ASSERT_TRUE(Write(*alice, "h1", true).ok());
  m_clock.Advance(5);
  ASSERT_TRUE(Write(*alice, "h1", false).ok());
  EXPECT_EQ(Write(*alice, "h1", true).code(), VORN_E_OBJECT_EXISTS);  // refused: no notice
  EXPECT_EQ(Write(*bob, "h1", false, 1).code(), VORN_E_CHANGED);
  EXPECT_EQ(Write(*reader, "h2", true).code(), VORN_E_READ_ONLY);
  ASSERT_TRUE(m_engine->Delete(*bob, "hosts", "h1").ok());
  EXPECT_EQ(m_engine->Delete(*bob, "hosts", "h1").code(), VORN_E_NO_OBJECT);
  m_engine->Notices().Flush();

  EXPECT_EQ(aliceHears->Size(), 1u);  // only bob's delete
  SharedNotice n;
  ASSERT_TRUE(bobHears->Pop(&n));
  EXPECT_EQ(n->kind, Kind::kCreated);
  EXPECT_EQ(n->className, "host");
  EXPECT_EQ(n->modifier, "alice");
  EXPECT_EQ(n->modifierHost, "ws-alice");
  EXPECT_EQ(n->modifiedTime, 1'700'000'000);
  // Kept because the test relies only on versions rising, not on their exact numbers.
  const uint64_t created = n->version;
  ASSERT_TRUE(bobHears->Pop(&n));
  EXPECT_EQ(n->kind, Kind::kUpdated);
  EXPECT_EQ(n->modifiedTime, 1'700'000'005);
  EXPECT_GT(n->version, created);
  EXPECT_FALSE(bobHears->Pop(&n));  // bob does not hear his own delete

  std::vector<SharedNotice> heard;
  while (readerHears->Pop(&n)) heard.push_back(n);
  ASSERT_EQ(heard.size(), 3u);  // a read-only session hears everything
  EXPECT_EQ(heard[2]->kind, Kind::kDeleted);
  EXPECT_EQ(heard[2]->className, "host");  // the class it had
  EXPECT_EQ(heard[2]->modifier, "bob");
  // A delete leaves no stored version to report, so its notice carries 0.
  EXPECT_EQ(heard[2]->version, 0u);
}

// Each thread has its own session and its own object, so no write is refused, and the threads
// compete only for the order of their commits. Bob writes nothing and so hears them all.
TEST_F(EngineNoticesTest, ConcurrentWritersAreHeardInCommitOrder) {
  auto listener = Login("bob");
  auto queue = Listen(*listener);
  constexpr int kThreads = 8, kWrites = 40;
  std::vector<std::thread> writers;
  for (int t = 0; t < kThreads; ++t) {
    writers.emplace_back([&, t] {
      auto alice = Login("alice");
      for (int i = 0; i < kWrites; ++i)
        EXPECT_TRUE(Write(*alice, "w" + std::to_string(t), i == 0).ok());
    });
  }
  for (auto& w : writers) w.join();
  m_engine->Notices().Flush();
  // Versions follow commit order, so they rise through the notices.
  SharedNotice n;
  // Starting at 0 also requires the first version to be above 0.
  uint64_t last = 0;
  int count = 0;
  while (queue->Pop(&n)) {
    EXPECT_GT(n->version, last);
    last = n->version;
    ++count;
  }
  // 8 threads times 40 writes make 320; rising versions alone would not reveal a lost notice.
  EXPECT_EQ(count, kThreads * kWrites);
}

}  // namespace
}  // namespace varnik::server
