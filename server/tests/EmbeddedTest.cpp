/*
 * Opens an embedded server inside the test process on a SQLite file in a temporary folder and
 * drives it through the channel it hands out, first with gRPC stubs, then with the port found
 * behind that channel. A login comes first: its token goes along with the object calls, as
 * metadata under gRPC and as an argument on the port. Resetting the server pointer is the stop,
 * and the tests look at what holds before, during and after it: the file's lock, the stored writes
 * and the refusals.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include <grpcpp/create_channel.h>

#include "Fixture.h"
#include "ObjectCallPort.h"
#include "server/EmbeddedServer.h"
#include "service/GrpcStatus.h"
#include "varnik.grpc.pb.h"

namespace varnik::server {
namespace {

namespace pb = varnik::v1;

TEST(EmbeddedServer, CreatesLocksAndServesTheFileInProcess) {
  test::TempDir dir;
  test::WriteFixtureSchema(dir);
  // Nothing here makes the folder "sub", so the first Open also has to cope with a missing parent
  // folder.
  EmbeddedOptions options{dir.File("sub/local.sqlite"), dir.path(), ""};
  std::unique_ptr<EmbeddedServer> server;
  std::string message;
  ASSERT_EQ(EmbeddedServer::Open(options, &server, &message), VORN_S_OK) << message;

  // Opened while the first server still holds the file: the call must fail, leave the pointer null
  // and say why.
  std::unique_ptr<EmbeddedServer> second;
  EXPECT_EQ(EmbeddedServer::Open(options, &second, &message), VORN_E_DB_IN_USE);
  EXPECT_EQ(second, nullptr);
  EXPECT_NE(message.find("in use"), std::string::npos) << message;

  auto stub = pb::ObjectDatabase::NewStub(server->Channel());
  pb::LoginRequest login;
  login.set_user("anyone");  // no password: the file is the user's own
  pb::LoginReply reply;
  {
    // A ClientContext serves one call only, hence a scope and a fresh one for each.
    grpc::ClientContext ctx;
    ASSERT_TRUE(stub->Login(&ctx, login, &reply).ok());
  }
  EXPECT_FALSE(reply.read_only() || reply.restricted());
  EXPECT_EQ(reply.client_host(), "localhost");
  pb::UpdateRequest update;
  update.set_create(true);
  update.mutable_object()->set_table("hosts");
  update.mutable_object()->set_name("e1");
  update.mutable_object()->set_class_name("host");
  pb::ObjectRecord stored;
  {
    grpc::ClientContext ctx;
    ctx.AddMetadata(wire::kSessionMetadataKey, reply.token());
    ASSERT_TRUE(stub->UpdateObject(&ctx, update, &stored).ok());
  }
  EXPECT_EQ(stored.modifier(), "anyone");
  EXPECT_EQ(stored.modifier_host(), "localhost");
  // The lock goes with the server, so it has to be destroyed before the same options can open the
  // file again.
  server.reset();

  // Unlocked again, and the write is kept.
  ASSERT_EQ(EmbeddedServer::Open(options, &second, &message), VORN_S_OK) << message;
  auto stub2 = pb::ObjectDatabase::NewStub(second->Channel());
  {
    grpc::ClientContext ctx;
    // This overwrites reply, so the token sent below is one the second server issued, not the
    // first one's.
    ASSERT_TRUE(stub2->Login(&ctx, login, &reply).ok());
  }
  grpc::ClientContext ctx;
  ctx.AddMetadata(wire::kSessionMetadataKey, reply.token());
  pb::ObjectKey key;
  key.set_table("hosts");
  key.set_name("e1");
  // Only the first server was asked to store e1, so finding it here shows that it came back from
  // the file.
  EXPECT_TRUE(stub2->GetObject(&ctx, key, &stored).ok());
}

// The refusal an answer carries, as the client reads it.
Status RefusalOf(const pb::CallAnswer& answer) {
  // Without a refusal, protobuf returns an empty one here, whose code 0 is gRPC's OK; callers that
  // expect a refusal therefore compare the code as well.
  const pb::Refusal& r = answer.refusal();
  return FromGrpc(
      grpc::Status(static_cast<grpc::StatusCode>(r.grpc_code()), r.message(), r.details()));
}

// Its channels' object calls go to the server without gRPC, answered as the
// stream answers them, until the server stops; then they are refused as a
// stopped server refuses, with writes in flight answered first.
TEST(EmbeddedServer, TakesTheObjectCallsOfItsChannelsByItsPortUntilItStops) {
  test::TempDir dir;
  test::WriteFixtureSchema(dir);
  std::unique_ptr<EmbeddedServer> server;
  std::string message;
  ASSERT_EQ(EmbeddedServer::Open({dir.File("local.sqlite"), dir.path(), ""}, &server, &message),
            VORN_S_OK)
      << message;
  std::shared_ptr<grpc::Channel> channel = server->Channel();
  std::shared_ptr<inprocess::ObjectCallPort> port = inprocess::PortOf(channel);
  ASSERT_NE(port, nullptr);
  // Asking for a channel again must lead to the same port, while an ordinary channel has none.
  // gRPC connects lazily, so nothing needs to listen at the address below.
  EXPECT_EQ(inprocess::PortOf(server->Channel()), port);
  EXPECT_EQ(
      inprocess::PortOf(grpc::CreateChannel("127.0.0.1:1", grpc::InsecureChannelCredentials())),
      nullptr);

  auto stub = pb::ObjectDatabase::NewStub(channel);
  pb::LoginRequest login;
  login.set_user("anyone");
  pb::LoginReply reply;
  {
    grpc::ClientContext ctx;
    ASSERT_TRUE(stub->Login(&ctx, login, &reply).ok());
  }
  // A deadline is a point in time, so it is worked out afresh for each call; one computed once
  // would run out during the test.
  const auto deadline = [] { return std::chrono::system_clock::now() + std::chrono::seconds(30); };
  const auto call = [&](const std::string& token, const pb::ObjectCall& c) {
    pb::CallAnswer answer;
    // The result tells only whether an answer came. A refusal is an answer too: Call gives true
    // and the refusal is inside.
    EXPECT_TRUE(port->Call(token, c, deadline(), &answer));
    return answer;
  };
  // The same answers as the stream's, refusals included.
  pb::ObjectCall read;
  read.mutable_read()->set_table("hosts");
  read.mutable_read()->set_name("e1");
  pb::ObjectCall create;
  pb::UpdateRequest* update = create.mutable_update();
  update->set_create(true);
  update->mutable_object()->set_table("hosts");
  update->mutable_object()->set_name("e1");
  update->mutable_object()->set_class_name("host");
  pb::ObjectCall lock;
  *lock.mutable_lock() = read.read();
  {
    grpc::ClientContext ctx;
    ctx.AddMetadata(wire::kSessionMetadataKey, reply.token());
    auto stream = stub->ObjectCalls(&ctx);
    // The order matters. The first read finds no e1, so refusals are compared; after the create,
    // the same read finds it. Each call goes over the stream first and then by the port, so the
    // stream's create stores e1 and the port's is refused. Both locks come from one session, so
    // their answers can be equal.
    for (const pb::ObjectCall* c : {&read, &create, &read, &create, &lock, &lock}) {
      pb::CallAnswer streamed;
      ASSERT_TRUE(stream->Write(*c) && stream->Read(&streamed));
      const pb::CallAnswer direct = call(reply.token(), *c);
      // A write each way: the second is refused, the object exists by then.
      if (c == &create) continue;
      EXPECT_EQ(direct.SerializeAsString(), streamed.SerializeAsString()) << c->DebugString();
    }
    // Ends the client's side first; Finish would otherwise wait on a server that still expects
    // calls.
    stream->WritesDone();
    EXPECT_TRUE(stream->Finish().ok());
  }
  EXPECT_TRUE(call(reply.token(), read).has_object());
  EXPECT_EQ(RefusalOf(call(reply.token(), create)).code(), VORN_E_OBJECT_EXISTS);
  EXPECT_EQ(RefusalOf(call("no such token", read)).code(), VORN_E_SESSION);

  // Writers on several threads while the server stops: each write is
  // answered, stored or refused as stopped, and nothing reaches the engine
  // after it has gone.
  pb::ObjectCall rewrite = create;
  // Without the create flag the same request updates e1 and can succeed again and again; with it,
  // every write would be refused because e1 exists.
  rewrite.mutable_update()->set_create(false);
  std::atomic<int> written{0};
  std::atomic<int> refused{0};
  std::vector<std::thread> writers;
  for (int i = 0; i < 4; ++i) {
    // The threads use the test's locals by reference and must be joined before it returns. Between
    // here and the join use only EXPECT: a failing ASSERT would return early and destroy running
    // threads, which ends the process.
    writers.emplace_back([&] {
      for (int n = 0; n < 2000; ++n) {
        pb::CallAnswer answer;
        if (!port->Call(reply.token(), rewrite, deadline(), &answer)) return;
        if (answer.has_object()) {
          ++written;
          continue;
        }
        // The stop is the only accepted reason for a refusal, and a writer ends at its first one.
        EXPECT_EQ(RefusalOf(answer).code(), VORN_E_NOT_CONNECTED) << RefusalOf(answer).message();
        ++refused;
        return;
      }
    });
  }
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // Lets 20 writes through so that the stop lands among busy writers. The time bound keeps a stuck
  // server from hanging the test, and an early refusal ends the wait to fail the check below.
  while (written < 20 && refused == 0 && std::chrono::steady_clock::now() < until)
    std::this_thread::yield();
  EXPECT_EQ(refused, 0);  // none before the stop
  // The writers may be inside Call at this moment; the test's own shared pointer keeps the port
  // alive beyond the server.
  server.reset();
  for (std::thread& t : writers) t.join();
  EXPECT_GT(written, 0);
  // Even with the server gone the port still gives an answer, as the lambda expects true from
  // Call.
  const Status after = RefusalOf(call(reply.token(), read));
  EXPECT_EQ(after.code(), VORN_E_NOT_CONNECTED);
  EXPECT_EQ(after.message(), "The server is shutting down.");
}

// The folder "nothing" is never made, so there is no schema to load. Only the sign of the result
// is checked, which lets the exact failure code change, but the message must name the failed step.
TEST(EmbeddedServer, ReportsABadSchemaFolder) {
  test::TempDir dir;
  std::unique_ptr<EmbeddedServer> server;
  std::string message;
  EXPECT_LT(
      EmbeddedServer::Open({dir.File("x.sqlite"), dir.File("nothing"), ""}, &server, &message), 0);
  EXPECT_EQ(server, nullptr);
  EXPECT_NE(message.find("Cannot create the local database"), std::string::npos) << message;
}

}  // namespace
}  // namespace varnik::server
