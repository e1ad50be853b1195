// The save in one round trip (VORNObjSyncSave) against a real server over
// TCP, with a second session doing what another editor would meanwhile:
// each step's refusal, what the lock is afterwards, and racing savers.
#include <functional>
#include <thread>

#include "ServerFixture.h"

namespace varnik::vorn::testing {
namespace {

struct ObjRef {
  HVORNOBJ h = nullptr;
  ~ObjRef() { VORNHandleRelease(h); }
  operator HVORNOBJ() const { return h; }
};

class Save : public ServerTest {
 protected:
  void SetUp() override {
    ServerTest::SetUp();
    VORNSTATUS st = VORN_E_FAIL;
    m_other = ExtraSession::Open(Address(), "admin", "secret", &st);
    ASSERT_EQ(st, VORN_S_OK);
  }
  void TearDown() override {
    m_other.reset();
    ServerTest::TearDown();
  }
  void SetCount(HVORNOBJ obj, int32_t n) {
    tagVORN_FIELD_VALUE v{VORN_VT_NUMBER, 0, {.n = n}};
    ASSERT_EQ(VORNObjSetFieldValue(obj, Field(obj, "count"), &v), VORN_S_OK);
  }
  int32_t StoredCount(const char* name) {
    ObjRef obj;
    obj.h = Get(m_other->Db(), "hosts", name);
    tagVORN_FIELD_VALUE v{};
    VORNObjGetFieldValue(obj, Field(obj, "count"), &v);
    const int32_t n = v.u.n;
    VORNReleaseFieldValue(&v);
    return n;
  }
  static uint64_t VersionOf(HVORNOBJ obj) {
    uint64_t version = 0;
    VORNObjGetVersion(obj, &version);
    return version;
  }

  std::unique_ptr<ExtraSession> m_other;
};

// Refusals in the order the steps are taken, and the step each names; the
// object keeps its stored value (5) every time.
TEST_P(Save, EachRefusalNamesItsStepAndWritesNothing) {
  struct Case {
    const char* what;
    std::function<void(HVORNOBJ theirs)> meanwhile;  // on the other session's copy
    bool danglingPeer;                               // my copy refers to no object
    VORNSTATUS status;
    tagVORN_SAVE_STEP step;
    const char* textHas;
  };
  const Case cases[] = {
      {"locked by the other session",
       [](HVORNOBJ theirs) { ASSERT_EQ(VORNObjSyncAcquireLock(theirs), VORN_S_OK); }, false,
       VORN_E_LOCKED, VORN_SAVE_LOCK, "locked by administrator 'admin'"},
      // Locked and changed: the lock is the step that answers, as it is taken first.
      {"locked and changed",
       [this](HVORNOBJ theirs) {
         SetCount(theirs, 5);
         ASSERT_EQ(VORNObjSyncUpdate(theirs), VORN_S_OK);
         ASSERT_EQ(VORNObjSyncAcquireLock(theirs), VORN_S_OK);
       },
       true, VORN_E_LOCKED, VORN_SAVE_LOCK, "is locked"},
      {"changed since read",
       [this](HVORNOBJ theirs) {
         SetCount(theirs, 5);
         ASSERT_EQ(VORNObjSyncUpdate(theirs), VORN_S_OK);
       },
       true, VORN_E_CHANGED, VORN_SAVE_READ, "changed since it was read"},
      {"gone since read", [](HVORNOBJ theirs) { ASSERT_EQ(VORNObjSyncDelete(theirs), VORN_S_OK); },
       true, VORN_E_NO_OBJECT, VORN_SAVE_READ, "No object 'victim'"},
      // The same code as the object gone, from the write's own check.
      {"reference to no object", [](HVORNOBJ) {}, true, VORN_E_NO_OBJECT, VORN_SAVE_WRITE,
       "nobody"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    {  // a fresh object for each case, count 5
      ObjRef made;
      ASSERT_EQ(VORNDbSyncCreateObj(m_other->Db(), "host", &made.h), VORN_S_OK);
      ASSERT_EQ(VORNObjSetName(made, "victim"), VORN_S_OK);
      SetCount(made, 5);
      ASSERT_EQ(VORNObjSyncSave(made, 0, nullptr), VORN_S_OK) << ExtendedText(m_other->Db());
    }
    ObjRef mine, theirs;
    mine.h = Get(Db(), "hosts", "victim");
    theirs.h = Get(m_other->Db(), "hosts", "victim");
    const uint64_t read = VersionOf(mine);
    SetCount(mine, 99);
    if (c.danglingPeer) {
      HVORNREF nowhere = nullptr;
      ASSERT_EQ(VORNRefCreate("hosts", "nobody", &nowhere), VORN_S_OK);
      tagVORN_FIELD_VALUE peer{VORN_VT_REFERENCE, 0, {.ref = nowhere}};
      ASSERT_EQ(VORNObjSetFieldValue(mine, Field(mine, "peer"), &peer), VORN_S_OK);
      VORNHandleRelease(nowhere);
    }
    c.meanwhile(theirs);

    tagVORN_SAVE_STEP step = VORN_SAVE_NONE;
    EXPECT_EQ(VORNObjSyncSave(mine, read, &step), c.status);
    EXPECT_EQ(step, c.step);
    const std::string text = ExtendedText(Db());
    EXPECT_NE(text.find(c.textHas), std::string::npos) << text;
    EXPECT_EQ(VersionOf(mine), read);  // the copy took nothing from a refused save

    VORNSTATUS st = VORN_S_OK;
    ObjRef after;
    after.h = Get(m_other->Db(), "hosts", "victim", &st);
    if (c.status != VORN_E_NO_OBJECT || c.step != VORN_SAVE_READ) {
      EXPECT_EQ(StoredCount("victim"), 5);
      VORNObjReleaseLock(theirs);  // a lock it held, or VORN_E_NOT_LOCKED
      ASSERT_EQ(VORNObjSyncDelete(theirs), VORN_S_OK) << ExtendedText(m_other->Db());
    } else {
      EXPECT_EQ(st, VORN_E_NO_OBJECT);
    }
  }
}

TEST_P(Save, AWrittenSaveLeavesTheLockAsItFoundIt) {
  ObjRef mine, theirs;
  mine.h = Get(Db(), "hosts", "web-01");
  theirs.h = Get(m_other->Db(), "hosts", "web-01");
  const uint64_t read = VersionOf(mine);
  SetCount(mine, 41);
  tagVORN_SAVE_STEP step = VORN_SAVE_LOCK;
  ASSERT_EQ(VORNObjSyncSave(mine, read, &step), VORN_S_OK) << ExtendedText(Db());
  EXPECT_EQ(step, VORN_SAVE_NONE);
  EXPECT_GT(VersionOf(mine), read);
  EXPECT_EQ(StoredCount("web-01"), 41);
  // The lock it took is free again.
  ASSERT_EQ(VORNObjSyncAcquireLock(theirs), VORN_S_OK) << ExtendedText(m_other->Db());
  ASSERT_EQ(VORNObjReleaseLock(theirs), VORN_S_OK);

  // A lock the session held before stays held; the save's version is the next read.
  ASSERT_EQ(VORNObjSyncAcquireLock(mine), VORN_S_OK);
  SetCount(mine, 42);
  ASSERT_EQ(VORNObjSyncSave(mine, VersionOf(mine), nullptr), VORN_S_OK) << ExtendedText(Db());
  EXPECT_EQ(StoredCount("web-01"), 42);
  EXPECT_EQ(VORNObjSyncAcquireLock(theirs), VORN_E_LOCKED);
  EXPECT_EQ(VORNObjReleaseLock(mine), VORN_S_OK);
}

TEST_P(Save, ANewObjectIsCreatedOnceAndTheSecondIsTheWritesRefusal) {
  ObjRef first, second;
  ASSERT_EQ(VORNDbSyncCreateObj(Db(), "host", &first.h), VORN_S_OK);
  ASSERT_EQ(VORNDbSyncCreateObj(m_other->Db(), "host", &second.h), VORN_S_OK);
  ASSERT_EQ(VORNObjSetName(first, "fresh"), VORN_S_OK);
  ASSERT_EQ(VORNObjSetName(second, "fresh"), VORN_S_OK);
  ASSERT_EQ(VORNObjSyncSave(first, 0, nullptr), VORN_S_OK) << ExtendedText(Db());
  EXPECT_GT(VersionOf(first), 0u);
  tagVORN_SAVE_STEP step = VORN_SAVE_NONE;
  EXPECT_EQ(VORNObjSyncSave(second, 0, &step), VORN_E_OBJECT_EXISTS);
  EXPECT_EQ(step, VORN_SAVE_WRITE);
}

// Savers that read the same version: exactly one writes; each other is
// refused by the lock or by the version, never both written.
TEST_P(Save, OfRacingSaversOfOneVersionExactlyOneWrites) {
  constexpr int kSavers = 6;
  std::vector<std::unique_ptr<ExtraSession>> sessions;
  std::vector<HVORNOBJ> copies;
  for (int i = 0; i < kSavers; ++i) {
    VORNSTATUS st = VORN_E_FAIL;
    sessions.push_back(ExtraSession::Open(Address(), "admin", "secret", &st));
    ASSERT_EQ(st, VORN_S_OK);
    copies.push_back(Get(sessions.back()->Db(), "hosts", "web-02"));
    ASSERT_TRUE(copies.back());
    SetCount(copies.back(), 100 + i);
  }
  const uint64_t read = VersionOf(copies[0]);
  std::vector<VORNSTATUS> results(kSavers, VORN_E_FAIL);
  std::vector<std::thread> threads;
  for (int i = 0; i < kSavers; ++i)
    threads.emplace_back([&, i] { results[i] = VORNObjSyncSave(copies[i], read, nullptr); });
  for (auto& t : threads) t.join();
  int written = 0, winner = -1;
  for (int i = 0; i < kSavers; ++i) {
    if (results[i] == VORN_S_OK) {
      ++written;
      winner = i;
    } else {
      EXPECT_TRUE(results[i] == VORN_E_LOCKED || results[i] == VORN_E_CHANGED) << results[i];
    }
  }
  EXPECT_EQ(written, 1);
  if (winner >= 0) {
    EXPECT_EQ(StoredCount("web-02"), 100 + winner);
  }
  for (HVORNOBJ copy : copies) VORNHandleRelease(copy);
}

INSTANTIATE_TEST_SUITE_P(Tcp, Save, ::testing::Values(Transport::kTcp), TransportName);

}  // namespace
}  // namespace varnik::vorn::testing
