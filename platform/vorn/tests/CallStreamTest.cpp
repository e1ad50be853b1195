// Reads, writes and locks over the database's call stream: each answers
// exactly as its unary call would, and a stream that the server refuses or
// ends leaves the call to the unary call, once, a later call opening a new
// stream.
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "Handles.h"
#include "ServerFixture.h"
#include "varnik.grpc.pb.h"
#include "vorn_internal/Database.h"

namespace varnik::vorn::testing {
namespace {

namespace v1 = varnik::v1;

DbState& State(HVORNDB db) { return *static_cast<DbImpl*>(db)->state; }

// Counts the calls a database hands to its embedded server's port, standing
// in for the port it had.
struct CountingPort final : inprocess::ObjectCallPort {
  explicit CountingPort(std::shared_ptr<inprocess::ObjectCallPort> p) : port(std::move(p)) {}
  bool Call(const std::string& token, const v1::ObjectCall& call,
            std::chrono::system_clock::time_point deadline, v1::CallAnswer* answer) override {
    ++calls;
    return port->Call(token, call, deadline, answer);
  }
  std::shared_ptr<inprocess::ObjectCallPort> port;
  int calls = 0;
};

// db's port counted from now on; null when db has none (a server over TCP).
std::shared_ptr<CountingPort> CountPortCalls(HVORNDB db) {
  if (!State(db).port) return nullptr;
  auto counting = std::make_shared<CountingPort>(State(db).port);
  State(db).port = counting;
  return counting;
}

v1::ObjectKey Key(const char* table, const char* name) {
  v1::ObjectKey key;
  key.set_table(table);
  key.set_name(name);
  return key;
}

grpc::Status UnaryGet(HVORNDB db, const v1::ObjectKey& key, v1::ObjectRecord* record) {
  grpc::ClientContext context;
  State(db).Prepare(&context, false);
  return State(db).stub->GetObject(&context, key, record);
}

// The answers of one raw ObjectCalls stream of db's session, one per call.
std::vector<v1::CallAnswer> StreamCalls(HVORNDB db, const std::vector<v1::ObjectCall>& calls) {
  grpc::ClientContext context;
  State(db).Prepare(&context, false);
  auto stream = State(db).stub->ObjectCalls(&context);
  std::vector<v1::CallAnswer> answers;
  for (const v1::ObjectCall& call : calls) {
    v1::CallAnswer answer;
    if (!stream->Write(call) || !stream->Read(&answer)) break;
    answers.push_back(answer);
  }
  stream->WritesDone();
  EXPECT_TRUE(stream->Finish().ok());
  return answers;
}

v1::CallAnswer StreamCall(HVORNDB db, const v1::ObjectCall& call) {
  std::vector<v1::CallAnswer> answers = StreamCalls(db, {call});
  return answers.empty() ? v1::CallAnswer() : answers[0];
}

// The unary call that call stands for, its answer put as the stream puts it.
v1::CallAnswer UnaryCall(HVORNDB db, const v1::ObjectCall& call) {
  v1::ObjectDatabase::Stub& stub = *State(db).stub;
  grpc::ClientContext context;
  State(db).Prepare(&context, false);
  v1::CallAnswer answer;
  v1::Empty empty;
  grpc::Status status;
  switch (call.call_case()) {
    case v1::ObjectCall::kRead:
      status = stub.GetObject(&context, call.read(), answer.mutable_object());
      break;
    case v1::ObjectCall::kUpdate:
      status = stub.UpdateObject(&context, call.update(), answer.mutable_object());
      break;
    case v1::ObjectCall::kSave:
      status = stub.SaveObject(&context, call.save(), answer.mutable_object());
      break;
    case v1::ObjectCall::kLock:
      status = stub.AcquireLock(&context, call.lock(), &empty);
      answer.mutable_done();
      break;
    case v1::ObjectCall::kRelease:
      status = stub.ReleaseLock(&context, call.release(), &empty);
      answer.mutable_done();
      break;
    default:
      ADD_FAILURE() << "no call";
  }
  if (!status.ok()) {
    v1::Refusal* r = answer.mutable_refusal();
    r->set_grpc_code(status.error_code());
    r->set_message(status.error_message());
    r->set_details(status.error_details());
  }
  return answer;
}

// What a write's answer holds but the server decides anew for each write.
v1::CallAnswer WithoutWriteData(v1::CallAnswer answer) {
  if (answer.has_object()) {
    answer.mutable_object()->clear_modified_time();
    answer.mutable_object()->clear_version();
  }
  return answer;
}

struct ClientRead {
  VORNSTATUS status = VORN_E_FAIL;
  std::string text;
  uint64_t version = 0;
};

class CallStream : public ServerTest {
 protected:
  ClientRead Read(HVORNDB db, const char* table, const char* name) {
    ClientRead out;
    HVORNOBJ obj = Get(db, table, name, &out.status);
    if (obj) {
      EXPECT_EQ(VORNObjGetVersion(obj, &out.version), VORN_S_OK);
      VORNHandleRelease(obj);
    } else {
      out.text = ExtendedText(db);
    }
    return out;
  }
  // What the unary call gives, as the client maps it.
  ClientRead Expected(HVORNDB db, const char* table, const char* name) {
    ClientRead out;
    v1::ObjectRecord record;
    out.status = StatusFromGrpc(UnaryGet(db, Key(table, name), &record), &out.text);
    out.version = record.version();
    return out;
  }
  void ExpectSame(const ClientRead& got, const ClientRead& want, const std::string& what) {
    EXPECT_EQ(got.status, want.status) << what;
    EXPECT_EQ(got.text, want.text) << what;
    EXPECT_EQ(got.version, want.version) << what;
  }
  // A write of web-01 as it is stored, expecting expectedVersion.
  v1::UpdateRequest Rewrite(uint64_t expectedVersion) {
    v1::ObjectRecord record;
    EXPECT_TRUE(UnaryGet(Db(), Key("hosts", "web-01"), &record).ok());
    v1::UpdateRequest request;
    v1::ObjectRecord* object = request.mutable_object();
    object->set_table(record.table());
    object->set_name(record.name());
    object->set_class_name(record.class_name());
    object->set_body(record.body());
    request.set_expected_version(expectedVersion);
    return request;
  }
  uint64_t StoredVersion() {
    v1::ObjectRecord record;
    EXPECT_TRUE(UnaryGet(Db(), Key("hosts", "web-01"), &record).ok());
    return record.version();
  }
};

TEST_P(CallStream, EachReadAnswersAsTheUnaryCallWould) {
  struct Case {
    const char* table;
    const char* name;
    bool client;  // the client refuses an unknown table before any call
  };
  const std::vector<Case> cases = {{"hosts", "web-01", true},
                                   {"hosts", "no-such-host", true},
                                   {"no_such_table", "web-01", false}};
  std::vector<HVORNDB> dbs = {Db()};
  std::unique_ptr<ExtraSession> auditor;
  if (Tcp()) {
    VORNSTATUS st = VORN_E_FAIL;
    auditor = ExtraSession::Open(Address(), "auditor", "look", &st);
    ASSERT_EQ(st, VORN_S_OK);
    dbs.push_back(auditor->Db());  // a read-only session
  }
  for (HVORNDB db : dbs) {
    const std::shared_ptr<CountingPort> port = CountPortCalls(db);
    std::vector<v1::ObjectCall> calls;
    for (const Case& c : cases) *calls.emplace_back().mutable_read() = Key(c.table, c.name);
    const std::vector<v1::CallAnswer> answers = StreamCalls(db, calls);
    ASSERT_EQ(answers.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
      const std::string what = std::string(cases[i].table) + "/" + cases[i].name;
      EXPECT_EQ(answers[i].SerializeAsString(), UnaryCall(db, calls[i]).SerializeAsString())
          << what;
      if (!cases[i].client) continue;
      const int before = port ? port->calls : 0;
      ExpectSame(Read(db, cases[i].table, cases[i].name),
                 Expected(db, cases[i].table, cases[i].name), what);
      // In process, by the port and never by the stream.
      EXPECT_EQ(State(db).streamedCalls.open(), !port) << what;
      if (port) {
        EXPECT_EQ(port->calls, before + 1) << what;
      }
    }
  }
}

// Each write or lock on the stream (and by the embedded server's port), and
// then the same from the same state by its unary call: the same answer, the
// same effect.
TEST_P(CallStream, EachWriteAndLockAnswersAsTheUnaryCallWould) {
  VORNSTATUS st = VORN_E_FAIL;
  std::unique_ptr<ExtraSession> other =
      Tcp() ? ExtraSession::Open(Address(), "admin", "secret", &st) : nullptr;
  if (Tcp()) {
    ASSERT_EQ(st, VORN_S_OK);
  }
  const auto lockCall = [](v1::ObjectKey* (v1::ObjectCall::*kind)()) {
    v1::ObjectCall call;
    *(call.*kind)() = Key("hosts", "web-01");
    return call;
  };
  // The version a write expects: none, the stored one, or one it is not.
  enum class Expect { kNone, kStored, kChanged };
  const auto writeCall = [&](v1::UpdateRequest* (v1::ObjectCall::*kind)(), Expect expect,
                             bool create = false, bool withoutBody = false) {
    return [&, kind, expect, create, withoutBody] {
      v1::ObjectCall call;
      const uint64_t version = expect == Expect::kNone     ? 0
                               : expect == Expect::kStored ? StoredVersion()
                                                           : StoredVersion() + 7;
      v1::UpdateRequest* request = (call.*kind)();
      *request = Rewrite(version);
      request->set_create(create);
      request->set_answer_without_body(withoutBody);
      return call;
    };
  };
  struct Case {
    std::string what;
    std::function<v1::ObjectCall()> call;  // made anew from the state before each
    std::function<void()> undo;            // back to that state after the stream's call
  };
  const auto unlock = [&] {
    v1::ObjectCall release = lockCall(&v1::ObjectCall::mutable_release);
    ASSERT_FALSE(StreamCall(Db(), release).has_refusal());
  };
  const auto none = [] {};
  const auto update = &v1::ObjectCall::mutable_update;
  const auto save = &v1::ObjectCall::mutable_save;
  std::vector<Case> cases = {
      {"lock", [&] { return lockCall(&v1::ObjectCall::mutable_lock); }, unlock},
      {"release of a lock not held", [&] { return lockCall(&v1::ObjectCall::mutable_release); },
       none},
      {"update", writeCall(update, Expect::kNone), none},
      {"update of a changed version", writeCall(update, Expect::kChanged), none},
      {"save", writeCall(save, Expect::kStored), none},
      {"save of a changed version", writeCall(save, Expect::kChanged), none},
      {"create of an object that exists", writeCall(update, Expect::kNone, true), none},
      {"update answered without the body", writeCall(update, Expect::kNone, false, true), none},
      {"save answered without the body", writeCall(save, Expect::kStored, false, true), none},
      {"refused save asking for no body", writeCall(save, Expect::kChanged, false, true), none},
  };
  // The stream, and in process the embedded server's port too.
  std::vector<std::pair<std::string, std::function<v1::CallAnswer(const v1::ObjectCall&)>>> ways = {
      {"stream", [&](const v1::ObjectCall& call) { return StreamCall(Db(), call); }}};
  if (State(Db()).port) {
    ways.emplace_back("port", [&](const v1::ObjectCall& call) {
      v1::CallAnswer answer;
      EXPECT_TRUE(State(Db()).port->Call(
          State(Db()).token, call, std::chrono::system_clock::now() + std::chrono::seconds(30),
          &answer));
      return answer;
    });
  }
  for (const auto& [way, take] : ways)
    for (Case c : cases) {
      c.what = way + ": " + c.what;
      const uint64_t before = StoredVersion();
      const v1::ObjectCall call = c.call();
      const v1::CallAnswer streamed = take(call);
      const bool wrote = StoredVersion() != before;
      c.undo();
      const v1::CallAnswer unary = UnaryCall(Db(), c.call());
      EXPECT_EQ(WithoutWriteData(streamed).SerializeAsString(),
                WithoutWriteData(unary).SerializeAsString())
          << c.what;
      EXPECT_EQ(wrote, streamed.has_object()) << c.what;
      if (streamed.has_object() && unary.has_object()) {
        // Versions come from one counter of the database: each write moves on.
        EXPECT_GT(streamed.object().version(), before) << c.what;
        EXPECT_GT(unary.object().version(), streamed.object().version()) << c.what;
        // The body as stored, unless the write asked for none.
        const v1::UpdateRequest& request = call.has_save() ? call.save() : call.update();
        v1::ObjectRecord stored;
        ASSERT_TRUE(UnaryGet(Db(), Key("hosts", "web-01"), &stored).ok());
        ASSERT_FALSE(stored.body().empty());
        const std::string body = request.answer_without_body() ? "" : stored.body();
        EXPECT_EQ(streamed.object().body(), body) << c.what;
        EXPECT_EQ(unary.object().body(), body) << c.what;
        EXPECT_EQ(streamed.object().name(), "web-01") << c.what;
      }
      c.undo();
    }
  if (!other) return;
  // Held by another session: the lock and the save refuse alike, the save
  // naming its step.
  ASSERT_FALSE(StreamCall(other->Db(), lockCall(&v1::ObjectCall::mutable_lock)).has_refusal());
  for (const v1::ObjectCall& call :
       {lockCall(&v1::ObjectCall::mutable_lock), writeCall(save, Expect::kStored)()}) {
    const v1::CallAnswer streamed = StreamCall(Db(), call);
    ASSERT_TRUE(streamed.has_refusal());
    EXPECT_EQ(streamed.SerializeAsString(), UnaryCall(Db(), call).SerializeAsString());
  }
}

// In process, by the embedded server's port instead.
TEST_P(CallStream, TheClientsSavesAndLocksGoByTheStream) {
  HVORNOBJ obj = Get(Db(), "hosts", "web-01");
  ASSERT_NE(obj, nullptr);
  State(Db()).streamedCalls.Close();
  ASSERT_FALSE(State(Db()).streamedCalls.open());
  const std::shared_ptr<CountingPort> port = CountPortCalls(Db());
  ASSERT_EQ(port == nullptr, Tcp());
  EXPECT_EQ(VORNObjSyncAcquireLock(obj), VORN_S_OK);
  EXPECT_EQ(State(Db()).streamedCalls.open(), Tcp());
  uint64_t version = 0;
  ASSERT_EQ(VORNObjGetVersion(obj, &version), VORN_S_OK);
  EXPECT_EQ(VORNObjSyncSave(obj, version, nullptr), VORN_S_OK);
  uint64_t saved = 0;
  ASSERT_EQ(VORNObjGetVersion(obj, &saved), VORN_S_OK);
  EXPECT_GT(saved, version);
  EXPECT_EQ(StoredVersion(), saved);
  tagVORN_SAVE_STEP step = VORN_SAVE_NONE;
  EXPECT_EQ(VORNObjSyncSave(obj, version, &step), VORN_E_CHANGED);
  EXPECT_EQ(step, VORN_SAVE_READ);
  EXPECT_EQ(VORNObjReleaseLock(obj), VORN_S_OK);
  EXPECT_EQ(State(Db()).streamedCalls.open(), Tcp());
  if (port) {
    EXPECT_EQ(port->calls, 4);  // the lock, two saves, the release
  }
  VORNHandleRelease(obj);
}

// A write's answer leaves the body out: the copy keeps the fields it was
// written with and takes the modification data and version as stored.
TEST_P(CallStream, AWrittenCopyKeepsItsFieldsAndTakesWhatTheServerDecided) {
  HVORNOBJ obj = Get(Db(), "hosts", "web-01");
  ASSERT_NE(obj, nullptr);
  const std::vector<std::pair<const char*, std::function<VORNSTATUS(uint64_t)>>> writes = {
      {"update", [&](uint64_t) { return VORNObjSyncUpdate(obj); }},
      {"save", [&](uint64_t version) { return VORNObjSyncSave(obj, version, nullptr); }},
  };
  int32_t count = 40;
  for (const auto& [what, write] : writes) {
    tagVORN_FIELD_VALUE set{VORN_VT_NUMBER, 0, {.n = ++count}};
    ASSERT_EQ(VORNObjSetFieldValue(obj, Field(obj, "count"), &set), VORN_S_OK);
    uint64_t before = 0;
    ASSERT_EQ(VORNObjGetVersion(obj, &before), VORN_S_OK);
    ASSERT_EQ(write(before), VORN_S_OK) << what;

    tagVORN_FIELD_VALUE got{};
    ASSERT_EQ(VORNObjGetFieldValue(obj, Field(obj, "count"), &got), VORN_S_OK);
    EXPECT_EQ(got.u.n, count) << what;
    VORNReleaseFieldValue(&got);
    v1::ObjectRecord stored;
    ASSERT_TRUE(UnaryGet(Db(), Key("hosts", "web-01"), &stored).ok());
    uint64_t version = 0;
    int64_t time = 0;
    const char* modifier = nullptr;
    const char* host = nullptr;
    ASSERT_EQ(VORNObjGetVersion(obj, &version), VORN_S_OK);
    ASSERT_EQ(VORNObjGetLastModificationTime(obj, &time), VORN_S_OK);
    ASSERT_EQ(VORNObjGetLastModifier(obj, &modifier), VORN_S_OK);
    ASSERT_EQ(VORNObjGetLastModifierHost(obj, &host), VORN_S_OK);
    EXPECT_GT(version, before) << what;
    EXPECT_EQ(version, stored.version()) << what;
    EXPECT_EQ(time, stored.modified_time()) << what;
    EXPECT_EQ(std::string(modifier), stored.modifier()) << what;
    EXPECT_EQ(std::string(host), stored.modifier_host()) << what;
    EXPECT_FALSE(stored.modifier().empty()) << what;
  }
  // What the copy holds is what the next write stores.
  HVORNOBJ again = Get(Db(), "hosts", "web-01");
  ASSERT_NE(again, nullptr);
  tagVORN_FIELD_VALUE read{};
  ASSERT_EQ(VORNObjGetFieldValue(again, Field(again, "count"), &read), VORN_S_OK);
  EXPECT_EQ(read.u.n, count);
  VORNReleaseFieldValue(&read);
  VORNHandleRelease(again);
  VORNHandleRelease(obj);
}

TEST_P(CallStream, ASessionEndedWhileTheStreamIsOpenRefusesAsTheUnaryCall) {
  HVORNOBJ obj = Get(Db(), "hosts", "web-01");
  ASSERT_NE(obj, nullptr);
  ASSERT_EQ(State(Db()).streamedCalls.open(), Tcp());  // in process: the port
  {
    grpc::ClientContext context;
    State(Db()).Prepare(&context, false);
    v1::Empty reply;
    ASSERT_TRUE(State(Db()).stub->Logout(&context, v1::Empty(), &reply).ok());
  }
  const ClientRead want = Expected(Db(), "hosts", "web-01");
  EXPECT_EQ(want.status, VORN_E_SESSION);
  // The server ended the stream: these calls (the later ones on a new stream
  // that is refused at its start) come from the unary calls.
  for (int i = 0; i < 2; ++i) ExpectSame(Read(Db(), "hosts", "web-01"), want, "after logout");
  EXPECT_EQ(VORNObjSyncUpdate(obj), VORN_E_SESSION);
  EXPECT_EQ(VORNObjSyncAcquireLock(obj), VORN_E_SESSION);
  EXPECT_FALSE(State(Db()).streamedCalls.open());
  VORNHandleRelease(obj);
}

INSTANTIATE_TEST_SUITE_P(Transports, CallStream,
                         ::testing::Values(Transport::kTcp, Transport::kEmbedded), TransportName);

// Over TCP, with the server's bound of one call stream per connection.
class CallStreamBounds : public ::testing::Test {
 protected:
  void SetUp() override {
    varnik::server::testing::TestServerOptions options;
    options.schemaDir = FixtureDir() + "/schema";
    options.sampleDir = FixtureDir() + "/sample";
    options.serveArgs = {"--max-streams-per-connection", "1"};
    std::string error;
    m_server = varnik::server::testing::TestServer::Start(options, &error);
    ASSERT_TRUE(m_server) << error;
    VORNSTATUS st = VORN_E_FAIL;
    m_session = ExtraSession::Open(m_server->Address(), "admin", "secret", &st);
    ASSERT_EQ(st, VORN_S_OK);
  }
  HVORNOBJ Object() {
    HVORNTBL table = nullptr;
    EXPECT_EQ(VORNDbGetTable(m_session->Db(), "hosts", &table), VORN_S_OK);
    HVORNOBJ obj = nullptr;
    EXPECT_EQ(VORNTblSyncGetObj(table, "web-01", &obj), VORN_S_OK);
    VORNHandleRelease(table);
    return obj;
  }
  VORNSTATUS Read(uint64_t* version = nullptr) {
    HVORNTBL table = nullptr;
    EXPECT_EQ(VORNDbGetTable(m_session->Db(), "hosts", &table), VORN_S_OK);
    HVORNOBJ obj = nullptr;
    VORNSTATUS st = VORNTblSyncGetObj(table, "web-01", &obj);
    if (obj && version) {
      EXPECT_EQ(VORNObjGetVersion(obj, version), VORN_S_OK);
    }
    VORNHandleRelease(obj);
    VORNHandleRelease(table);
    return st;
  }

  std::unique_ptr<varnik::server::testing::TestServer> m_server;
  std::unique_ptr<ExtraSession> m_session;
};

TEST_F(CallStreamBounds, ARefusedStreamLeavesTheCallsToTheUnaryCallsAndALaterOneOpensOne) {
  HVORNDB db = m_session->Db();
  HVORNOBJ obj = Object();
  ASSERT_NE(obj, nullptr);
  State(db).streamedCalls.Close();
  {
    // Another stream of the connection takes its one place, once the server
    // has seen the closed one end.
    std::unique_ptr<grpc::ClientContext> context;
    std::unique_ptr<grpc::ClientReaderWriter<v1::ObjectCall, v1::CallAnswer>> other;
    v1::ObjectCall call;
    *call.mutable_read() = Key("hosts", "web-01");
    v1::CallAnswer answer;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    do {
      if (other) other->Finish();
      context = std::make_unique<grpc::ClientContext>();
      State(db).Prepare(context.get(), false);
      other = State(db).stub->ObjectCalls(context.get());
      if (other->Write(call) && other->Read(&answer)) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    } while (std::chrono::steady_clock::now() < until);
    ASSERT_TRUE(answer.has_object());

    uint64_t version = 0;
    EXPECT_EQ(Read(&version), VORN_S_OK);
    EXPECT_EQ(version, answer.object().version());
    // The save refused on the stream is made once by the unary call.
    EXPECT_EQ(VORNObjSyncSave(obj, version, nullptr), VORN_S_OK);
    EXPECT_EQ(Read(&version), VORN_S_OK);
    uint64_t saved = 0;
    ASSERT_EQ(VORNObjGetVersion(obj, &saved), VORN_S_OK);
    EXPECT_EQ(version, saved);
    EXPECT_GT(saved, answer.object().version());
    EXPECT_FALSE(State(db).streamedCalls.open());
    other->WritesDone();
    EXPECT_TRUE(other->Finish().ok());
  }
  // The place is free again once the server has seen the other stream end,
  // which may come a little after the client has its status: a later read
  // opens a stream then.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  do {
    ASSERT_EQ(Read(), VORN_S_OK);
    if (State(db).streamedCalls.open()) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  } while (std::chrono::steady_clock::now() < until);
  EXPECT_TRUE(State(db).streamedCalls.open());
  VORNHandleRelease(obj);
}

// A session ended while its save is under way: either the save is answered,
// or the stream ends without an answer and nothing was written; never an
// unanswered write, which the client could not tell from one not taken.
TEST_F(CallStreamBounds, ACallTakenIsAnsweredEvenWhenTheSessionEndsMeanwhile) {
  const auto stored = [&] {
    v1::ObjectRecord record;
    EXPECT_TRUE(UnaryGet(m_session->Db(), Key("hosts", "web-01"), &record).ok());
    return record;
  };
  int answered = 0, ended = 0;
  for (int i = 0; i < 20; ++i) {
    VORNSTATUS st = VORN_E_FAIL;
    auto doomed = ExtraSession::Open(m_server->Address(), "admin", "secret", &st);
    ASSERT_EQ(st, VORN_S_OK);
    const v1::ObjectRecord before = stored();
    v1::ObjectCall call;
    v1::ObjectRecord* object = call.mutable_save()->mutable_object();
    object->set_table(before.table());
    object->set_name(before.name());
    object->set_class_name(before.class_name());
    object->set_body(before.body());
    call.mutable_save()->set_expected_version(before.version());
    grpc::ClientContext context;
    State(doomed->Db()).Prepare(&context, false);
    auto stream = State(doomed->Db()).stub->ObjectCalls(&context);
    // The logout races the save, a little later each time.
    std::thread logout([&, delay = std::chrono::microseconds(50 * i)] {
      std::this_thread::sleep_for(delay);
      grpc::ClientContext logoutContext;
      State(doomed->Db()).Prepare(&logoutContext, false);
      v1::Empty reply;
      State(doomed->Db()).stub->Logout(&logoutContext, v1::Empty(), &reply);
    });
    v1::CallAnswer answer;
    const bool got = stream->Write(call) && stream->Read(&answer);
    logout.join();
    stream->WritesDone();
    stream->Finish();
    const v1::ObjectRecord after = stored();
    if (got) {
      ++answered;
      EXPECT_EQ(answer.has_object(), after.version() != before.version()) << i;
    } else {
      ++ended;
      EXPECT_EQ(after.version(), before.version()) << "an unanswered save was written, " << i;
    }
  }
  EXPECT_GT(answered, 0);
}

TEST_F(CallStreamBounds, AStoppedServerFailsTheCallsAsTheUnaryCalls) {
  HVORNDB db = m_session->Db();
  HVORNOBJ obj = Object();
  ASSERT_NE(obj, nullptr);
  ASSERT_TRUE(State(db).streamedCalls.open());
  EXPECT_EQ(m_server->Stop(), 0);
  EXPECT_EQ(Read(), VORN_E_NOT_CONNECTED);
  EXPECT_FALSE(State(db).streamedCalls.open());
  EXPECT_EQ(VORNObjSyncUpdate(obj), VORN_E_NOT_CONNECTED);
  v1::ObjectRecord record;
  std::string text;
  EXPECT_EQ(StatusFromGrpc(UnaryGet(db, Key("hosts", "web-01"), &record), &text),
            VORN_E_NOT_CONNECTED);
  VORNHandleRelease(obj);
}

}  // namespace
}  // namespace varnik::vorn::testing
