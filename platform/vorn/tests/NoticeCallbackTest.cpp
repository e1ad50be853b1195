// The change notices of other sessions reach the callback set on the
// connection's database: on the connection's own thread, in commit order,
// never for the session's own writes, and not to a callback replaced since.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "ServerFixture.h"

namespace varnik::vorn::testing {
namespace {

using namespace std::chrono_literals;

struct Heard {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::string> texts;  // "kind table/name class modifier"
  std::vector<uint64_t> versions;
  std::thread::id thread;

  static void Record(const tagVORN_CHANGE_NOTICE* n, void* context) {
    auto* self = static_cast<Heard*>(context);
    std::lock_guard lock(self->mutex);
    self->thread = std::this_thread::get_id();
    self->texts.push_back(std::to_string(n->kind) + " " + n->table + "/" + n->name + " " +
                          n->className + " " + n->modifier);
    self->versions.push_back(n->version);
    self->changed.notify_all();
  }
  // Waits (at most 10 s) until count notices have come.
  bool WaitFor(size_t count) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, 10s, [&] { return texts.size() >= count; });
  }
};

// Sets the database's callback, and clears it when it goes (before the
// context it was given: declare it after that), so that a notice arriving
// late never reaches a context that is gone. Clearing waits for a call
// under way.
class CallbackSet {
 public:
  CallbackSet(HVORNDB db, VORN_NOTICE_CALLBACK callback, void* context) : m_db(db) {
    EXPECT_EQ(VORNDbSetNoticeCallback(db, callback, context), VORN_S_OK);
  }
  ~CallbackSet() { VORNDbSetNoticeCallback(m_db, nullptr, nullptr); }
  CallbackSet(const CallbackSet&) = delete;
  CallbackSet& operator=(const CallbackSet&) = delete;

 private:
  HVORNDB m_db;
};

class NoticeCallback : public ServerTest {
 protected:
  // Creates (or writes) the host through the session's database.
  void Write(HVORNDB db, const char* name, bool create) {
    HVORNOBJ obj = nullptr;
    if (create) {
      ASSERT_EQ(VORNDbSyncCreateObj(db, "host", &obj), VORN_S_OK);
      ASSERT_EQ(VORNObjSetName(obj, name), VORN_S_OK);
    } else {
      obj = Get(db, "hosts", name);
      ASSERT_NE(obj, nullptr);
    }
    EXPECT_EQ(VORNObjSyncUpdate(obj), VORN_S_OK);
    VORNHandleRelease(obj);
  }
};

TEST_P(NoticeCallback, OtherSessionsChangesArriveInOrderOnTheConnectionsThread) {
  Heard heard;
  CallbackSet set(Db(), &Heard::Record, &heard);
  VORNSTATUS st = VORN_E_FAIL;
  auto other = ExtraSession::Open(Address(), "admin", "secret", &st);
  ASSERT_NE(other, nullptr);

  Write(other->Db(), "n-1", true);
  Write(Db(), "web-02", false);  // our own: not heard
  Write(other->Db(), "n-1", false);
  HVORNOBJ gone = Get(other->Db(), "hosts", "n-1");
  ASSERT_EQ(VORNObjSyncDelete(gone), VORN_S_OK);
  VORNHandleRelease(gone);
  Write(other->Db(), "n-2", true);

  ASSERT_TRUE(heard.WaitFor(4));
  std::lock_guard lock(heard.mutex);
  EXPECT_EQ(heard.texts,
            (std::vector<std::string>{"1 hosts/n-1 host admin", "2 hosts/n-1 host admin",
                                      "3 hosts/n-1 host admin", "1 hosts/n-2 host admin"}));
  EXPECT_LT(heard.versions[0], heard.versions[1]);
  EXPECT_EQ(heard.versions[2], 0u);
  EXPECT_NE(heard.thread, std::this_thread::get_id());
}

TEST_P(NoticeCallback, AReplacedCallbackIsNotCalledAgain) {
  Heard heard, later;
  CallbackSet set(Db(), &Heard::Record, &heard);
  VORNSTATUS st = VORN_E_FAIL;
  auto other = ExtraSession::Open(Address(), "admin", "secret", &st);
  ASSERT_NE(other, nullptr);
  Write(other->Db(), "u-1", true);
  ASSERT_TRUE(heard.WaitFor(1));
  ASSERT_EQ(VORNDbSetNoticeCallback(Db(), &Heard::Record, &later), VORN_S_OK);
  Write(other->Db(), "u-1", false);
  ASSERT_TRUE(later.WaitFor(1));
  {
    std::lock_guard lock(later.mutex);
    EXPECT_EQ(later.texts, std::vector<std::string>{"2 hosts/u-1 host admin"});
  }
  std::lock_guard lock(heard.mutex);
  EXPECT_EQ(heard.texts.size(), 1u);
  EXPECT_EQ(VORNDbSetNoticeCallback(nullptr, nullptr, nullptr), VORN_E_INVALIDARG);
}

TEST_P(NoticeCallback, ABurstThatWaitedWhileTheCallbackWasBusyArrivesWholeAndInOrder) {
  // The first notice holds the connection's thread until the burst is
  // written, so that the server's queue takes what the transport cannot:
  // long names fill the transport's window (half a megabyte: more than
  // it grows to here) sooner.
  struct Held : Heard {
    std::mutex gate;
    bool released = false;
    std::condition_variable open;
    static void HoldFirst(const tagVORN_CHANGE_NOTICE* n, void* context) {
      auto* self = static_cast<Held*>(context);
      Record(n, context);
      std::unique_lock lock(self->gate);
      self->open.wait_for(lock, 20s, [&] { return self->released; });
    }
  } heard;
  CallbackSet set(Db(), &Held::HoldFirst, &heard);
  VORNSTATUS st = VORN_E_FAIL;
  auto other = ExtraSession::Open(Address(), "admin", "secret", &st);
  ASSERT_NE(other, nullptr);
  constexpr int kWrites = 500;
  std::vector<std::string> expected;
  for (int i = 0; i < kWrites; ++i) {
    const std::string name = std::string(1000, 'b') + std::to_string(100 + i);
    Write(other->Db(), name.c_str(), true);
    expected.push_back("1 hosts/" + name + " host admin");
  }
  {
    std::lock_guard lock(heard.gate);
    heard.released = true;
  }
  heard.open.notify_all();
  ASSERT_TRUE(heard.WaitFor(kWrites));
  std::lock_guard lock(heard.mutex);
  EXPECT_EQ(heard.texts, expected);
}

INSTANTIATE_TEST_SUITE_P(Tcp, NoticeCallback, ::testing::Values(Transport::kTcp), TransportName);

}  // namespace
}  // namespace varnik::vorn::testing
