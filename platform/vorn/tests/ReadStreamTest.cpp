// Reads by name over the database's read stream: each answers exactly as
// the unary GetObject would, and a stream that fails or is refused leaves
// the read to the unary call, a later read opening a new stream.
#include <chrono>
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

// The answers of one raw ReadObjects stream of db's session, one per key.
std::vector<v1::ReadAnswer> StreamGet(HVORNDB db, const std::vector<v1::ObjectKey>& keys) {
  grpc::ClientContext context;
  State(db).Prepare(&context, false);
  auto stream = State(db).stub->ReadObjects(&context);
  std::vector<v1::ReadAnswer> answers;
  for (const v1::ObjectKey& key : keys) {
    v1::ReadAnswer answer;
    if (!stream->Write(key) || !stream->Read(&answer)) break;
    answers.push_back(answer);
  }
  stream->WritesDone();
  EXPECT_TRUE(stream->Finish().ok());
  return answers;
}

struct ClientRead {
  VORNSTATUS status = VORN_E_FAIL;
  std::string text;
  uint64_t version = 0;
};

class ReadStream : public ServerTest {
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
};

TEST_P(ReadStream, EachReadAnswersAsTheUnaryCallWould) {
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
    std::vector<v1::ObjectKey> keys;
    for (const Case& c : cases) keys.push_back(Key(c.table, c.name));
    const std::vector<v1::ReadAnswer> answers = StreamGet(db, keys);
    ASSERT_EQ(answers.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
      const std::string what = std::string(cases[i].table) + "/" + cases[i].name;
      v1::ObjectRecord record;
      const grpc::Status unary = UnaryGet(db, keys[i], &record);
      if (unary.ok()) {
        ASSERT_TRUE(answers[i].has_object()) << what;
        EXPECT_EQ(answers[i].object().SerializeAsString(), record.SerializeAsString()) << what;
      } else {
        ASSERT_TRUE(answers[i].has_refusal()) << what;
        EXPECT_EQ(answers[i].refusal().grpc_code(), unary.error_code()) << what;
        EXPECT_EQ(answers[i].refusal().message(), unary.error_message()) << what;
        EXPECT_EQ(answers[i].refusal().details(), unary.error_details()) << what;
      }
      if (!cases[i].client) continue;
      ExpectSame(Read(db, cases[i].table, cases[i].name),
                 Expected(db, cases[i].table, cases[i].name), what);
      EXPECT_TRUE(State(db).streamedReads.open()) << what;
    }
  }
}

TEST_P(ReadStream, ASessionEndedWhileTheStreamIsOpenRefusesAsTheUnaryCall) {
  ASSERT_EQ(Read(Db(), "hosts", "web-01").status, VORN_S_OK);
  ASSERT_TRUE(State(Db()).streamedReads.open());
  {
    grpc::ClientContext context;
    State(Db()).Prepare(&context, false);
    v1::Empty reply;
    ASSERT_TRUE(State(Db()).stub->Logout(&context, v1::Empty(), &reply).ok());
  }
  const ClientRead want = Expected(Db(), "hosts", "web-01");
  EXPECT_EQ(want.status, VORN_E_SESSION);
  // The server ended the stream: this read and the next (whose new stream
  // is refused at its start) come from the unary call.
  for (int i = 0; i < 2; ++i) ExpectSame(Read(Db(), "hosts", "web-01"), want, "after logout");
  EXPECT_FALSE(State(Db()).streamedReads.open());
}

INSTANTIATE_TEST_SUITE_P(Transports, ReadStream,
                         ::testing::Values(Transport::kTcp, Transport::kEmbedded), TransportName);

// Over TCP, with the server's bound of one read stream per connection.
class ReadStreamBounds : public ::testing::Test {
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

TEST_F(ReadStreamBounds, ARefusedStreamLeavesTheReadToTheUnaryCallAndALaterReadOpensOne) {
  HVORNDB db = m_session->Db();
  {
    // Another stream of the connection holds its one place.
    grpc::ClientContext context;
    State(db).Prepare(&context, false);
    auto other = State(db).stub->ReadObjects(&context);
    v1::ReadAnswer answer;
    ASSERT_TRUE(other->Write(Key("hosts", "web-01")) && other->Read(&answer));
    ASSERT_TRUE(answer.has_object());

    uint64_t version = 0;
    EXPECT_EQ(Read(&version), VORN_S_OK);
    EXPECT_EQ(version, answer.object().version());
    EXPECT_FALSE(State(db).streamedReads.open());
    other->WritesDone();
    EXPECT_TRUE(other->Finish().ok());
  }
  // The place is free again once the server has seen the other stream end,
  // which may come a little after the client has its status: a later read
  // opens a stream then.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  do {
    ASSERT_EQ(Read(), VORN_S_OK);
    if (State(db).streamedReads.open()) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  } while (std::chrono::steady_clock::now() < until);
  EXPECT_TRUE(State(db).streamedReads.open());
}

TEST_F(ReadStreamBounds, AStoppedServerFailsTheReadAsTheUnaryCall) {
  HVORNDB db = m_session->Db();
  ASSERT_EQ(Read(), VORN_S_OK);
  ASSERT_TRUE(State(db).streamedReads.open());
  EXPECT_EQ(m_server->Stop(), 0);
  EXPECT_EQ(Read(), VORN_E_NOT_CONNECTED);
  EXPECT_FALSE(State(db).streamedReads.open());
  v1::ObjectRecord record;
  std::string text;
  EXPECT_EQ(StatusFromGrpc(UnaryGet(db, Key("hosts", "web-01"), &record), &text),
            VORN_E_NOT_CONNECTED);
}

}  // namespace
}  // namespace varnik::vorn::testing
