// Change notices over TCP, from a real varnik-server process: who hears
// what, in which order, and what a session that stops reading gets.
#include <grpcpp/create_channel.h>
#include <gtest/gtest.h>

#include <chrono>
#include <deque>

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

// One logged-in session with its notice stream open; with batches, it asks
// for the notices that wait to come together in one message.
class Listener {
 public:
  Listener(const std::string& address, const std::string& user, const std::string& password,
           const grpc::ChannelArguments& args = {}, bool batches = false)
      : m_stub(pb::ObjectDatabase::NewStub(
            grpc::CreateCustomChannel(address, grpc::InsecureChannelCredentials(), args))) {
    pb::LoginRequest request;
    request.set_user(user);
    request.set_password(password);
    pb::LoginReply reply;
    grpc::ClientContext login;
    login.set_deadline(std::chrono::system_clock::now() + 20s);
    m_loggedIn = m_stub->Login(&login, request, &reply).ok();
    m_token = reply.token();
    m_stream.set_deadline(std::chrono::system_clock::now() + 60s);
    m_stream.AddMetadata(wire::kSessionMetadataKey, m_token);
    if (batches) m_stream.AddMetadata(wire::kNoticeBatchMetadataKey, "1");
    m_reader = m_stub->Notices(&m_stream, pb::Empty());
    m_reader->WaitForInitialMetadata();
  }
  ~Listener() { m_stream.TryCancel(); }

  bool LoggedIn() const { return m_loggedIn; }
  // Whether a message so far held more than one notice.
  bool Batched() const { return m_batched; }
  // The next notice as "kind table/name", e.g. "updated hosts/h1"; "" when
  // the stream ended.
  std::string Next(pb::Notice* out = nullptr) {
    if (m_following.empty()) {
      pb::Notice message;
      if (!m_reader->Read(&message)) return "";
      if (message.following_size() > 0) m_batched = true;
      m_following.assign(message.following().begin(), message.following().end());
      message.clear_following();
      m_following.push_front(message);
    }
    pb::Notice n = m_following.front();
    m_following.pop_front();
    if (out) *out = n;
    static const char* const kKinds[] = {"none", "created", "updated", "deleted", "resync"};
    return std::string(kKinds[n.kind()]) + (n.kind() == pb::NOTICE_RESYNC ? "" : " ") + n.table() +
           (n.table().empty() ? "" : "/") + n.name();
  }

  Status Write(const std::string& name, bool create, pb::ObjectRecord* out = nullptr) {
    pb::UpdateRequest request;
    request.set_create(create);
    auto* o = request.mutable_object();
    o->set_table("hosts");
    o->set_name(name);
    o->set_class_name("host");
    pb::ObjectRecord stored;
    auto ctx = Context();
    return FromGrpc(m_stub->UpdateObject(ctx.get(), request, out ? out : &stored));
  }
  Status Delete(const std::string& name) {
    pb::DeleteRequest request;
    request.set_table("hosts");
    request.set_name(name);
    pb::Empty e;
    auto ctx = Context();
    return FromGrpc(m_stub->DeleteObject(ctx.get(), request, &e));
  }

 private:
  std::unique_ptr<grpc::ClientContext> Context() {
    auto ctx = std::make_unique<grpc::ClientContext>();
    ctx->set_deadline(std::chrono::system_clock::now() + 20s);
    ctx->AddMetadata(wire::kSessionMetadataKey, m_token);
    return ctx;
  }

  std::unique_ptr<pb::ObjectDatabase::Stub> m_stub;
  bool m_loggedIn = false;
  std::string m_token;
  grpc::ClientContext m_stream;
  std::unique_ptr<grpc::ClientReader<pb::Notice>> m_reader;
  std::deque<pb::Notice> m_following;  // of the last message, not taken yet
  bool m_batched = false;
};

std::unique_ptr<TestServer> StartServer(const test::TempDir& dir,
                                        std::vector<std::string> serveArgs = {}) {
  test::WriteFixtureSchema(dir);
  TestServerOptions options;
  options.schemaDir = dir.path();
  options.accounts = {{"alice", "a-pw"}, {"bob", "b-pw"}, {"reader", "r-pw", true}};
  options.serveArgs = std::move(serveArgs);
  std::string error;
  auto server = TestServer::Start(options, &error);
  EXPECT_NE(server, nullptr) << error;
  return server;
}

TEST(NoticeService, OtherSessionsHearEachCommittedChangeInOrderAndTheWriterDoesNot) {
  test::TempDir dir;
  auto server = StartServer(dir);
  ASSERT_NE(server, nullptr);
  Listener alice(server->Address(), "alice", "a-pw"), bob(server->Address(), "bob", "b-pw"),
      reader(server->Address(), "reader", "r-pw");
  ASSERT_TRUE(alice.LoggedIn() && bob.LoggedIn() && reader.LoggedIn());

  pb::ObjectRecord stored;
  ASSERT_TRUE(alice.Write("h1", true, &stored).ok());
  ASSERT_TRUE(alice.Write("h1", false).ok());
  EXPECT_EQ(alice.Write("h1", true).code(), VORN_E_OBJECT_EXISTS);  // refused: not told
  ASSERT_TRUE(alice.Delete("h1").ok());
  ASSERT_TRUE(bob.Write("h2", true).ok());

  pb::Notice first;
  EXPECT_EQ(bob.Next(&first), "created hosts/h1");
  EXPECT_EQ(first.class_name(), "host");
  EXPECT_EQ(first.modifier(), "alice");
  EXPECT_EQ(first.modifier_host(), stored.modifier_host());
  EXPECT_EQ(first.modified_time(), stored.modified_time());
  EXPECT_EQ(first.version(), stored.version());
  EXPECT_EQ(bob.Next(), "updated hosts/h1");
  EXPECT_EQ(bob.Next(), "deleted hosts/h1");

  // A read-only session hears everyone, in commit order.
  for (const char* expected :
       {"created hosts/h1", "updated hosts/h1", "deleted hosts/h1", "created hosts/h2"})
    EXPECT_EQ(reader.Next(), expected);

  // Each hears the other's next write straight after: none of their own between.
  ASSERT_TRUE(bob.Write("h3", true).ok());
  ASSERT_TRUE(alice.Write("h4", true).ok());
  EXPECT_EQ(alice.Next(), "created hosts/h2");
  EXPECT_EQ(alice.Next(), "created hosts/h3");
  EXPECT_EQ(bob.Next(), "created hosts/h4");
}

TEST(NoticeService, ASessionThatStopsReadingGetsOneResyncThenTheChangesAfterIt) {
  test::TempDir dir;
  auto server = StartServer(dir, {"--max-queued-notices", "20"});
  ASSERT_NE(server, nullptr);
  // A small window and no growth of it: the transport holds few notices,
  // so the server's queue must take the rest.
  grpc::ChannelArguments tight;
  tight.SetInt(GRPC_ARG_HTTP2_BDP_PROBE, 0);
  tight.SetInt(GRPC_ARG_HTTP2_STREAM_LOOKAHEAD_BYTES, 1024);
  // The same for a client that takes one notice per message and for one
  // that takes what waits together.
  Listener single(server->Address(), "bob", "b-pw", tight);
  Listener batched(server->Address(), "reader", "r-pw", tight, true);
  Listener alice(server->Address(), "alice", "a-pw");
  ASSERT_TRUE(single.LoggedIn() && batched.LoggedIn() && alice.LoggedIn());
  constexpr int kWrites = 400;
  const std::string padding(900, 'x');  // big notices fill the transport sooner
  for (int i = 0; i < kWrites; ++i)
    ASSERT_TRUE(alice.Write(padding + std::to_string(i), true).ok());
  ASSERT_TRUE(alice.Write("end", true).ok());

  for (Listener* slow : {&single, &batched}) {
    SCOPED_TRACE(slow == &single ? "one notice per message" : "batches");
    int heard = 0, resyncs = 0;
    bool lastWasResync = false;
    uint64_t lastVersion = 0;
    pb::Notice n;
    for (std::string text; (text = slow->Next(&n)) != "created hosts/end";) {
      ASSERT_FALSE(text.empty()) << "the stream ended before the last write was heard";
      if (n.kind() == pb::NOTICE_RESYNC) {
        // A loaded machine may let the transport take some notices between
        // two overflows; but one overflow is told once.
        EXPECT_FALSE(lastWasResync) << "two resyncs with nothing heard between them";
        lastWasResync = true;
        ++resyncs;
        continue;
      }
      lastWasResync = false;
      EXPECT_GT(n.version(), lastVersion);  // what is heard stays in commit order
      lastVersion = n.version();
      ++heard;
    }
    EXPECT_GE(resyncs, 1);
    EXPECT_LT(heard, kWrites);
  }
  EXPECT_FALSE(single.Batched());  // it did not ask
  EXPECT_TRUE(batched.Batched());  // the queue held many when the window opened
  // The sessions live on and hear what comes next.
  ASSERT_TRUE(alice.Write("after", true).ok());
  EXPECT_EQ(single.Next(), "created hosts/after");
  EXPECT_EQ(batched.Next(), "created hosts/after");
}

}  // namespace
}  // namespace varnik::server
