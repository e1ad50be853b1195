// The server under load it must bound: a real varnik-server process on
// 127.0.0.1, driven past its limits by clients that do not play along.
#include <grpcpp/create_channel.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "Fixture.h"
#include "server/testing/TestServer.h"
#include "service/GrpcStatus.h"
#include "varnik.grpc.pb.h"
#include "wire/WireConstants.h"

namespace varnik::server {
namespace {

using namespace std::chrono_literals;
using testing::TestServer;
using testing::TestServerOptions;
namespace pb = varnik::v1;

// One logged-in connection.
class Client {
 public:
  explicit Client(const std::string& address)
      : m_stub(pb::ObjectDatabase::NewStub(
            grpc::CreateChannel(address, grpc::InsecureChannelCredentials()))) {}

  Status Login(const std::string& user, const std::string& password) {
    pb::LoginRequest request;
    request.set_user(user);
    request.set_password(password);
    pb::LoginReply reply;
    grpc::ClientContext ctx;
    ctx.set_deadline(std::chrono::system_clock::now() + 10s);
    Status s = FromGrpc(m_stub->Login(&ctx, request, &reply));
    if (s.ok()) m_token = reply.token();
    return s;
  }
  void Prepare(grpc::ClientContext* ctx, std::chrono::seconds timeout = 20s) const {
    ctx->set_deadline(std::chrono::system_clock::now() + timeout);
    ctx->AddMetadata(wire::kSessionMetadataKey, m_token);
  }
  Status Put(const std::string& name, const std::string& comment) {
    pb::UpdateRequest request;
    request.set_create(true);
    auto* o = request.mutable_object();
    o->set_table("hosts");
    o->set_name(name);
    o->set_class_name("host");
    pb::ObjectBody body;
    *body.add_fields() = test::Field("comment", test::Str(comment));
    o->set_body(body.SerializeAsString());
    pb::ObjectRecord reply;
    grpc::ClientContext ctx;
    Prepare(&ctx);
    return FromGrpc(m_stub->UpdateObject(&ctx, request, &reply));
  }
  // A listing of the hosts, one object per message, that nobody reads.
  std::unique_ptr<grpc::ClientReader<pb::ObjectBatch>> OpenQuery(grpc::ClientContext* ctx,
                                                                 std::chrono::seconds timeout) {
    pb::QueryRequest request;
    request.set_table("hosts");
    request.set_batch_size(1);
    Prepare(ctx, timeout);
    return m_stub->QueryObjects(ctx, request);
  }

  std::unique_ptr<pb::ObjectDatabase::Stub> m_stub;
  std::string m_token;
};

std::unique_ptr<TestServer> StartServer(const test::TempDir& dir, TestServerOptions options = {}) {
  test::WriteFixtureSchema(dir);
  options.schemaDir = dir.path();
  options.accounts = {{"alice", "alice-pw"}};
  std::string error;
  auto server = TestServer::Start(options, &error);
  EXPECT_NE(server, nullptr) << error;
  return server;
}

// Objects enough that one listing of them outgrows what the sockets and
// the connection's flow-control windows hold: a listing nobody reads stalls.
void PutBigObjects(Client& c, int count) {
  for (int i = 0; i < count; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "big-%03d", i);
    ASSERT_TRUE(c.Put(name, std::string(1'000'000, 'x')).ok());
  }
}

TEST(ServerResources, AStalledListingDoesNotGrowTheWriteAheadLog) {
  test::TempDir dir;
  auto server = StartServer(dir);
  ASSERT_NE(server, nullptr);
  Client c(server->Address());
  ASSERT_TRUE(c.Login("alice", "alice-pw").ok());
  PutBigObjects(c, 48);
  grpc::ClientContext ctx;
  auto stalled = c.OpenQuery(&ctx, 120s);
  std::this_thread::sleep_for(1s);  // the server sends until the buffers are full

  const std::string wal = server->DatabasePath() + "-wal";
  const auto before = std::filesystem::file_size(wal);
  // About 30 MB through the log, in 300 transactions.
  for (int i = 0; i < 300; ++i)
    ASSERT_TRUE(c.Put("w-" + std::to_string(i), std::string(100'000, 'y')).ok());
  const auto after = std::filesystem::file_size(wal);
  EXPECT_LT(after, before + (8 << 20)) << "log grew from " << before << " to " << after;
  ctx.TryCancel();
}

}  // namespace
}  // namespace varnik::server
