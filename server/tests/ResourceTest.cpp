// The server under load it must bound: a real varnik-server process on
// 127.0.0.1, driven past its limits by clients that do not play along.
#include <arpa/inet.h>
#include <grpcpp/create_channel.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>
#include <vector>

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

// One logged-in connection, its own: channels to one address otherwise
// share their connection.
class Client {
 public:
  explicit Client(const std::string& address)
      : m_stub(pb::ObjectDatabase::NewStub(grpc::CreateCustomChannel(
            address, grpc::InsecureChannelCredentials(), OwnConnection()))) {}
  static grpc::ChannelArguments OwnConnection() {
    grpc::ChannelArguments args;
    args.SetInt(GRPC_ARG_USE_LOCAL_SUBCHANNEL_POOL, 1);
    return args;
  }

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
  Status Get(const std::string& name) {
    pb::ObjectRecord reply;
    grpc::ClientContext ctx;
    Prepare(&ctx, 5s);
    pb::ObjectKey key;
    key.set_table("hosts");
    key.set_name(name);
    return FromGrpc(m_stub->GetObject(&ctx, key, &reply));
  }
  // A listing of the hosts, one object per message, that nobody reads.
  std::unique_ptr<grpc::ClientReader<pb::ObjectBatch>> OpenQuery(grpc::ClientContext* ctx,
                                                                 std::chrono::seconds timeout,
                                                                 const std::string& query = "") {
    pb::QueryRequest request;
    request.set_table("hosts");
    request.set_query(query);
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

// Objects enough (48 MB) that one listing of them outgrows what the sockets
// and the connection's flow-control windows hold: a listing nobody reads
// stalls.
void PutBigObjects(Client& c, int count) {
  const size_t size = 48'000'000 / count;
  for (int i = 0; i < count; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "big-%03d", i);
    ASSERT_TRUE(c.Put(name, std::string(size, 'x')).ok());
  }
}

// Reads what the stream still gives and its end.
Status Drain(grpc::ClientReader<pb::ObjectBatch>& stream) {
  pb::ObjectBatch batch;
  while (stream.Read(&batch)) {
  }
  return FromGrpc(stream.Finish());
}

int ThreadCount(int pid) {
  std::error_code ec;
  int n = 0;
  for (auto it = std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec);
       !ec && it != std::filesystem::directory_iterator(); it.increment(ec))
    ++n;
  return n;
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

TEST(ServerResources, StalledStreamsHoldNoThreadsAndAreBounded) {
  test::TempDir dir;
  TestServerOptions options;
  options.serveArgs = {"--stream-write-timeout",       "600", "--max-query-streams", "160",
                       "--max-streams-per-connection", "16"};
  auto server = StartServer(dir, options);
  ASSERT_NE(server, nullptr);
  Client writer(server->Address());
  ASSERT_TRUE(writer.Login("alice", "alice-pw").ok());
  PutBigObjects(writer, 480);
  const int idleThreads = ThreadCount(server->Pid());

  // Ten connections with sixteen listings each, each read for one message
  // (so that it is open) and then no more.
  std::vector<std::unique_ptr<Client>> clients;
  std::vector<std::unique_ptr<grpc::ClientContext>> contexts;
  std::vector<std::unique_ptr<grpc::ClientReader<pb::ObjectBatch>>> stalled;
  pb::ObjectBatch first;
  for (int c = 0; c < 10; ++c) {
    clients.push_back(std::make_unique<Client>(server->Address()));
    ASSERT_TRUE(clients.back()->Login("alice", "alice-pw").ok());
    for (int i = 0; i < 16; ++i) {
      contexts.push_back(std::make_unique<grpc::ClientContext>());
      stalled.push_back(clients.back()->OpenQuery(contexts.back().get(), 120s));
      ASSERT_TRUE(stalled.back()->Read(&first));
    }
  }
  std::this_thread::sleep_for(1s);  // every stream has sent what the buffers take
  EXPECT_LT(ThreadCount(server->Pid()), idleThreads + 40)
      << "idle: " << idleThreads
      << " threads, with 160 stalled streams: " << ThreadCount(server->Pid());

  // Over the bounds of one connection and of all: refused, with a status.
  grpc::ClientContext overOne, overAll;
  auto refusedOne = clients[0]->OpenQuery(&overOne, 20s);
  EXPECT_EQ(Drain(*refusedOne).code(), VORN_E_TOO_LARGE);
  Client late(server->Address());
  ASSERT_TRUE(late.Login("alice", "alice-pw").ok());
  auto refusedAll = late.OpenQuery(&overAll, 20s, "name='big-000'");
  grpc::Status refusal = refusedAll->Finish();
  EXPECT_EQ(refusal.error_code(), grpc::StatusCode::RESOURCE_EXHAUSTED) << refusal.error_message();
  for (auto& c : contexts) c->TryCancel();
}

TEST(ServerResources, AStreamNobodyReadsEndsAfterTheWriteTimeout) {
  test::TempDir dir;
  TestServerOptions options;
  options.serveArgs = {"--stream-write-timeout", "2", "--max-query-streams", "1"};
  auto server = StartServer(dir, options);
  ASSERT_NE(server, nullptr);
  Client c(server->Address());
  ASSERT_TRUE(c.Login("alice", "alice-pw").ok());
  PutBigObjects(c, 48);
  grpc::ClientContext ctx;
  auto stalled = c.OpenQuery(&ctx, 60s);
  pb::ObjectBatch first;
  ASSERT_TRUE(stalled->Read(&first));
  std::this_thread::sleep_for(5s);  // the stream stalls, and is cancelled 2 s later
  // What had arrived can still be read; then the end: cancelled, not the
  // client's own deadline.
  EXPECT_EQ(Drain(*stalled).code(), VORN_E_NOT_CONNECTED);
  // Its place is free again.
  grpc::ClientContext next;
  auto served = c.OpenQuery(&next, 20s, "name='big-000'");
  EXPECT_TRUE(Drain(*served).ok());
}

// Plain TCP connections that never speak, with connect() done but nothing sent.
std::vector<int> OpenRawConnections(int port, int count) {
  std::vector<int> fds;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  for (int i = 0; i < count; ++i) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) break;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
      ::close(fd);
      break;
    }
    fds.push_back(fd);
  }
  return fds;
}

// How many of the connections the server has closed.
int ClosedByServer(const std::vector<int>& fds) {
  int closed = 0;
  for (int fd : fds) {
    pollfd p{fd, POLLIN, 0};
    char c;
    if (::poll(&p, 1, 0) == 1 && ::recv(fd, &c, 1, MSG_DONTWAIT) == 0) ++closed;
  }
  return closed;
}

TEST(ServerResources, RunOutOfFileDescriptorsItServesAgainOnceTheLoadIsGone) {
  constexpr int kConnections = 1100;
  rlimit own{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &own), 0);
  if (own.rlim_max < kConnections + 200) GTEST_SKIP() << "this process may not open enough files";
  if (own.rlim_cur < kConnections + 200) {
    own.rlim_cur = own.rlim_max;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &own), 0);
  }
  test::TempDir dir;
  TestServerOptions options;
  options.openFilesLimit = 1024;
  // Every test client comes from 127.0.0.1: let the bound of all clients
  // (and of the descriptors) be the one reached.
  options.serveArgs = {"--max-connections-per-address", "5000"};
  auto server = StartServer(dir, options);
  ASSERT_NE(server, nullptr);
  Client before(server->Address());
  ASSERT_TRUE(before.Login("alice", "alice-pw").ok());

  std::vector<int> raw = OpenRawConnections(server->Port(), kConnections);
  EXPECT_EQ(raw.size(), size_t(kConnections));
  std::this_thread::sleep_for(1s);  // the server accepts, and closes what is over the bound
  EXPECT_GT(ClosedByServer(raw), 0);
  // A connection made before is served throughout.
  EXPECT_EQ(before.Get("none").code(), VORN_E_NO_OBJECT);
  for (int fd : raw) ::close(fd);

  // Once they are gone, new connections are served again at once.
  Status login;
  for (int i = 0; i < 50; ++i) {  // bounded: at most about 10 s
    Client after(server->Address());
    login = after.Login("alice", "alice-pw");
    if (login.ok()) break;
    std::this_thread::sleep_for(200ms);
  }
  EXPECT_TRUE(login.ok()) << login.message();
}

}  // namespace
}  // namespace varnik::server
