/*
 * Tests a server that runs inside the calling process on a local database file. One test follows a
 * file through creation, locking, login, a write, closing and reopening; the other checks the
 * error for a missing schema folder.
 */
#include <gtest/gtest.h>

#include "Fixture.h"
#include "server/EmbeddedServer.h"
#include "service/GrpcStatus.h"
#include "varnik.grpc.pb.h"

namespace varnik::server {
namespace {

namespace pb = varnik::v1;

TEST(EmbeddedServer, CreatesLocksAndServesTheFileInProcess) {
  test::TempDir dir;
  test::WriteFixtureSchema(dir);
  // The folder sub does not exist yet, so Open has to make it along with the file.
  EmbeddedOptions options{dir.File("sub/local.sqlite"), dir.path(), ""};
  std::unique_ptr<EmbeddedServer> server;
  std::string message;
  ASSERT_EQ(EmbeddedServer::Open(options, &server, &message), VORN_S_OK) << message;

  std::unique_ptr<EmbeddedServer> second;
  // The lock also holds against a second server in the same process.
  EXPECT_EQ(EmbeddedServer::Open(options, &second, &message), VORN_E_DB_IN_USE);
  EXPECT_EQ(second, nullptr);
  EXPECT_NE(message.find("in use"), std::string::npos) << message;

  auto stub = pb::ObjectDatabase::NewStub(server->Channel());
  pb::LoginRequest login;
  login.set_user("anyone");  // no password: the file is the user's own
  pb::LoginReply reply;
  {
    // A ClientContext serves one call only, hence a new one in its own scope for each.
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
    // The token from Login ties the call to its session, whose user and host are then stored as
    // the modifier.
    ctx.AddMetadata(wire::kSessionMetadataKey, reply.token());
    ASSERT_TRUE(stub->UpdateObject(&ctx, update, &stored).ok());
  }
  EXPECT_EQ(stored.modifier(), "anyone");
  EXPECT_EQ(stored.modifier_host(), "localhost");
  // Destroying the server releases the file; the first stub must not be used from here on.
  server.reset();

  // Unlocked again, and the write is kept.
  ASSERT_EQ(EmbeddedServer::Open(options, &second, &message), VORN_S_OK) << message;
  auto stub2 = pb::ObjectDatabase::NewStub(second->Channel());
  {
    grpc::ClientContext ctx;
    ASSERT_TRUE(stub2->Login(&ctx, login, &reply).ok());
  }
  grpc::ClientContext ctx;
  // The token of the second login, as reply was filled again.
  ctx.AddMetadata(wire::kSessionMetadataKey, reply.token());
  pb::ObjectKey key;
  key.set_table("hosts");
  key.set_name("e1");
  EXPECT_TRUE(stub2->GetObject(&ctx, key, &stored).ok());
}

TEST(EmbeddedServer, ReportsABadSchemaFolder) {
  test::TempDir dir;
  std::unique_ptr<EmbeddedServer> server;
  std::string message;
  // Failures are negative codes, so this accepts any of them and leaves the details to the
  // message.
  EXPECT_LT(
      EmbeddedServer::Open({dir.File("x.sqlite"), dir.File("nothing"), ""}, &server, &message), 0);
  EXPECT_EQ(server, nullptr);
  EXPECT_NE(message.find("Cannot create the local database"), std::string::npos) << message;
}

}  // namespace
}  // namespace varnik::server
