// The service over TCP: a real varnik-server process on 127.0.0.1.
#include <grpcpp/create_channel.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <ctime>
#include <fstream>
#include <nlohmann/json.hpp>
#include <thread>

#include "Fixture.h"
#include "server/testing/TestServer.h"
#include "service/GrpcStatus.h"
#include "varnik.grpc.pb.h"

namespace varnik::server {
namespace {

using namespace std::chrono_literals;
using testing::TestServer;
using testing::TestServerOptions;
namespace pb = varnik::v1;

// One connection, as an editor would hold it.
class Client {
 public:
  // Creating the channel does not connect yet, so a server that cannot be reached shows only in
  // the status of the first call. The stub is built from the channel, so m_channel must stay
  // declared before m_stub.
  explicit Client(const std::string& address)
      : m_channel(grpc::CreateChannel(address, grpc::InsecureChannelCredentials())),
        m_stub(pb::ObjectDatabase::NewStub(m_channel)) {}

  // The token is kept only after a successful login; a refused one leaves an earlier token in
  // place. Without a reply from the caller, the answer goes to a local one, from which the token
  // is still taken.
  Status Login(const std::string& user, const std::string& password,
               pb::LoginReply* reply = nullptr) {
    pb::LoginRequest request;
    request.set_user(user);
    request.set_password(password);
    pb::LoginReply local;
    // Login goes out without a token, even when the client still holds one from an earlier
    // session.
    auto ctx = Context(false);
    Status s = FromGrpc(m_stub->Login(ctx.get(), request, reply ? reply : &local));
    if (s.ok()) m_token = (reply ? reply : &local)->token();
    return s;
  }
  // A ClientContext serves one call only, so each call gets a new one. The deadline turns a
  // hanging server into a failed call, and it also limits streams: one opened with this context
  // ends after 20 s at the latest. With m_token empty no metadata is sent, which is how the tests
  // make a call without a session.
  std::unique_ptr<grpc::ClientContext> Context(bool withToken = true) {
    auto ctx = std::make_unique<grpc::ClientContext>();
    ctx->set_deadline(std::chrono::system_clock::now() + 20s);
    if (withToken && !m_token.empty()) ctx->AddMetadata(wire::kSessionMetadataKey, m_token);
    return ctx;
  }
  // Writes a host whose body holds the one field 'comment'. With expectedVersion left at 0 the
  // write goes through whatever version is stored. The context is a temporary, which is enough
  // because the call blocks until the reply is there.
  Status Update(const std::string& name, const std::string& comment, bool create,
                pb::ObjectRecord* out = nullptr, uint64_t expectedVersion = 0) {
    pb::UpdateRequest request;
    request.set_create(create);
    request.set_expected_version(expectedVersion);
    auto* o = request.mutable_object();
    o->set_table("hosts");
    o->set_name(name);
    o->set_class_name("host");
    pb::ObjectBody body;
    *body.add_fields() = test::Field("comment", test::Str(comment));
    o->set_body(body.SerializeAsString());
    // These four values are claims the server must replace with its own; the lock test compares
    // the stored record against them.
    o->set_modifier("forged");
    o->set_modifier_host("forged-host");
    o->set_modified_time(1);
    o->set_version(1);
    pb::ObjectRecord local;
    return FromGrpc(m_stub->UpdateObject(Context().get(), request, out ? out : &local));
  }
  Status Get(const std::string& name, pb::ObjectRecord* out) {
    return FromGrpc(m_stub->GetObject(Context().get(), Key(name), out));
  }
  // The stored comment, or "" when the object cannot be read.
  std::string Comment(const std::string& name) {
    // A failed read and an empty comment look the same here, so compare the result only with texts
    // that are not empty.
    pb::ObjectRecord r;
    pb::ObjectBody body;
    if (!Get(name, &r).ok() || !body.ParseFromString(r.body()) || body.fields_size() == 0)
      return "";
    return body.fields(0).value().str();
  }
  Status Delete(const std::string& name, uint64_t expectedVersion = 0) {
    pb::DeleteRequest request;
    request.set_table("hosts");
    request.set_name(name);
    request.set_expected_version(expectedVersion);
    pb::Empty e;
    return FromGrpc(m_stub->DeleteObject(Context().get(), request, &e));
  }
  Status Lock(const std::string& name) {
    pb::Empty e;
    return FromGrpc(m_stub->AcquireLock(Context().get(), Key(name), &e));
  }
  static pb::ObjectKey Key(const std::string& name) {
    pb::ObjectKey key;
    key.set_table("hosts");
    key.set_name(name);
    return key;
  }

  // Public so that a test can present a token of its own making or keep using one after logout.
  std::string m_token;
  std::shared_ptr<grpc::Channel> m_channel;
  std::unique_ptr<pb::ObjectDatabase::Stub> m_stub;
};

// A multiple of the batch size of 100 used in the query test, which expects exactly 1200 / 100 =
// 12 messages.
constexpr int kSampleHosts = 1200;

// One server and one database serve all tests of this fixture, so what one test writes is still
// there for the next. Each test therefore uses object names of its own, such as 'locked-1' or
// 'ver-1', and leaves the sample hosts unchanged.
class ServiceTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    s_dir = new test::TempDir();
    test::WriteFixtureSchema(*s_dir);
    std::filesystem::create_directory(s_dir->File("sample"));
    nlohmann::json objects = nlohmann::json::array();
    for (int i = 0; i < kSampleHosts; ++i) {
      char name[32];
      // The zero padding makes the order of the names the order of the numbers, h-00000 to
      // h-01199, and lets the pattern 'h-0001*' match exactly the ten hosts 10 to 19.
      std::snprintf(name, sizeof name, "h-%05d", i);
      // The port is one more than the number in the name: h-00014 has port 15, which the query
      // test relies on.
      objects.push_back(
          {{"table", "hosts"}, {"name", name}, {"class", "host"}, {"fields", {{"port", i + 1}}}});
    }
    s_dir->Write("sample/hosts.json", nlohmann::json{{"objects", objects}}.dump());
    std::string error;
    TestServerOptions options;
    options.schemaDir = s_dir->path();
    options.sampleDir = s_dir->File("sample");
    options.accounts = {{"alice", "alice-pw"}, {"bob", "bob-pw"}, {"reader", "reader-pw", true}};
    // The static pointer takes over ownership; TearDownTestSuite deletes it. When the start fails
    // it stays null, and SetUp then fails each test before it can use the pointer.
    s_server = TestServer::Start(options, &error).release();
    ASSERT_NE(s_server, nullptr) << error;
  }
  static void TearDownTestSuite() {
    // The server goes before the directory that holds its schema and sample files.
    delete s_server;
    delete s_dir;
  }
  void SetUp() override { ASSERT_NE(s_server, nullptr); }

  static test::TempDir* s_dir;
  static TestServer* s_server;
};
test::TempDir* ServiceTest::s_dir = nullptr;
TestServer* ServiceTest::s_server = nullptr;

TEST_F(ServiceTest, LoginRefusesWrongPasswordAndCallsNeedALiveToken) {
  Client c(s_server->Address());
  EXPECT_EQ(c.Login("alice", "wrong").code(), VORN_E_ACCESS_DENIED);
  // An unknown user gets the same code as a wrong password, so the code does not tell which
  // accounts exist.
  EXPECT_EQ(c.Login("mallory", "x").code(), VORN_E_ACCESS_DENIED);
  pb::ObjectRecord r;
  EXPECT_EQ(c.Get("h-00001", &r).code(), VORN_E_SESSION);  // no token
  c.m_token = "0123456789abcdef";
  EXPECT_EQ(c.Get("h-00001", &r).code(), VORN_E_SESSION);  // made-up token

  pb::LoginReply reply;
  ASSERT_TRUE(c.Login("alice", "alice-pw", &reply).ok());
  EXPECT_FALSE(reply.read_only() || reply.restricted());
  EXPECT_TRUE(reply.client_host() == "localhost" || reply.client_host() == "127.0.0.1")
      << reply.client_host();
  EXPECT_EQ(reply.schema().tables_size(), 3);
  EXPECT_TRUE(c.Get("h-00001", &r).ok());
  // Logout does not clear m_token, so the Get after it sends this same token again and must be
  // refused. The copy is for the search through the log.
  const std::string token = c.m_token;
  pb::Empty e;
  ASSERT_TRUE(c.m_stub->Logout(c.Context().get(), e, &e).ok());
  EXPECT_EQ(c.Get("h-00001", &r).code(), VORN_E_SESSION);  // stale token

  // The log has to name the refused user and the logout, but neither the password nor the session
  // token may appear in it.
  const std::string log = s_server->LogText();
  EXPECT_NE(log.find("login refused: user 'alice'"), std::string::npos) << log;
  EXPECT_NE(log.find("ended: logout"), std::string::npos);
  EXPECT_EQ(log.find("alice-pw"), std::string::npos);
  EXPECT_EQ(log.find(token), std::string::npos);
}

TEST_F(ServiceTest, OversizedInputIsRefusedAndChangesNothing) {
  Client c(s_server->Address());
  ASSERT_TRUE(c.Login("alice", "alice-pw").ok());
  // 2 MiB still fits into a message, so here the service itself refuses. The 5 MiB below fail in
  // gRPC, and both must reach the caller as the same code.
  EXPECT_EQ(c.Update("big", std::string(2 << 20, 'x'), true).code(), VORN_E_TOO_LARGE);
  // Beyond the message limit gRPC refuses it before the service sees it.
  EXPECT_EQ(c.Update("big", std::string(5 << 20, 'x'), true).code(), VORN_E_TOO_LARGE);
  pb::ObjectRecord r;
  EXPECT_EQ(c.Get("big", &r).code(), VORN_E_NO_OBJECT);
  EXPECT_TRUE(c.Get("h-00002", &r).ok());  // the connection is still usable
}

TEST_F(ServiceTest, TwoSessionsOneLockAndServerSetModificationData) {
  Client alice(s_server->Address()), bob(s_server->Address());
  ASSERT_TRUE(alice.Login("alice", "alice-pw").ok());
  ASSERT_TRUE(bob.Login("bob", "bob-pw").ok());
  pb::ObjectRecord stored;
  ASSERT_TRUE(alice.Update("locked-1", "a", true, &stored).ok());
  EXPECT_EQ(stored.modifier(), "alice");
  EXPECT_NE(stored.modifier_host(), "forged-host");
  EXPECT_FALSE(stored.modifier_host().empty());
  // 1,600,000,000 seconds is a moment in September 2020: any sensible clock is past it, while the
  // 1 that Update sends would fail.
  EXPECT_GT(stored.modified_time(), 1'600'000'000);

  ASSERT_TRUE(alice.Lock("locked-1").ok());
  // The refusal has to name the holder and the holder's host, the same host the server stored with
  // alice's write.
  Status held = bob.Lock("locked-1");
  EXPECT_EQ(held.code(), VORN_E_LOCKED);
  EXPECT_NE(held.message().find("administrator 'alice' on host '" + stored.modifier_host() + "'"),
            std::string::npos)
      << held.message();
  // The lock stops bob's write although he never asked for a lock, but it does not stop him
  // reading, as the next line shows. Alice, who holds it, can still write.
  EXPECT_EQ(bob.Update("locked-1", "b", false).code(), VORN_E_LOCKED);
  EXPECT_EQ(bob.Comment("locked-1"), "a");
  pb::ObjectRecord second;
  ASSERT_TRUE(alice.Update("locked-1", "c", false, &second).ok());
  // Times count whole seconds, so two quick writes may share one; only the version is sure to tell
  // them apart.
  EXPECT_GT(second.version(), stored.version());  // even within one second
  EXPECT_GE(second.modified_time(), stored.modified_time());
}

TEST_F(ServiceTest, AStaleExpectedVersionIsRefusedAndTimesStayTheClocks) {
  Client alice(s_server->Address()), bob(s_server->Address());
  ASSERT_TRUE(alice.Login("alice", "alice-pw").ok());
  ASSERT_TRUE(bob.Login("bob", "bob-pw").ok());
  pb::ObjectRecord read, newer, mine;
  ASSERT_TRUE(alice.Update("ver-1", "a", true, &read).ok());
  ASSERT_TRUE(bob.Update("ver-1", "bob's", false, &newer).ok());  // no lock, no version
  // Bob's write gave the object a newer version than the one alice read, so her update and her
  // delete are both refused and his text stays. With the version of his write she gets through.
  EXPECT_EQ(alice.Update("ver-1", "alice's", false, nullptr, read.version()).code(),
            VORN_E_CHANGED);
  EXPECT_EQ(alice.Delete("ver-1", read.version()).code(), VORN_E_CHANGED);
  EXPECT_EQ(alice.Comment("ver-1"), "bob's");
  ASSERT_TRUE(alice.Update("ver-1", "alice's", false, &mine, newer.version()).ok());
  EXPECT_EQ(alice.Comment("ver-1"), "alice's");
  EXPECT_TRUE(alice.Delete("ver-1", mine.version()).ok());

  // Many quick writes of one object: each a new version, none a time ahead
  // of the clock.
  ASSERT_TRUE(alice.Update("ver-2", "0", true, &read).ok());
  // If the server kept versions apart by moving the time on one second per write, the last of
  // these 300 quick writes would be stamped minutes ahead of the clock, and the check after the
  // loop would catch it.
  for (int i = 1; i <= 300; ++i) {
    ASSERT_TRUE(alice.Update("ver-2", std::to_string(i), false, &newer).ok());
    ASSERT_GT(newer.version(), read.version());
    read = newer;
  }
  EXPECT_LE(newer.modified_time(), std::time(nullptr));
}

TEST_F(ServiceTest, ALockOnANameOverTheLimitIsRefusedWithItsReason) {
  Client alice(s_server->Address());
  ASSERT_TRUE(alice.Login("alice", "alice-pw").ok());
  Status s = alice.Lock(std::string(1 << 20, 'n'));
  EXPECT_EQ(s.code(), VORN_E_TOO_LARGE);
  EXPECT_NE(s.message().find("name is too long"), std::string::npos) << s.message();
  // No object has this name, so a lock needs only an acceptable name and not an existing object.
  // The test shows that 1024 bytes pass and 1 MiB does not; it does not fix the limit between
  // them.
  EXPECT_TRUE(alice.Lock(std::string(1024, 'n')).ok());
}

TEST_F(ServiceTest, ADyingSessionFreesItsLocks) {
  Client bob(s_server->Address());
  ASSERT_TRUE(bob.Login("bob", "bob-pw").ok());
  {
    Client alice(s_server->Address());
    ASSERT_TRUE(alice.Login("alice", "alice-pw").ok());
    // The context is declared before the stream so that it is destroyed after it; the reader uses
    // the context as long as it lives.
    auto ctx = alice.Context();
    pb::Empty e;
    auto notices = alice.m_stub->Notices(ctx.get(), e);
    // Returns once the server has answered the stream. Without this wait the cancel below could
    // come before the server knows of the stream.
    notices->WaitForInitialMetadata();
    ASSERT_TRUE(alice.Lock("dying-1").ok());
    // Shows that the lock is really held, so that bob's later success can only come from its
    // release.
    EXPECT_EQ(bob.Lock("dying-1").code(), VORN_E_LOCKED);
    ctx->TryCancel();  // the client goes away: stream and channel end
  }
  Status s;
  // The server notices the lost client in its own time, so bob tries again every 50 ms, up to 100
  // times, instead of expecting the lock at once.
  for (int i = 0; i < 100; ++i) {  // bounded: at most 5 s
    s = bob.Lock("dying-1");
    if (s.ok()) break;
    std::this_thread::sleep_for(50ms);
  }
  EXPECT_TRUE(s.ok()) << s.message();
}

TEST_F(ServiceTest, ReadOnlyAccountIsRefusedEveryWrite) {
  Client alice(s_server->Address()), reader(s_server->Address());
  ASSERT_TRUE(alice.Login("alice", "alice-pw").ok());
  ASSERT_TRUE(alice.Update("ro-1", "a", true).ok());
  pb::LoginReply reply;
  ASSERT_TRUE(reader.Login("reader", "reader-pw", &reply).ok());
  EXPECT_TRUE(reply.read_only());
  EXPECT_TRUE(reply.restricted());
  // An account that is read-only by itself gives this code; a server that is read-only as a whole
  // gives 0, as ReadOnlyServerRestrictsEverySession checks.
  EXPECT_EQ(reply.restriction_code(), wire::kRestrictionQueryOnly);
  EXPECT_EQ(reader.Update("ro-1", "b", false).code(), VORN_E_READ_ONLY);
  EXPECT_EQ(reader.Update("ro-2", "b", true).code(), VORN_E_READ_ONLY);
  EXPECT_EQ(reader.Lock("ro-1").code(), VORN_E_READ_ONLY);
  EXPECT_EQ(reader.Delete("ro-1").code(), VORN_E_READ_ONLY);
  // The refusals must also have had no effect: ro-1 still holds alice's text, and the refused
  // create left no ro-2.
  EXPECT_EQ(reader.Comment("ro-1"), "a");
  pb::ObjectRecord r;
  EXPECT_EQ(reader.Get("ro-2", &r).code(), VORN_E_NO_OBJECT);
}

TEST_F(ServiceTest, QueryStreamsInBatchesAndRefusesMalformedText) {
  Client c(s_server->Address());
  ASSERT_TRUE(c.Login("reader", "reader-pw").ok());
  // Adds to *messages and *names without clearing them, so the caller resets both before a run
  // whose counts it checks. The status comes from Finish, after Read has returned false.
  auto run = [&](const std::string& query, int* messages, std::vector<std::string>* names) {
    pb::QueryRequest request;
    request.set_table("hosts");
    request.set_query(query);
    request.set_batch_size(100);
    auto ctx = c.Context();
    auto stream = c.m_stub->QueryObjects(ctx.get(), request);
    pb::ObjectBatch batch;
    while (stream->Read(&batch)) {
      ++*messages;
      for (const auto& o : batch.objects()) names->push_back(o.name());
    }
    return FromGrpc(stream->Finish());
  };
  int messages = 0;
  std::vector<std::string> names;
  ASSERT_TRUE(run("name='h-*'", &messages, &names).ok());
  EXPECT_EQ(names.size(), size_t(kSampleHosts));
  // 1200 hosts in batches of 100 make 12 messages, so the batches must be full and no empty one
  // may follow the last.
  EXPECT_EQ(messages, kSampleHosts / 100);
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
  messages = 0;
  names.clear();
  ASSERT_TRUE(run("name='h-0001*' && port!='15'", &messages, &names).ok());
  // The pattern matches the ten hosts h-00010 to h-00019; h-00014 has port 15 and drops out, which
  // leaves nine.
  EXPECT_EQ(names.size(), 9u);
  Status bad = run("name='h-*' && (port='1'", &messages, &names);
  EXPECT_EQ(bad.code(), VORN_E_QUERY_SYNTAX);
  // The query is 23 characters long and positions count from 1, so the missing bracket is reported
  // at 24, one past the last character.
  EXPECT_NE(bad.message().find("position 24 (the end)"), std::string::npos) << bad.message();
}

// Error texts reach the client with their details (the client's code) even
// when they quote multi-byte text or huge names.
TEST_F(ServiceTest, ErrorDetailsSurviveMultiByteTextAndHugeNames) {
  Client c(s_server->Address());
  ASSERT_TRUE(c.Login("alice", "alice-pw").ok());
  // The objects are of no interest here: the stream is read to its end only because Finish gives
  // the final status after that.
  auto query = [&](const std::string& text) {
    pb::QueryRequest request;
    request.set_table("hosts");
    request.set_query(text);
    auto ctx = c.Context();
    auto stream = c.m_stub->QueryObjects(ctx.get(), request);
    pb::ObjectBatch batch;
    while (stream->Read(&batch)) {
    }
    return FromGrpc(stream->Finish());
  };
  // The error quotes 12 bytes from the 'x': they end inside the sixth 'é'.
  EXPECT_EQ(query("name='a' x\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9").code(),
            VORN_E_QUERY_SYNTAX);
  // A lone lead byte with nothing after it, so the query itself is not valid UTF-8. The refusal
  // must still arrive with its own code.
  EXPECT_EQ(query("name='\xC3'").code(), VORN_E_QUERY_SYNTAX);

  const std::string huge(1 << 20, 'n'), big(4096, 'n');
  // 2048 characters of two bytes each are as long as 'big', 4096 bytes, so a cut at a fixed number
  // of bytes may fall inside a character.
  std::string bigAccented;
  for (int i = 0; i < 2048; ++i) bigAccented += "\xC3\xA9";
  auto key = [](const std::string& table, const std::string& name) {
    pb::ObjectKey k;
    k.set_table(table);
    k.set_name(name);
    return k;
  };
  pb::DeleteRequest deleteHuge;
  deleteHuge.set_table("hosts");
  deleteHuge.set_name(huge);
  pb::Empty e;
  pb::ObjectRecord r;
  struct {
    const char* call;
    grpc::Status status;
    VORNSTATUS code;
  } cases[] = {
      {"get", c.m_stub->GetObject(c.Context().get(), key("hosts", big), &r), VORN_E_NO_OBJECT},
      {"get accented", c.m_stub->GetObject(c.Context().get(), key("hosts", bigAccented), &r),
       VORN_E_NO_OBJECT},
      {"delete", c.m_stub->DeleteObject(c.Context().get(), deleteHuge, &e), VORN_E_NO_OBJECT},
      {"lock", c.m_stub->AcquireLock(c.Context().get(), key(big, "x"), &e), VORN_E_NO_TABLE},
      {"release", c.m_stub->ReleaseLock(c.Context().get(), key("hosts", huge), &e),
       VORN_E_NOT_LOCKED},
  };
  // The calls were all made while the array was filled; here only their statuses are judged. The
  // code must survive, the quoted name must end in dots as a sign that it was cut, and the whole
  // message must stay under 1000 bytes although the names have 4096 or 1,048,576.
  for (const auto& k : cases) {
    Status s = FromGrpc(k.status);
    EXPECT_EQ(s.code(), k.code) << k.call << ": " << k.status.error_message().substr(0, 300);
    EXPECT_NE(s.message().find("...'"), std::string::npos) << k.call;
    EXPECT_LT(s.message().size(), 1000u) << k.call;
  }
}

// 20 refused deletes of a 1 MiB name: a line or two in the log, not 20 MiB.
TEST_F(ServiceTest, RepeatedRefusalsOfHugeNamesGrowTheLogLittle) {
  Client reader(s_server->Address());
  ASSERT_TRUE(reader.Login("reader", "reader-pw").ok());
  // The server is shared, so the log already holds lines of earlier tests; growth and search both
  // start from this size.
  const size_t before = s_server->LogText().size();
  pb::Empty e;
  for (int i = 0; i < 20; ++i) {
    EXPECT_EQ(reader.Delete(std::string(1 << 20, 'n')).code(), VORN_E_READ_ONLY);
  }
  // The session is ended before the log is read, so that the count of the repeats is in it: one
  // refusal shown and 19 more make the 20 deletes.
  ASSERT_TRUE(reader.m_stub->Logout(reader.Context().get(), e, &e).ok());
  const std::string log = s_server->LogText();
  EXPECT_LT(log.size() - before, 4096u);
  EXPECT_NE(log.find("... and 19 more like it", before), std::string::npos) << log.substr(before);
}

// Password checks (about 60 ms each, a few at once) wait on threads of
// their own: while many logins queue for them, a logged-in session's reads
// and writes are answered, long before the queue is through.
TEST_F(ServiceTest, LoginsWaitingForTheirPasswordCheckHoldBackNoOtherCall) {
  Client alice(s_server->Address());
  ASSERT_TRUE(alice.Login("alice", "alice-pw").ok());
  // Many more than the checks that run at once. Were the checks on gRPC's
  // threads, alice's calls would wait behind all but the few logins still
  // being checked; a loaded machine answers some logins meanwhile, far fewer.
  constexpr int kLogins = 60;
  std::atomic<int> sent{0}, answered{0};
  // The threads refer to locals of this test, so they must be joined before it returns. That is
  // why the checks up to the join use EXPECT: an ASSERT would return early and destroy running
  // threads, which ends the whole program.
  std::vector<std::thread> logins;
  for (int i = 0; i < kLogins; ++i) {
    logins.emplace_back([&] {
      Client c(s_server->Address());
      ++sent;
      EXPECT_TRUE(c.Login("bob", "bob-pw").ok());
      ++answered;
    });
  }
  // Waits about a second at most for the threads to get going. The count goes up just before Login
  // is called, hence the further 50 ms.
  for (int i = 0; i < 1000 && sent < kLogins; ++i) std::this_thread::sleep_for(1ms);
  std::this_thread::sleep_for(50ms);  // for the logins to reach the server
  pb::ObjectRecord read;
  for (int i = 0; i < 10; ++i) EXPECT_TRUE(alice.Get("h-00001", &read).ok());
  EXPECT_TRUE(alice.Update("login-wait", "written", true).ok());
  EXPECT_TRUE(alice.Delete("login-wait").ok());
  // Must be read before the join, after which all 60 are answered. The test passes with at most 51
  // answers, so at least 9 logins were still open when alice's calls were through.
  const int answeredMeanwhile = answered;
  for (auto& t : logins) t.join();
  EXPECT_LT(answeredMeanwhile, kLogins - 8);
}

// A server started for one test only.
std::unique_ptr<TestServer> StartOwn(const test::TempDir& dir, bool readOnly) {
  // Returns null when the start fails. A function with a return value cannot use ASSERT, so the
  // caller has to check. The caller also declares the directory before the server, so that the
  // files outlive it.
  test::WriteFixtureSchema(dir);
  TestServerOptions options;
  options.schemaDir = dir.path();
  options.accounts = {{"alice", "alice-pw"}};
  options.readOnlyServer = readOnly;
  std::string error;
  auto server = TestServer::Start(options, &error);
  EXPECT_NE(server, nullptr) << error;
  return server;
}

// The most resident memory the process has used, in KiB (0 when unknown).
long PeakMemoryKiB(int pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    // The line reads like 'VmHWM:  12345 kB'. Cutting 6 characters removes the label; stol skips
    // the blanks and stops before the unit.
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  }
  return 0;
}

// 32 clients at once with wrong passwords: only a few password checks (64 MiB
// each) run at a time, the address is soon made to wait, and the log says so.
TEST(ServiceProcess, AFloodOfWrongPasswordsIsThrottled) {
  test::TempDir dir;
  auto server = StartOwn(dir, false);
  ASSERT_NE(server, nullptr);
  // The value is a high-water mark that does not fall when memory is freed, so reading it again
  // after the flood still shows the peak during it. A 0 means it could not be read, and the test
  // could then prove nothing.
  const long before = PeakMemoryKiB(server->Pid());
  ASSERT_GT(before, 0);
  std::atomic<int> held{0}, other{0};
  std::vector<std::thread> flood;
  for (int i = 0; i < 32; ++i) {
    flood.emplace_back([&] {
      Client c(server->Address());
      for (int k = 0; k < 4; ++k) {
        Status s = c.Login("alice", "wrong");
        // Compares the start of the message, which is how a login made to wait is told from one
        // whose password was checked. Any other failure counts as 'other' and fails the test.
        if (s.message().rfind("Too many failed logins", 0) == 0)
          ++held;
        else if (s.code() != VORN_E_ACCESS_DENIED)
          ++other;
      }
    });
  }
  for (auto& t : flood) t.join();
  // 32 clients with 4 tries each make 128 logins; more than half must be turned away without a
  // password check.
  EXPECT_GT(held.load(), 64);
  EXPECT_EQ(other.load(), 0);
  const long grown = PeakMemoryKiB(server->Pid()) - before;
  // The limit is 512 MiB. Four checks at once need 256 MiB, while 32 at once would need 2 GiB and
  // fail here.
  EXPECT_LT(grown, 8 * 64 * 1024) << grown << " KiB";  // 4 checks at once, and a margin
  const std::string log = server->LogText();
  EXPECT_NE(log.find("login throttled: host '"), std::string::npos) << log;
}

// The schema's valid values are enforced for a client's write, with the
// reason in the error details.
TEST_F(ServiceTest, WriteOutsideTheValidValuesIsRefusedWithItsReason) {
  Client c(s_server->Address());
  ASSERT_TRUE(c.Login("alice", "alice-pw").ok());
  auto write = [&](int port, const std::string& groupName) {
    pb::UpdateRequest request;
    request.set_create(true);
    auto* o = request.mutable_object();
    o->set_table("hosts");
    o->set_name("ranged");
    o->set_class_name("host");
    pb::Value number, group;
    number.set_number(port);
    group.mutable_reference()->set_table("groups");
    group.mutable_reference()->set_name(groupName);
    pb::ObjectBody body;
    *body.add_fields() = test::Field("port", number);
    *body.add_fields() = test::Field("group", group);
    o->set_body(body.SerializeAsString());
    pb::ObjectRecord stored;
    return FromGrpc(c.m_stub->UpdateObject(c.Context().get(), request, &stored));
  };
  // Both fields are wrong in this write, and the port is the one reported. The second write has a
  // valid port, so the missing group comes to light.
  Status outside = write(99999, "no-such-group");
  EXPECT_EQ(outside.code(), VORN_E_OUT_OF_RANGE);
  EXPECT_NE(outside.message().find("'port': 99999 is outside its valid values 1~65535"),
            std::string::npos)
      << outside.message();
  Status missing = write(443, "no-such-group");
  EXPECT_EQ(missing.code(), VORN_E_NO_OBJECT);
  EXPECT_NE(missing.message().find("'no-such-group'"), std::string::npos) << missing.message();
  pb::ObjectRecord r;
  // Both writes asked to create the object, and neither may have left it behind.
  EXPECT_EQ(c.Get("ranged", &r).code(), VORN_E_NO_OBJECT);
}

TEST(ServiceProcess, KilledDuringWritesLosesNoAcknowledgedWrite) {
  test::TempDir dir;
  auto server = StartOwn(dir, false);
  ASSERT_NE(server, nullptr);
  Client c(server->Address());
  ASSERT_TRUE(c.Login("alice", "alice-pw").ok());
  std::atomic<int> acknowledged{0};
  std::thread writer([&] {
    for (int i = 0; i < 100000; ++i) {
      if (!c.Update("k-" + std::to_string(i), "v" + std::to_string(i), true).ok()) return;
      // Set only after the server has confirmed the write, so a value of n means that k-0 to
      // k-(n-1) were all acknowledged. The first failed call, normally the one hit by the kill,
      // ends the thread.
      acknowledged = i + 1;
    }
  });
  while (acknowledged < 200) std::this_thread::sleep_for(1ms);
  server->Kill();
  writer.join();
  // Read after the join, when it can no longer change. The write under way at the kill is not
  // counted: it may be stored or not.
  const int done = acknowledged;

  sqlite3* db = nullptr;
  // Opened for writing because SQLite may first have to recover what the killed process left
  // behind. Without the create flag a missing file is an error and not a new empty database.
  ASSERT_EQ(sqlite3_open_v2(server->DatabasePath().c_str(), &db, SQLITE_OPEN_READWRITE, nullptr),
            SQLITE_OK);
  sqlite3_stmt* stmt = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &stmt, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
  EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)), "ok");
  // The statement goes before the connection, since sqlite3_close refuses while one is open. Both
  // must be gone before the server opens the file again.
  sqlite3_finalize(stmt);
  sqlite3_close(db);

  std::string error;
  ASSERT_TRUE(server->Restart(&error)) << error;
  Client again(server->Address());
  ASSERT_TRUE(again.Login("alice", "alice-pw").ok());
  int lost = 0;
  for (int i = 0; i < done; ++i)
    lost += again.Comment("k-" + std::to_string(i)) != "v" + std::to_string(i);
  EXPECT_EQ(lost, 0) << "of " << done;
}

TEST(ServiceProcess, SigtermClosesStreamsAndStopsCleanly) {
  test::TempDir dir;
  auto server = StartOwn(dir, false);
  ASSERT_NE(server, nullptr);
  Client c(server->Address());
  ASSERT_TRUE(c.Login("alice", "alice-pw").ok());
  ASSERT_TRUE(c.Update("t-1", "x", true).ok());
  auto ctx = c.Context();
  pb::Empty e;
  auto notices = c.m_stub->Notices(ctx.get(), e);
  notices->WaitForInitialMetadata();
  // The editor's watcher reads the stream all the time; so does this one.
  grpc::Status end;
  // Only this thread writes 'end', and the test reads it only after the join, so it needs no lock.
  std::thread watcher([&] {
    pb::Notice n;
    while (notices->Read(&n)) {
    }
    end = notices->Finish();
  });
  EXPECT_EQ(server->Stop(), 0);
  watcher.join();
  // The server ends the stream with an error status, so a watcher can tell a shutdown from a
  // normal end.
  EXPECT_FALSE(end.ok());
  EXPECT_NE(server->LogText().find("stopped"), std::string::npos);
  std::string error;
  ASSERT_TRUE(server->Restart(&error)) << error;
  Client again(server->Address());
  ASSERT_TRUE(again.Login("alice", "alice-pw").ok());
  EXPECT_EQ(again.Comment("t-1"), "x");
}

TEST(ServiceProcess, ReadOnlyServerRestrictsEverySession) {
  test::TempDir dir;
  auto server = StartOwn(dir, true);
  ASSERT_NE(server, nullptr);
  Client c(server->Address());
  pb::LoginReply reply;
  ASSERT_TRUE(c.Login("alice", "alice-pw", &reply).ok());
  EXPECT_TRUE(reply.restricted());
  // The account itself is not read-only; the restriction comes from the server, and the code 0
  // tells it from the query-only account.
  EXPECT_EQ(reply.restriction_code(), 0u);
  EXPECT_EQ(c.Update("x", "y", true).code(), VORN_E_READ_ONLY);
}

}  // namespace
}  // namespace varnik::server
