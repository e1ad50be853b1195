// The server's rules, on the engine directly with an injected clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <thread>

#include "Fixture.h"
#include "core/Engine.h"
#include "core/Passwords.h"
#include "core/SqliteStore.h"
#include "core/Validator.h"

namespace varnik::server {
namespace {

using test::Field;
using test::Str;

// The hash is made by the static's initializer on the first call, so each later Reopen stores the
// same string for its three accounts. That is why every account here logs in with "pw".
const std::string& PasswordHash() {  // one hash for every account: hashing is slow
  static const std::string hash = [] {
    std::string h;
    HashPassword("pw", &h);
    return h;
  }();
  return hash;
}

class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override { Reopen({}); }

  // Starts a test over with an empty store and a new engine, so sessions and locks from before the
  // call are gone and a test must log in again. The engine goes before the store it was given, and
  // the store before its folder is replaced, so nothing is left using what is removed.
  void Reopen(EngineOptions options) {
    options.log = false;
    // Overrides whatever the caller passed. The idle test counts on this limit when it advances
    // the clock by 59 seconds and then by 1.
    options.idleTimeoutSeconds = 60;
    m_engine.reset();
    m_store.reset();
    m_dir = std::make_unique<test::TempDir>();
    ASSERT_TRUE(SqliteStore::Open(m_dir->File("db"), SqliteStore::Mode::kCreate, &m_store).ok());
    // The last value marks the account read-only. It is true for "reader" alone, which the login
    // and read-only tests use.
    ASSERT_TRUE(m_store->PutAccount({"alice", PasswordHash(), false}).ok());
    ASSERT_TRUE(m_store->PutAccount({"bob", PasswordHash(), false}).ok());
    ASSERT_TRUE(m_store->PutAccount({"reader", PasswordHash(), true}).ok());
    m_engine = std::make_unique<Engine>(*m_store, test::FixtureSchema(), m_clock, options);
  }

  // Logs in with the shared password and a host made of the prefix and the user, so "alice" comes
  // from "ws-alice". Tests look for that text in modifierHost and in lock messages. A second
  // prefix gives one user two sessions that can be told apart.
  std::shared_ptr<Session> Login(const std::string& user, const std::string& host = "ws-") {
    std::shared_ptr<Session> s;
    Status st = m_engine->Login(user, "pw", host + user, &s);
    EXPECT_TRUE(st.ok()) << st.message();
    return s;
  }

  // Builds a valid object for the hosts table whose only field is the comment. Comment() reads
  // field 0 back, so the comment has to stay first. Time, modifier and version are left blank,
  // because the server sets them.
  static StoredObject Host(const std::string& name, const std::string& comment) {
    varnik::v1::ObjectBody body;
    *body.add_fields() = Field("comment", Str(comment));
    return StoredObject{"hosts", name, "host", 0, {}, {}, body.SerializeAsString()};
  }

  // Passes 0 as the expected version, which means no version check: the write goes through
  // whatever was written in between. With create false the object must exist, with create true it
  // must not.
  Status Write(const Session& s, const std::string& name, const std::string& comment,
               bool create = false, StoredObject* out = nullptr) {
    StoredObject stored;
    // Update needs somewhere to put the stored object, so a local stands in when the caller does
    // not want it.
    return m_engine->Update(s, Host(name, comment), create, 0, out ? out : &stored);
  }

  // The comment stored for name, or "" when the object does not exist.
  std::string Comment(const std::string& name) {
    StoredObject o;
    bool found = false;
    // Asks the store and not the engine, so the answer needs no session and shows what was really
    // kept after a refused write.
    EXPECT_TRUE(m_store->Get("hosts", name, &o, &found).ok());
    varnik::v1::ObjectBody body;
    return found && body.ParseFromString(o.body) ? body.fields(0).value().str() : "";
  }

  // Declared before the engine so that it outlives it: members are destroyed in reverse order,
  // engine first, then store, folder and clock. The engine reads this very clock, so Advance takes
  // effect at once.
  ManualClock m_clock{1'700'000'000};
  // Only a place for the store calls that insist on reporting whether a row was found; its value
  // is not checked.
  bool m_found = false;
  std::unique_ptr<test::TempDir> m_dir;
  std::unique_ptr<SqliteStore> m_store;
  std::unique_ptr<Engine> m_engine;
};

// A wrong password and an unknown account give the same code, and neither leaves a session behind.
// A good login yields a token that Authenticate turns back into the same Session object until
// Logout.
TEST_F(EngineTest, LoginChecksPasswordAndReportsRestriction) {
  std::shared_ptr<Session> s;
  EXPECT_EQ(m_engine->Login("alice", "wrong", "h", &s).code(), VORN_E_ACCESS_DENIED);
  EXPECT_EQ(m_engine->Login("nobody", "pw", "h", &s).code(), VORN_E_ACCESS_DENIED);
  EXPECT_EQ(m_engine->SessionCount(), 0u);
  auto alice = Login("alice");
  EXPECT_FALSE(alice->readOnly || alice->restricted);
  auto reader = Login("reader");
  // Both flags are set here because the account itself is read-only. A server run read-only sets
  // restricted alone, as ReadOnlySessionsWriteNothing shows.
  EXPECT_TRUE(reader->readOnly && reader->restricted);
  EXPECT_EQ(reader->restrictionCode, wire::kRestrictionQueryOnly);
  EXPECT_NE(alice->token, reader->token);
  EXPECT_EQ(alice->token.size(), 64u);

  std::shared_ptr<Session> found;
  EXPECT_TRUE(m_engine->Authenticate(alice->token, &found).ok());
  EXPECT_EQ(found, alice);
  m_engine->Logout(*alice);
  EXPECT_EQ(m_engine->Authenticate(alice->token, &found).code(), VORN_E_SESSION);
  EXPECT_EQ(m_engine->Authenticate("", &found).code(), VORN_E_SESSION);
}

TEST_F(EngineTest, ModificationDataComeFromServerWithTheClocksTimeAndANewVersion) {
  auto alice = Login("alice");
  // Every piece of modification data is filled with a false value, so each check below fails if
  // the engine keeps what the client sent.
  StoredObject forged = Host("h1", "a");
  forged.modifiedTime = 5;
  forged.modifier = "mallory";
  forged.modifierHost = "elsewhere";
  forged.version = 1000;
  StoredObject first, second, third;
  ASSERT_TRUE(m_engine->Update(*alice, forged, true, 0, &first).ok());
  EXPECT_EQ(first.modifiedTime, 1'700'000'000);
  EXPECT_EQ(first.modifier, "alice");
  EXPECT_EQ(first.modifierHost, "ws-alice");
  EXPECT_GT(first.version, 0u);
  // The forged version was 1000. A new store is still handing out small numbers, so staying below
  // 1000 shows that the number was not taken from the client or counted on from it.
  EXPECT_LT(first.version, 1000u);
  // Same second: the same time, and still a new version.
  ASSERT_TRUE(Write(*alice, "h1", "b", false, &second).ok());
  EXPECT_EQ(second.modifiedTime, first.modifiedTime);
  EXPECT_GT(second.version, first.version);
  // The time is the clock's, even when the clock went back.
  m_clock.Advance(-100);
  // The clock now reads 1'699'999'900, earlier than the second write. The time may fall, so only
  // the version tells which write is newer.
  ASSERT_TRUE(Write(*alice, "h1", "c", false, &third).ok());
  EXPECT_EQ(third.modifiedTime, m_clock.Now());
  EXPECT_GT(third.version, second.version);
  StoredObject read;
  ASSERT_TRUE(m_engine->GetObject(*alice, "hosts", "h1", &read).ok());
  EXPECT_EQ(read.modifiedTime, third.modifiedTime);
  EXPECT_EQ(read.version, third.version);
  // Deleted and created again: a version never given before, in this store
  // and after it is opened again.
  StoredObject other, again;
  // Creating h2 gives it the highest version so far, and then both objects are deleted. With no
  // row left to look at, the next version can only be higher if the store remembers what it has
  // handed out.
  ASSERT_TRUE(Write(*alice, "h2", "x", true, &other).ok());
  ASSERT_TRUE(m_engine->Delete(*alice, "hosts", "h2").ok());
  ASSERT_TRUE(m_engine->Delete(*alice, "hosts", "h1").ok());
  ASSERT_TRUE(Write(*alice, "h1", "d", true, &again).ok());
  EXPECT_GT(again.version, other.version);
  // The engine must go first, since it works on the store. The folder stays, so the open below
  // finds the same database file.
  m_engine.reset();
  m_store.reset();
  ASSERT_TRUE(
      SqliteStore::Open(m_dir->File("db"), SqliteStore::Mode::kOpenExisting, &m_store).ok());
  // Removes the row again, so that the reopened store cannot take the next version from an
  // existing object.
  ASSERT_TRUE(m_store->Delete("hosts", "h1", &m_found).ok());
  // Written past the engine, with no version given: the store numbers the object itself.
  ASSERT_TRUE(m_store->Put(Host("h1", "e")).ok());
  ASSERT_TRUE(m_store->Get("hosts", "h1", &read, &m_found).ok());
  EXPECT_GT(read.version, again.version);
}

TEST_F(EngineTest, ConcurrentWritersAreAllAcknowledgedWithTrueTimesAndRisingVersions) {
  // Eight threads with 50 writes each make 400 acknowledged writes, 100 for each object on
  // average, so writers of one object do meet.
  constexpr int kThreads = 8, kWrites = 50, kObjects = 4;
  auto alice = Login("alice");
  auto bob = Login("bob");
  const int64_t start = m_clock.Now();  // the clock stands still
  for (int o = 0; o < kObjects; ++o)
    ASSERT_TRUE(Write(*alice, "h" + std::to_string(o), "", true).ok());
  ASSERT_TRUE(Write(*alice, "held", "alice's", true).ok());
  // The lock is held by alice for the whole run, so bob's attempts in the threads have to fail
  // every time.
  ASSERT_TRUE(m_engine->AcquireLock(alice, "hosts", "held").ok());

  // versions[thread][object]: the versions its writes of that object got, in order.
  std::vector<std::vector<std::vector<uint64_t>>> versions(
      kThreads, std::vector<std::vector<uint64_t>>(kObjects));
  std::atomic<int> otherTimes{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      // Odd threads write as bob and even ones as alice, so each session is used by four threads
      // at once.
      const Session& session = t % 2 ? *bob : *alice;
      for (int n = 0; n < kWrites; ++n) {
        // Each thread walks through the objects from its own start: thread 3 writes h3, h0, h1, h2
        // and so on. Threads 1 and 5 follow the same path and compete for the same object.
        const int o = (t + n) % kObjects;
        StoredObject stored;
        Status s =
            Write(session, "h" + std::to_string(o), "write " + std::to_string(n), false, &stored);
        EXPECT_TRUE(s.ok()) << s.message();
        // Needs no mutex: the outer vectors got their full size before the threads started, and
        // each thread appends only under its own index.
        versions[t][o].push_back(stored.version);
        if (stored.modifiedTime != start) ++otherTimes;
        // True for n = 0, 10, 20, 30 and 40, so 40 refused writes are mixed in with the good ones.
        // They go out as bob even from alice's threads, because alice holds the lock.
        if (n % 10 == 0) {
          EXPECT_EQ(Write(*bob, "held", "bob's").code(), VORN_E_LOCKED);
        }
      }
    });
  }
  for (auto& t : threads) t.join();

  // Many writes in one second all carry that second, not times pushed ahead.
  EXPECT_EQ(otherTimes.load(), 0);
  std::vector<uint64_t> every;
  for (int o = 0; o < kObjects; ++o) {
    std::vector<uint64_t> all;
    for (int t = 0; t < kThreads; ++t) {
      const auto& mine = versions[t][o];
      // Strictly rising: no neighbour pair where the later is not above.
      EXPECT_EQ(std::adjacent_find(mine.begin(), mine.end(), std::greater_equal<uint64_t>()),
                mine.end())
          << "thread " << t << " object " << o;
      all.insert(all.end(), mine.begin(), mine.end());
    }
    StoredObject read;
    ASSERT_TRUE(m_engine->GetObject(*alice, "hosts", "h" + std::to_string(o), &read).ok());
    // The object left in the store is the one with the highest version acknowledged, so no older
    // write landed on top of a newer one.
    EXPECT_EQ(read.version, *std::max_element(all.begin(), all.end()));
    EXPECT_EQ(read.modifiedTime, start);
    every.insert(every.end(), all.begin(), all.end());
  }
  // No two writes got the same version, whatever the object; none was lost.
  std::sort(every.begin(), every.end());
  // After sorting, equal versions would be neighbours, so finding no equal pair proves that all
  // 400 differ, across objects as well as within one.
  EXPECT_EQ(std::adjacent_find(every.begin(), every.end()), every.end());
  EXPECT_EQ(every.size(), size_t(kThreads * kWrites));
  EXPECT_EQ(Comment("held"), "alice's");
}

TEST_F(EngineTest, AnExpectedVersionRefusesAWriteOfAnObjectChangedSinceAndOnlyOneWriterWins) {
  auto alice = Login("alice");
  auto bob = Login("bob");
  StoredObject read, mine, stored;
  // Keeps the version alice saw. Bob's write in the next line makes it out of date without any
  // lock being involved.
  ASSERT_TRUE(Write(*alice, "h1", "a", true, &read).ok());
  ASSERT_TRUE(Write(*bob, "h1", "bob's", false).ok());  // no lock taken, no version given
  // The fourth argument is the version the caller believes is current. It no longer matches, so
  // nothing is written, and Delete follows the same rule.
  Status stale = m_engine->Update(*alice, Host("h1", "alice's"), false, read.version, &stored);
  EXPECT_EQ(stale.code(), VORN_E_CHANGED);
  EXPECT_EQ(m_engine->Delete(*alice, "hosts", "h1", read.version).code(), VORN_E_CHANGED);
  EXPECT_EQ(Comment("h1"), "bob's");
  ASSERT_TRUE(m_engine->GetObject(*alice, "hosts", "h1", &read).ok());
  // Reading again gives the current version and the same write now passes. The new version lands
  // in mine, for the checks on a deleted and recreated object.
  ASSERT_TRUE(m_engine->Update(*alice, Host("h1", "alice's"), false, read.version, &mine).ok());
  EXPECT_EQ(Comment("h1"), "alice's");
  // Gone meanwhile: no object to update; created again: another version.
  ASSERT_TRUE(m_engine->Delete(*bob, "hosts", "h1", mine.version).ok());
  // A missing object is reported as missing, not as changed, even though a version was given.
  EXPECT_EQ(m_engine->Update(*alice, Host("h1", "x"), false, mine.version, &stored).code(),
            VORN_E_NO_OBJECT);
  ASSERT_TRUE(Write(*bob, "h1", "bob's again", true).ok());
  EXPECT_EQ(m_engine->Update(*alice, Host("h1", "x"), false, mine.version, &stored).code(),
            VORN_E_CHANGED);

  // Writers that all read the same version, committed together by the
  // write queue: exactly one of them writes.
  constexpr int kWriters = 8;
  // Reuses read for the new object. The threads below only read its version, so all eight expect
  // the same one.
  ASSERT_TRUE(Write(*alice, "h2", "start", true, &read).ok());
  std::atomic<int> written{0}, refused{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kWriters; ++t) {
    threads.emplace_back([&, t] {
      StoredObject out;
      Status s = m_engine->Update(t % 2 ? *bob : *alice, Host("h2", "w" + std::to_string(t)), false,
                                  read.version, &out);
      // Only these two outcomes are counted. Any other error would leave the sums short of 1 and
      // 7.
      if (s.ok()) ++written;
      if (s.code() == VORN_E_CHANGED) ++refused;
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(written.load(), 1);
  EXPECT_EQ(refused.load(), kWriters - 1);
}

// Create and update are kept strictly apart: neither falls back to the other, and a refused create
// leaves the stored object as it was. Delete reports a missing object too, and an unknown table
// has a code of its own.
TEST_F(EngineTest, CreateAndUpdateRequireAbsenceAndPresence) {
  auto alice = Login("alice");
  EXPECT_EQ(Write(*alice, "h1", "a", false).code(), VORN_E_NO_OBJECT);
  ASSERT_TRUE(Write(*alice, "h1", "a", true).ok());
  EXPECT_EQ(Write(*alice, "h1", "b", true).code(), VORN_E_OBJECT_EXISTS);
  EXPECT_EQ(Comment("h1"), "a");
  EXPECT_TRUE(m_engine->Delete(*alice, "hosts", "h1").ok());
  EXPECT_EQ(m_engine->Delete(*alice, "hosts", "h1").code(), VORN_E_NO_OBJECT);
  EXPECT_EQ(m_engine->Delete(*alice, "nowhere", "h1").code(), VORN_E_NO_TABLE);
  StoredObject o;
  EXPECT_EQ(m_engine->GetObject(*alice, "hosts", "h1", &o).code(), VORN_E_NO_OBJECT);
  EXPECT_EQ(m_engine->GetObject(*alice, "nowhere", "h1", &o).code(), VORN_E_NO_TABLE);
  // An invalid object changes nothing.
  StoredObject bad = Host("h2", "x");
  // The schema places class group in the table groups, so an object of that class in hosts is
  // invalid.
  bad.className = "group";
  EXPECT_EQ(m_engine->Update(*alice, bad, true, 0, &o).code(), VORN_E_INVALID_OBJECT);
  EXPECT_EQ(Comment("h2"), "");
}

TEST_F(EngineTest, LockBelongsToOneSessionAndIsFreedWithIt) {
  auto alice = Login("alice");
  auto bob = Login("bob");
  ASSERT_TRUE(Write(*alice, "h1", "a", true).ok());
  ASSERT_TRUE(m_engine->AcquireLock(alice, "hosts", "h1").ok());
  ASSERT_TRUE(m_engine->AcquireLock(alice, "hosts", "h1").ok());  // again: fine
  Status held = m_engine->AcquireLock(bob, "hosts", "h1");
  EXPECT_EQ(held.code(), VORN_E_LOCKED);
  // The refusal names the holder and the host given at login, so the waiting user can tell whom to
  // ask.
  EXPECT_NE(held.message().find("administrator 'alice' on host 'ws-alice'"), std::string::npos)
      << held.message();
  EXPECT_EQ(Write(*bob, "h1", "b").code(), VORN_E_LOCKED);
  EXPECT_EQ(m_engine->Delete(*bob, "hosts", "h1").code(), VORN_E_LOCKED);
  // Releasing a lock held by someone else answers "not locked", the same as releasing one nobody
  // holds, and alice keeps hers.
  EXPECT_EQ(m_engine->ReleaseLock(*bob, "hosts", "h1").code(), VORN_E_NOT_LOCKED);
  EXPECT_EQ(Comment("h1"), "a");
  EXPECT_TRUE(Write(*alice, "h1", "c").ok());  // the holder writes

  // A not-yet-existing object can be locked (a new object before its first write).
  EXPECT_TRUE(m_engine->AcquireLock(alice, "hosts", "new").ok());
  EXPECT_EQ(m_engine->AcquireLock(alice, "nowhere", "x").code(), VORN_E_NO_TABLE);

  // Ends the session without releasing anything. Bob can take both locks right after, the one on
  // the object never written included.
  m_engine->Logout(*alice);
  EXPECT_TRUE(m_engine->AcquireLock(bob, "hosts", "h1").ok());
  EXPECT_TRUE(m_engine->AcquireLock(bob, "hosts", "new").ok());
  EXPECT_TRUE(m_engine->ReleaseLock(*bob, "hosts", "h1").ok());
  EXPECT_EQ(m_engine->ReleaseLock(*bob, "hosts", "h1").code(), VORN_E_NOT_LOCKED);
}

TEST_F(EngineTest, LockNamesAreBoundedLikeObjectNamesAndLocksPerSessionByTheSetting) {
  EngineOptions options;
  // SetUp's engine has the default bound, so the engine is rebuilt with a small one before anyone
  // logs in.
  options.maxLocksPerSession = 3;
  Reopen(options);
  auto alice = Login("alice");
  auto bob = Login("bob");
  // The longest allowed name is a real lock and takes the first of alice's three places. The name
  // one byte longer is refused and takes none.
  EXPECT_TRUE(m_engine->AcquireLock(alice, "hosts", std::string(kMaxNameBytes, 'n')).ok());
  EXPECT_EQ(m_engine->AcquireLock(alice, "hosts", std::string(kMaxNameBytes + 1, 'n')).code(),
            VORN_E_TOO_LARGE);
  ASSERT_TRUE(m_engine->AcquireLock(alice, "hosts", "h1").ok());
  ASSERT_TRUE(m_engine->AcquireLock(alice, "hosts", "h2").ok());
  // The long name, h1 and h2 fill the three places, so h3 fails although nobody holds it.
  EXPECT_EQ(m_engine->AcquireLock(alice, "hosts", "h3").code(), VORN_E_TOO_LARGE);
  EXPECT_TRUE(m_engine->AcquireLock(alice, "hosts", "h2").ok());  // held already: no new lock
  EXPECT_TRUE(m_engine->AcquireLock(bob, "hosts", "h3").ok());    // the bound is per session
  // Bob holds one lock of three, so this refusal is about alice holding h1 and not about the
  // bound.
  EXPECT_EQ(m_engine->AcquireLock(bob, "hosts", "h1").code(), VORN_E_LOCKED);
  // Frees one place: h4 fills it, and h5 is again one too many.
  ASSERT_TRUE(m_engine->ReleaseLock(*alice, "hosts", "h1").ok());
  EXPECT_TRUE(m_engine->AcquireLock(alice, "hosts", "h4").ok());
  EXPECT_EQ(m_engine->AcquireLock(alice, "hosts", "h5").code(), VORN_E_TOO_LARGE);
  // Freed with the session: a new session starts from none.
  m_engine->Logout(*alice);
  auto again = Login("alice");
  for (const char* name : {"h1", "h2", "h4"})
    EXPECT_TRUE(m_engine->AcquireLock(again, "hosts", name).ok()) << name;
}

TEST_F(EngineTest, ReadOnlySessionsWriteNothing) {
  // Expects h1 to be stored with the comment "a" and h2 to be absent, and checks after the refused
  // calls that both are still so. Both cases below set this up first.
  auto expectRefused = [&](const std::shared_ptr<Session>& s) {
    EXPECT_EQ(Write(*s, "h1", "b").code(), VORN_E_READ_ONLY);
    EXPECT_EQ(Write(*s, "h2", "b", true).code(), VORN_E_READ_ONLY);
    EXPECT_EQ(m_engine->Delete(*s, "hosts", "h1").code(), VORN_E_READ_ONLY);
    EXPECT_EQ(m_engine->AcquireLock(s, "hosts", "h1").code(), VORN_E_READ_ONLY);
    EXPECT_EQ(Comment("h1"), "a");
    EXPECT_EQ(Comment("h2"), "");
    StoredObject o;
    EXPECT_TRUE(m_engine->GetObject(*s, "hosts", "h1", &o).ok());  // reading is fine
  };
  ASSERT_TRUE(Write(*Login("alice"), "h1", "a", true).ok());
  expectRefused(Login("reader"));

  // A server run read-only restricts every account.
  EngineOptions options;
  options.serverReadOnly = true;
  Reopen(options);
  // Goes straight to the store, because the rebuilt engine would refuse this write from any
  // session.
  ASSERT_TRUE(m_store->Put(Host("h1", "a")).ok());
  auto alice = Login("alice");
  // The account may write, only the server may not: restricted is set, readOnly is not, and the
  // restriction code stays 0 instead of the query-only one.
  EXPECT_TRUE(alice->restricted && !alice->readOnly);
  EXPECT_EQ(alice->restrictionCode, 0u);
  expectRefused(alice);
}

TEST_F(EngineTest, IdleSessionsExpireUnlessTheirNoticeStreamIsOpen) {
  auto idle = Login("alice");
  auto busy = Login("bob");
  // A second session for bob with its own host and token. The two are timed separately, so one can
  // expire while the other lives.
  auto watched = Login("bob", "other-");
  ASSERT_TRUE(m_engine->AcquireLock(idle, "hosts", "h1").ok());
  int ends = 0;
  const Engine::WatchId watch = m_engine->WatchSession(watched, [&](const Status&) { ++ends; });
  ASSERT_NE(watch, 0u);

  // One second short of the limit of 60, so the first pass must end nobody.
  m_clock.Advance(59);
  std::shared_ptr<Session> found;
  ASSERT_TRUE(m_engine->Authenticate(busy->token, &found).ok());  // a call restarts idle time
  m_engine->ExpireIdleSessions();
  EXPECT_EQ(m_engine->SessionCount(), 3u);
  // The idle session reaches exactly 60 seconds and ends, so the limit itself counts as expired.
  // The busy one stands at 1 second, because its Authenticate call restarted the count.
  m_clock.Advance(1);
  m_engine->ExpireIdleSessions();
  EXPECT_EQ(m_engine->Authenticate(idle->token, &found).code(), VORN_E_SESSION);
  EXPECT_TRUE(m_engine->Authenticate(busy->token, &found).ok());
  EXPECT_TRUE(m_engine->AcquireLock(busy, "hosts", "h1").ok());  // freed with the session
  // Far beyond the limit for both of bob's sessions. Only the one with an open watch survives,
  // though no call has used it since login.
  m_clock.Advance(600);
  m_engine->ExpireIdleSessions();
  EXPECT_TRUE(m_engine->Authenticate(watched->token, &found).ok());
  EXPECT_EQ(m_engine->Authenticate(busy->token, &found).code(), VORN_E_SESSION);

  // The client closing the notice stream ends the session; the stream's own
  // end is not called back.
  m_engine->EndWatch(watch, true);
  EXPECT_EQ(m_engine->Authenticate(watched->token, &found).code(), VORN_E_SESSION);
  EXPECT_EQ(ends, 0);
  // A session that has ended cannot be watched. The answer 0 means no watch was made, which is why
  // the first id was checked against 0.
  EXPECT_EQ(m_engine->WatchSession(watched, [&](const Status&) { ++ends; }), 0u);
}

TEST_F(EngineTest, ShutdownEndsSessionsAndWakesWatchers) {
  auto alice = Login("alice"), bob = Login("bob");
  std::vector<VORNSTATUS> ends;
  // Appends without a mutex and is checked right after each call: the callbacks are expected to
  // have run by the time Logout or Shutdown returns.
  auto record = [&](const Status& why) { ends.push_back(why.code()); };
  m_engine->WatchSession(bob, record);
  m_engine->Logout(*bob);
  EXPECT_EQ(ends, std::vector<VORNSTATUS>{VORN_E_SESSION});
  m_engine->WatchSession(alice, record);
  // A second watch on the same session does not replace the first. Shutdown wakes both, hence two
  // entries with the "not connected" code after the one from bob's logout.
  m_engine->WatchSession(alice, record);
  m_engine->Shutdown();
  EXPECT_EQ(ends,
            (std::vector<VORNSTATUS>{VORN_E_SESSION, VORN_E_NOT_CONNECTED, VORN_E_NOT_CONNECTED}));
  std::shared_ptr<Session> s;
  EXPECT_EQ(m_engine->Authenticate(alice->token, &s).code(), VORN_E_SESSION);
  // After Shutdown no new session can be opened. Only the failure is checked, not its code.
  EXPECT_FALSE(m_engine->Login("alice", "pw", "h", &s).ok());
}

TEST_F(EngineTest, QueryGivesMatchesInNameOrderBatchByBatch) {
  auto alice = Login("alice");
  // Created out of order on purpose, so the sorted results below cannot come from the order of
  // insertion.
  for (const char* name : {"web-02", "db-01", "web-01", "webby", "web-03"})
    ASSERT_TRUE(Write(*alice, name, std::string("c-") + name, true).ok());
  // Batches of two: a batch may end inside a page, a page inside a batch;
  // "groups" is empty, so a listing of every table ends on one.
  auto run = [&](const std::string& table, const std::string& query) {
    std::vector<std::string> names;
    std::unique_ptr<ObjectCursor> cursor;
    Status s = m_engine->StartQuery(*alice, table, query, &cursor);
    EXPECT_TRUE(s.ok()) << s.message();
    // Skips the loop when the query did not start, and stops at 100 names so that a cursor
    // repeating its results cannot run on forever.
    for (bool done = !s.ok(); !done && names.size() < 100;) {
      size_t batch = 0;
      // Asks for at most two objects and 1 MiB a batch. The byte bound is far above these small
      // objects, so the count alone ends a batch here.
      s = cursor->Next(
          2, 1 << 20, [&](StoredObject&& o) { names.push_back(o.name), ++batch; }, &done);
      EXPECT_TRUE(s.ok() && batch <= 2) << s.message();
    }
    return names;
  };
  EXPECT_EQ(run("hosts", ""),
            (std::vector<std::string>{"db-01", "web-01", "web-02", "web-03", "webby"}));
  // The pattern 'web-*' leaves out webby, which has no dash, and the comment "c-web-02" ends in
  // 02, so web-02 drops out as well.
  EXPECT_EQ(run("hosts", "name='web-*' && !(comment='*02')"),
            (std::vector<std::string>{"web-01", "web-03"}));
  // An empty table name searches every table.
  EXPECT_EQ(run("", "name='web*'"),
            (std::vector<std::string>{"web-01", "web-02", "web-03", "webby"}));
  EXPECT_EQ(run("groups", ""), std::vector<std::string>{});
  std::unique_ptr<ObjectCursor> cursor;
  EXPECT_EQ(m_engine->StartQuery(*alice, "hosts", "name='x", &cursor).code(), VORN_E_QUERY_SYNTAX);
  EXPECT_EQ(m_engine->StartQuery(*alice, "nowhere", "", &cursor).code(), VORN_E_NO_TABLE);

  // A byte bound ends a batch early: one object at a time.
  ASSERT_TRUE(m_engine->StartQuery(*alice, "hosts", "", &cursor).ok());
  int seen = 0;
  bool done = false;
  // Five objects are allowed but only one byte. The first object is given although it is larger,
  // so a small bound slows a reader down but never stops it, and done stays false with four
  // objects left.
  ASSERT_TRUE(cursor
                  ->Next(
                      5, 1, [&](StoredObject&&) { ++seen; }, &done)
                  .ok());
  EXPECT_EQ(seen, 1);
  EXPECT_FALSE(done);
}

TEST_F(EngineTest, HeaderQueriesCarryNoBodiesAndGetObjectsAnswersKeyByKey) {
  auto alice = Login("alice");
  for (const char* name : {"web-01", "web-02", "db-01"})
    ASSERT_TRUE(Write(*alice, name, std::string("c-") + name, true).ok());
  // One table read in turn, and every table read at once (a filter over
  // several tables), each with a test of a field that needs the bodies.
  for (const std::string table : {"hosts", ""}) {
    std::unique_ptr<ObjectCursor> cursor;
    // The last argument asks for headers only. The filter still needs the comment, which lives in
    // the body, so bodies are read for the test and left out of the result.
    ASSERT_TRUE(m_engine->StartQuery(*alice, table, "comment='*web*'", &cursor, true).ok());
    std::vector<std::string> names;
    bool done = false;
    while (!done && names.size() < 10) {
      ASSERT_TRUE(cursor
                      ->Next(
                          10, 1 << 20,
                          [&](StoredObject&& o) {
                            // Table headers such as class and version must still be there; only
                            // the body is empty.
                            EXPECT_TRUE(o.body.empty() && o.version > 0 && o.className == "host");
                            names.push_back(o.name);
                          },
                          &done)
                      .ok());
    }
    EXPECT_EQ(names, (std::vector<std::string>{"web-01", "web-02"})) << table;
  }

  std::vector<StoredObject> got;
  ASSERT_TRUE(m_engine
                  ->GetObjects(*alice, {{"hosts", "web-02"}, {"hosts", "gone"}, {"hosts", "db-01"}},
                               1 << 20, &got)
                  .ok());
  // The answers follow the order of the keys, not of the names, and a missing object keeps its
  // place. Its name is filled in and its version is 0, a number no stored object gets.
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].name, "web-02");
  EXPECT_FALSE(got[0].body.empty());
  EXPECT_EQ(got[1].name, "gone");
  EXPECT_EQ(got[1].version, 0u);
  EXPECT_GT(got[2].version, 0u);
  // A byte bound answers the first key only; the caller asks again.
  ASSERT_TRUE(
      m_engine->GetObjects(*alice, {{"hosts", "web-02"}, {"hosts", "db-01"}}, 1, &got).ok());
  // The vector still held three answers from the call before, so a size of 1 also shows that it is
  // replaced and not added to.
  EXPECT_EQ(got.size(), 1u);
  EXPECT_EQ(m_engine->GetObjects(*alice, {{"nowhere", "x"}}, 1 << 20, &got).code(),
            VORN_E_NO_TABLE);
  // One key above the limit. Each key names an existing object, so only their number can cause the
  // refusal.
  const std::vector<Engine::ObjectKey> tooMany(wire::kMaxKeysPerRead + 1, {"hosts", "web-01"});
  EXPECT_EQ(m_engine->GetObjects(*alice, tooMany, 1 << 20, &got).code(), VORN_E_INVALIDARG);
}

}  // namespace
}  // namespace varnik::server
