// Several sessions on one varnik-server process over TCP: locks, read-only
// accounts, dying clients, refused input, and the loss of the server.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "ServerFixture.h"
#include "varnik.grpc.pb.h"
#include "vorn_internal/Database.h"

// Runs several logged-in sessions against one server process and checks what each may do to
// objects another session holds, has changed or may not write. Db() serves the process-wide
// connection, while Second opens independent sessions beside it, so one object can be worked on
// from two sides. Refusals are checked twice: by the status returned, and by fetching the object
// again, usually "web-01", whose count starts at 5. RawWrite goes around the client library, and
// one test spawns a real client process and kills it. POSIX leaves it to the program to declare
// environ, which that spawn passes on.
extern char** environ;

namespace varnik::vorn::testing {
namespace {

namespace v1 = varnik::v1;
using namespace std::chrono_literals;

// Owns one handle and releases it at the end of the scope, also when it is still null. Fill h once
// and do not copy the struct: a second handle put in h would leak the first, and a copy would
// release the same handle twice.
struct ObjRef {
  HVORNOBJ h = nullptr;
  ~ObjRef() { VORNHandleRelease(h); }
  operator HVORNOBJ() const { return h; }
};

// Releases what the library put into the value. The overloaded & yields the inner struct, so &v
// can go straight to the C calls; a string read from it must be used while the Value lives.
struct Value {
  tagVORN_FIELD_VALUE v{};
  ~Value() { VORNReleaseFieldValue(&v); }
  tagVORN_FIELD_VALUE* operator&() { return &v; }
};

class MultiSession : public ServerTest {
 protected:
  // The status check does not end the test, so callers must test the pointer themselves.
  // Destroying the session logs it out.
  std::unique_ptr<ExtraSession> Second(const char* user = "admin", const char* pw = "secret") {
    VORNSTATUS st = VORN_E_FAIL;
    auto session = ExtraSession::Open(Address(), user, pw, &st);
    EXPECT_EQ(st, VORN_S_OK);
    return session;
  }
  // Fetches a new copy on each call, so it shows what the server has stored and not an edit
  // waiting in some local copy.
  int32_t Count(HVORNDB db, const char* name) {
    ObjRef obj;
    obj.h = Get(db, "hosts", name);
    Value v;
    VORNObjGetFieldValue(obj, Field(obj, "count"), &v);
    return v.v.u.n;
  }
  // Changes the local copy only; the server learns of it with the next update. A failed ASSERT
  // here leaves this helper, not the calling test.
  void SetCount(HVORNOBJ obj, int32_t n) {
    tagVORN_FIELD_VALUE v{VORN_VT_NUMBER, 0, {.n = n}};
    ASSERT_EQ(VORNObjSetFieldValue(obj, Field(obj, "count"), &v), VORN_S_OK);
  }
  // A raw write of one field, past the client's own type check.
  grpc::Status RawWrite(ExtraSession& s, const v1::Value& value, const char* field = "count") {
    v1::ObjectBody body;
    v1::FieldValue* fv = body.add_fields();
    fv->set_field(field);
    *fv->mutable_value() = value;
    v1::UpdateRequest request;
    request.mutable_object()->set_table("hosts");
    request.mutable_object()->set_name("web-01");
    request.mutable_object()->set_class_name("host");
    // The body travels as serialized bytes inside the request, so its fields must be complete
    // before this line.
    request.mutable_object()->set_body(body.SerializeAsString());
    grpc::ClientContext context;
    // The server tells sessions apart by this token, so the raw call acts as the session s.
    context.AddMetadata(varnik::wire::kSessionMetadataKey, s.Token());
    SetDeadline(&context, 10);
    v1::ObjectRecord reply;
    return v1::ObjectDatabase::NewStub(s.Channel())->UpdateObject(&context, request, &reply);
  }
};

TEST_P(MultiSession, TwoSessionsOneLock) {
  auto other = Second();
  ASSERT_TRUE(other);
  ObjRef mine, theirs;
  // Both sessions log in as admin, so the refusals below come from the session that holds the
  // lock, not from the account.
  mine.h = Get(Db(), "hosts", "web-01");
  theirs.h = Get(other->Db(), "hosts", "web-01");
  ASSERT_EQ(VORNObjSyncAcquireLock(mine), VORN_S_OK) << ExtendedText(Db());

  EXPECT_EQ(VORNObjSyncAcquireLock(theirs), VORN_E_LOCKED);
  std::string text = ExtendedText(other->Db());
  EXPECT_NE(text.find("admin"), std::string::npos) << text;
  // The holder's host as the server saw it: the loopback address or its name.
  EXPECT_TRUE(text.find("localhost") != std::string::npos ||
              text.find("127.0.0.1") != std::string::npos)
      << text;

  // Neither an update nor a delete gets past another session's lock.
  SetCount(theirs, 77);
  EXPECT_EQ(VORNObjSyncUpdate(theirs), VORN_E_LOCKED);
  EXPECT_EQ(VORNObjSyncDelete(theirs), VORN_E_LOCKED);
  EXPECT_EQ(Count(Db(), "web-01"), 5);
  // Releasing a lock held by another session fails and leaves that lock in place, so the holder's
  // own release below still succeeds.
  EXPECT_EQ(VORNObjReleaseLock(theirs), VORN_E_NOT_LOCKED);

  ASSERT_EQ(VORNObjReleaseLock(mine), VORN_S_OK);
  EXPECT_EQ(VORNObjSyncAcquireLock(theirs), VORN_S_OK) << ExtendedText(other->Db());
  // The copy still carries the 77 set before the refused update, so this writes it without setting
  // it again.
  EXPECT_EQ(VORNObjSyncUpdate(theirs), VORN_S_OK) << ExtendedText(other->Db());
  EXPECT_EQ(Count(Db(), "web-01"), 77);
}

TEST_P(MultiSession, AWriteExpectingTheVersionReadIsRefusedOnceAnotherSessionWrote) {
  auto other = Second();
  ASSERT_TRUE(other);
  ObjRef mine, theirs;
  mine.h = Get(Db(), "hosts", "web-01");
  theirs.h = Get(other->Db(), "hosts", "web-01");
  uint64_t read = 0, theirVersion = 0;
  ASSERT_EQ(VORNObjGetVersion(mine, &read), VORN_S_OK);
  ASSERT_EQ(VORNObjGetVersion(theirs, &theirVersion), VORN_S_OK);
  EXPECT_EQ(theirVersion, read);  // the same write, read twice

  // The other session skips the lock and writes first.
  SetCount(theirs, 91);
  ASSERT_EQ(VORNObjSyncUpdateIfVersion(theirs, theirVersion), VORN_S_OK)
      << ExtendedText(other->Db());
  // A successful update also moves the version in the copy that was written, so no new fetch is
  // needed here.
  ASSERT_EQ(VORNObjGetVersion(theirs, &theirVersion), VORN_S_OK);
  EXPECT_GT(theirVersion, read);

  SetCount(mine, 12);
  EXPECT_EQ(VORNObjSyncUpdateIfVersion(mine, read), VORN_E_CHANGED);
  EXPECT_NE(ExtendedText(Db()).find("changed"), std::string::npos) << ExtendedText(Db());
  EXPECT_EQ(VORNObjSyncDeleteIfVersion(mine, read), VORN_E_CHANGED);
  EXPECT_EQ(Count(Db(), "web-01"), 91);
  // Zero is not accepted as an expected version; it does not mean "write regardless".
  EXPECT_EQ(VORNObjSyncUpdateIfVersion(mine, 0), VORN_E_INVALIDARG);
}

TEST_P(MultiSession, ReadOnlyAccountIsRefusedEveryWrite) {
  auto* conn = CFwClientConnection::GetFwClientConnection();
  std::string message;
  // Connecting again replaces the admin login on the shared connection, so from here on Db() acts
  // for the read-only account.
  ASSERT_EQ(conn->Connect(Address(), "auditor", "look", &message), VORN_S_OK) << message;
  EXPECT_TRUE(conn->IsReadOnly());
  EXPECT_EQ(conn->GetRestrictedFlag(), 1);
  EXPECT_EQ(conn->GetRestrictionCode(), CFwClientConnection::kRestrictionQueryOnly);

  ObjRef obj;
  obj.h = Get(Db(), "hosts", "web-01");
  ASSERT_TRUE(obj.h);
  // Setting a field works even for this account, as it touches only the local copy; the refusal
  // comes with the update.
  SetCount(obj, 1);
  EXPECT_EQ(VORNObjSyncUpdate(obj), VORN_E_READ_ONLY);
  EXPECT_FALSE(ExtendedText(Db()).empty());
  EXPECT_EQ(VORNObjSyncAcquireLock(obj), VORN_E_READ_ONLY);
  tagVORN_SAVE_STEP step = VORN_SAVE_NONE;
  EXPECT_EQ(VORNObjSyncSave(obj, 0, &step), VORN_E_READ_ONLY);
  EXPECT_EQ(step, VORN_SAVE_LOCK);  // the first step: a lock it may not take
  EXPECT_EQ(VORNObjSyncDelete(obj), VORN_E_READ_ONLY);
  ObjRef made;
  VORNDbSyncCreateObj(Db(), "host", &made.h);
  VORNObjSetName(made, "sneaky");
  EXPECT_EQ(VORNObjSyncUpdate(made), VORN_E_READ_ONLY);

  // A separate admin session looks at the stored state, so the check does not depend on the
  // refused session's own view.
  auto writer = Second();
  EXPECT_EQ(Count(writer->Db(), "web-01"), 5);
  VORNSTATUS st;
  ObjRef none;
  none.h = Get(writer->Db(), "hosts", "sneaky", &st);
  EXPECT_EQ(st, VORN_E_NO_OBJECT);
}

TEST_P(MultiSession, DyingClientFreesItsLocks) {
  int toChild[2], fromChild[2];
  ASSERT_EQ(pipe(toChild), 0);
  ASSERT_EQ(pipe(fromChild), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child reads its standard input from one pipe and writes its standard output to the other.
  posix_spawn_file_actions_adddup2(&actions, toChild[0], 0);
  posix_spawn_file_actions_adddup2(&actions, fromChild[1], 1);
  posix_spawn_file_actions_addclose(&actions, toChild[1]);
  posix_spawn_file_actions_addclose(&actions, fromChild[0]);
  std::string address = Address();
  // With the program name this makes an argc of 5, the form in which the lock holder takes the
  // lock and waits.
  const char* argv[] = {VORN_LOCK_HOLDER, address.c_str(), "admin", "hosts", "gw-1", nullptr};
  pid_t pid = -1;
  ASSERT_EQ(
      posix_spawn(&pid, VORN_LOCK_HOLDER, &actions, nullptr, const_cast<char**>(argv), environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  close(toChild[0]);
  // The parent must drop its copy of the write end: otherwise the read below would block forever
  // if the child ended without a word.
  close(fromChild[1]);
  // Six letters and the newline that ends the child's getline make 7 bytes.
  ASSERT_EQ(write(toChild[1], "secret\n", 7), 7);
  close(toChild[1]);
  char buffer[16] = {};
  // Blocks until the child has the lock and flushes its line, or ends, which gives 0. Reading one
  // byte less than the zeroed buffer keeps the text terminated.
  ssize_t got = read(fromChild[0], buffer, sizeof buffer - 1);
  close(fromChild[0]);
  ObjRef obj;
  obj.h = Get(Db(), "hosts", "gw-1");
  bool heldByChild = got > 0 && std::string(buffer) == "locked\n";
  EXPECT_TRUE(heldByChild) << buffer;
  if (heldByChild) {
    EXPECT_EQ(VORNObjSyncAcquireLock(obj), VORN_E_LOCKED);
  }

  // SIGKILL cannot be caught, so the child has no chance to release the lock or log out.
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  // The server sees the socket close and ends the session with its locks.
  VORNSTATUS st = VORN_E_LOCKED;
  // Up to 100 tries with 100 ms between them allow about 10 s for the session to end; any status
  // other than VORN_E_LOCKED stops the loop at once.
  for (int i = 0; i < 100 && st == VORN_E_LOCKED; ++i) {
    st = VORNObjSyncAcquireLock(obj);
    if (st == VORN_E_LOCKED) std::this_thread::sleep_for(100ms);
  }
  EXPECT_EQ(st, VORN_S_OK) << ExtendedText(Db());
}

TEST_P(MultiSession, BadInputIsRefusedAndChangesNothing) {
  auto* conn = CFwClientConnection::GetFwClientConnection();
  std::string message;
  EXPECT_EQ(conn->Connect(Address(), "admin", "wrong", &message), VORN_E_ACCESS_DENIED);
  EXPECT_FALSE(message.empty());
  EXPECT_EQ(conn->GetVORNDatabase(), nullptr);
  EXPECT_FALSE(conn->IsConnected());

  // The failed login left the shared connection without a database, so the rest of the test works
  // through a session of its own.
  auto session = Second();
  ASSERT_TRUE(session);
  struct Case {
    const char* what;
    const char* field;
    v1::Value value;
  };
  std::vector<Case> cases(4);
  cases[0] = {"string into number", "count", {}};
  cases[0].value.set_str("five");
  cases[1] = {"number above int32", "count", {}};
  // 2^40 is far above the int32 limit of 2^31 - 1, so it could not be stored in count without
  // losing bits.
  cases[1].value.set_number64(int64_t{1} << 40);
  cases[2] = {"unknown field", "no_such_field", {}};
  cases[2].value.set_number(1);
  cases[3] = {"reference to an unknown table", "peer", {}};
  cases[3].value.mutable_reference()->set_table("no_such_table");
  for (const Case& c : cases) {
    std::string text;
    VORNSTATUS st = StatusFromGrpc(RawWrite(*session, c.value, c.field), &text);
    // Failure codes are negative; the check asks for some failure and a text, not for one
    // particular code.
    EXPECT_LT(st, 0) << c.what;
    EXPECT_FALSE(text.empty()) << c.what;
  }
  // An oversized message is refused by the server before it is read.
  v1::Value huge;
  // 64 << 20 is 67,108,864 characters, sent to a string field so that the size and not the type is
  // at fault.
  huge.set_str(std::string(64 << 20, 'x'));
  EXPECT_LT(StatusFromGrpc(RawWrite(*session, huge, "comment"), nullptr), 0);

  ObjRef after;
  after.h = Get(session->Db(), "hosts", "web-01");
  Value count, comment;
  VORNObjGetFieldValue(after, Field(after, "count"), &count);
  VORNObjGetFieldValue(after, Field(after, "comment"), &comment);
  EXPECT_EQ(count.v.u.n, 5);
  EXPECT_STREQ(comment.v.u.str, "none");

  // No token, or one that no longer names a session.
  VORNSTATUS st;
  auto gone = Second();
  // Token and channel are taken before the session is destroyed, so that the old token can be
  // tried again on a channel that still works.
  std::string token = gone->Token();
  auto channel = gone->Channel();
  gone.reset();  // logs out
  for (const std::string& bad : {token, std::string("not-a-token"), std::string()}) {
    v1::Schema schema;
    schema.add_tables("hosts");
    HVORNDB stale = CreateDatabase(channel, bad, schema);
    ObjRef obj;
    obj.h = Get(stale, "hosts", "web-01", &st);
    EXPECT_EQ(st, VORN_E_SESSION) << "token '" << bad << "'";
    VORNHandleRelease(stale);
  }
}

TEST_P(MultiSession, ServerLossIsReportedOnce) {
  auto* conn = CFwClientConnection::GetFwClientConnection();
  std::mutex mutex;
  std::condition_variable cv;
  // Atomic because the checks after the wait read it without the mutex.
  std::atomic<int> calls{0};
  conn->SetConnectionClosedCallback([&] {
    std::lock_guard<std::mutex> lock(mutex);
    ++calls;
    cv.notify_all();
  });
  EXPECT_TRUE(conn->IsConnected());
  m_server->Kill();
  {
    std::unique_lock<std::mutex> lock(mutex);
    // The predicate also covers a callback that ran before the wait began. After 10 s without one
    // the wait gives up, and the count check below fails with 0.
    cv.wait_for(lock, 10s, [&] { return calls > 0; });
  }
  // Leaves time for a second, unwanted call to show up before the count is checked.
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(conn->IsConnected());
  ObjRef obj;
  VORNSTATUS st;
  obj.h = Get(Db(), "hosts", "web-01", &st);
  EXPECT_EQ(st, VORN_E_NOT_CONNECTED);
  // The callback refers to locals of this test, so it must be removed before they go out of scope.
  conn->SetConnectionClosedCallback(nullptr);
}

INSTANTIATE_TEST_SUITE_P(Tcp, MultiSession, ::testing::Values(Transport::kTcp), TransportName);

}  // namespace
}  // namespace varnik::vorn::testing
