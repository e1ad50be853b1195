// The health and reflection services of a served database, asked by a
// plain gRPC client that knows only the standard protocols, as generic
// tools do; and the object database service refusing the same client.
#include <google/protobuf/descriptor.pb.h>
#include <grpcpp/grpcpp.h>
#include <gtest/gtest.h>

#include <chrono>
#include <set>

#include "Fixture.h"
#include "protos/health.grpc.pb.h"
#include "protos/reflection.grpc.pb.h"
#include "server/testing/TestServer.h"
#include "varnik.grpc.pb.h"

namespace varnik::server {
namespace {

using namespace std::chrono_literals;
using grpc::health::v1::HealthCheckResponse;
namespace reflection = grpc::reflection::v1alpha;

// Each test gets a server of its own, without accounts: none of these calls logs in.
class StandardServicesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::WriteFixtureSchema(dir);
    testing::TestServerOptions options;
    options.schemaDir = dir.path();
    std::string error;
    server = testing::TestServer::Start(options, &error);
    ASSERT_NE(server, nullptr) << error;
    channel = grpc::CreateChannel(server->Address(), grpc::InsecureChannelCredentials());
  }
  static void Prepare(grpc::ClientContext* ctx) {
    ctx->set_deadline(std::chrono::system_clock::now() + 10s);
  }
  // Makes one blocking call, so the stub and the context may end with the function. The plain gRPC
  // status is returned because the tests compare standard codes.
  grpc::Status Health(const std::string& service, HealthCheckResponse* reply) {
    auto stub = grpc::health::v1::Health::NewStub(channel);
    grpc::health::v1::HealthCheckRequest request;
    request.set_service(service);
    grpc::ClientContext ctx;
    Prepare(&ctx);
    return stub->Check(&ctx, request, reply);
  }
  // Sends each request on one reflection stream; gives the replies.
  std::vector<reflection::ServerReflectionResponse> Reflect(
      const std::vector<reflection::ServerReflectionRequest>& requests) {
    auto stub = reflection::ServerReflection::NewStub(channel);
    grpc::ClientContext ctx;
    Prepare(&ctx);
    auto stream = stub->ServerReflectionInfo(&ctx);
    std::vector<reflection::ServerReflectionResponse> replies;
    // Requests and replies go strictly in turn, so reply i belongs to request i. A failed write or
    // read ends the loop early and gives fewer replies than requests; the caller must check the
    // count before using an index.
    for (const auto& request : requests) {
      reflection::ServerReflectionResponse reply;
      if (!stream->Write(request) || !stream->Read(&reply)) break;
      replies.push_back(reply);
    }
    // Tells the server that no more requests come, so that it can end the stream; Finish waits for
    // that end.
    stream->WritesDone();
    EXPECT_TRUE(stream->Finish().ok());
    return replies;
  }

  // Destroyed from the bottom up: the channel, then the server, then the directory its files are
  // in.
  test::TempDir dir;
  std::unique_ptr<testing::TestServer> server;
  std::shared_ptr<grpc::Channel> channel;
};

TEST_F(StandardServicesTest, HealthAnswersWithoutASession) {
  for (const std::string service : {"", "varnik.v1.ObjectDatabase"}) {
    HealthCheckResponse reply;
    const grpc::Status status = Health(service, &reply);
    ASSERT_TRUE(status.ok()) << "'" << service << "': " << status.error_message();
    EXPECT_EQ(reply.status(), HealthCheckResponse::SERVING) << service;
  }
  HealthCheckResponse reply;
  // A name the server does not know is an error of the call itself, not a reply with another
  // serving status.
  EXPECT_EQ(Health("no.such.Service", &reply).error_code(), grpc::StatusCode::NOT_FOUND);
}

TEST_F(StandardServicesTest, ReflectionListsTheServicesAndDescribesTheProtocol) {
  reflection::ServerReflectionRequest list;
  // Setting this field is what makes the request a listing; a request carries one kind of question
  // only.
  list.set_list_services("");
  reflection::ServerReflectionRequest describe;
  describe.set_file_containing_symbol("varnik.v1.ObjectDatabase");
  const auto replies = Reflect({list, describe});
  ASSERT_EQ(replies.size(), 2u);

  std::set<std::string> services;
  for (const auto& s : replies[0].list_services_response().service()) services.insert(s.name());
  for (const char* name : {"varnik.v1.ObjectDatabase", "grpc.health.v1.Health",
                           "grpc.reflection.v1alpha.ServerReflection"})
    EXPECT_TRUE(services.count(name)) << name;

  ASSERT_TRUE(replies[1].has_file_descriptor_response())
      << replies[1].error_response().error_message();
  std::set<std::string> methods;
  // Each entry is a serialized file description, and files it depends on may be among them. So the
  // methods are collected only from the service whose package and name together give
  // 'varnik.v1.ObjectDatabase'.
  for (const std::string& bytes : replies[1].file_descriptor_response().file_descriptor_proto()) {
    google::protobuf::FileDescriptorProto file;
    ASSERT_TRUE(file.ParseFromString(bytes));
    for (const auto& service : file.service()) {
      if (file.package() + "." + service.name() != "varnik.v1.ObjectDatabase") continue;
      for (const auto& method : service.method()) methods.insert(method.name());
    }
  }
  EXPECT_TRUE(methods.count("Login"));
  EXPECT_TRUE(methods.count("QueryObjects"));
}

TEST_F(StandardServicesTest, TheObjectDatabaseRefusesTheSameClientWithoutASession) {
  auto stub = varnik::v1::ObjectDatabase::NewStub(channel);
  varnik::v1::ObjectKey key;
  key.set_table("hosts");
  key.set_name("a");
  varnik::v1::ObjectRecord reply;
  grpc::ClientContext ctx;
  Prepare(&ctx);
  // The call carries no session metadata. A generic tool sees the plain gRPC code, so that is
  // compared here without converting it to a Status.
  EXPECT_EQ(stub->GetObject(&ctx, key, &reply).error_code(), grpc::StatusCode::UNAUTHENTICATED);
}

}  // namespace
}  // namespace varnik::server
