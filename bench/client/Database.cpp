/*
 * Builds a benchmark database by feeding generated objects into server::CreateDatabase, and opens
 * and closes client sessions over gRPC. BuildDatabase loads a generator, works out how many
 * objects to ask it for, and passes a callback in the options that adds the big table first and
 * the other tables after it. Session::Open logs in and uses the token and schema from the reply to
 * make the database handle; the destructor releases that handle and logs out with the same token.
 */
#include "Database.h"

#include <grpcpp/client_context.h>
#include <grpcpp/create_channel.h>
#include <grpcpp/security/credentials.h>
#include <grpcpp/support/channel_arguments.h>

#include <algorithm>
#include <cstdio>

#include "core/DatabaseFile.h"
#include "generator/Generator.h"
#include "varnik.grpc.pb.h"
#include "vorn_internal/Database.h"

namespace varnik::bench {

namespace {

using server::Status;

// How many objects GenerateDatabase must be asked for so that, with kBigTable's
// share left out and tableObjects added, the whole comes to about total.
uint64_t RestRequest(const generator::Generator& gen, uint64_t tableObjects, uint64_t total) {
  // Nothing is left for the other tables, as when both counts are equal. This also keeps the
  // unsigned subtraction below from wrapping.
  if (total <= tableObjects) return 0;
  const uint64_t probe = 1000000;
  uint64_t share = 0;
  for (const auto& t : gen.PlanDatabase(probe)) {
    if (t.table == kBigTable) share = t.count;
  }
  // If the plan gives kBigTable 200000 of the 1000000 probe objects, rest is 0.8. For a total of
  // 1000000 with 100000 in the big table, 900000 / 0.8 asks for 1125000, of which 225000 are
  // dropped later and 900000 stay.
  const double rest = static_cast<double>(probe - share) / probe;
  return static_cast<uint64_t>(static_cast<double>(total - tableObjects) / rest);
}

}  // namespace

bool BuildDatabase(const std::string& path, const std::string& schemaDir, uint64_t tableObjects,
                   uint64_t totalObjects, std::string* error) {
  std::shared_ptr<generator::Generator> gen = generator::Generator::Load(schemaDir, {}, error);
  if (!gen) return false;
  const uint64_t rest = RestRequest(*gen, tableObjects, totalObjects);
  server::CreateOptions options;
  options.schemaDir = schemaDir;
  // The big table's objects refer to objects of the other tables by the
  // generator's nominal counts, which the rest of the plan does not match.
  options.checkReferenceTargets = false;
  options.extra = [gen, tableObjects,
                   rest](const std::function<Status(const nlohmann::json&)>& add) {
    Status failed;
    // The generator sees only true or false, so the status of a refused add is kept in failed and
    // looked at before the generator's own error.
    auto sink = [&](nlohmann::json&& object) {
      failed = add(object);
      return failed.ok();
    };
    auto big = gen->GenerateTable(kBigTable, tableObjects, sink);
    if (!failed.ok()) return failed;
    if (!big.ok()) return Status(VORN_E_FAIL, big.error);
    // The big table has its objects already; the database plan would give
    // it objects of the same names.
    auto others = gen->GenerateDatabase(rest, [&](nlohmann::json&& object) {
      if (object.value("table", "") == kBigTable) return true;
      return sink(std::move(object));
    });
    if (!failed.ok()) return failed;
    if (!others.ok()) return Status(VORN_E_FAIL, others.error);
    return Status::Ok();
  };
  server::CreateSummary summary;
  Status s = server::CreateDatabase(path, options, &summary);
  if (!s.ok()) {
    *error = s.message();
    return false;
  }
  return true;
}

std::unique_ptr<Session> Session::Open(std::shared_ptr<grpc::Channel> channel,
                                       const std::string& user, const std::string& password,
                                       std::string* error) {
  auto stub = varnik::v1::ObjectDatabase::NewStub(channel);
  varnik::v1::LoginRequest request;
  request.set_user(user);
  request.set_password(password);
  varnik::v1::LoginReply reply;
  grpc::ClientContext context;
  vorn::SetDeadline(&context, 30);
  grpc::Status status = stub->Login(&context, request, &reply);
  if (!status.ok()) {
    vorn::StatusFromGrpc(status, error);
    return nullptr;
  }
  // Made only after the login, so the destructor has a channel and a token to log out with.
  std::unique_ptr<Session> session(new Session);
  session->m_channel = channel;
  session->m_token = reply.token();
  session->m_db = vorn::CreateDatabase(channel, reply.token(), reply.schema());
  return session;
}

Session::~Session() {
  VORNHandleRelease(m_db);
  auto stub = varnik::v1::ObjectDatabase::NewStub(m_channel);
  grpc::ClientContext context;
  context.AddMetadata(wire::kSessionMetadataKey, m_token);
  // Bounds the time the destructor can wait; the result of Logout is ignored.
  vorn::SetDeadline(&context, 5);
  varnik::v1::Empty in, out;
  stub->Logout(&context, in, &out);
}

std::shared_ptr<grpc::Channel> OwnTcpChannel(const std::string& address) {
  grpc::ChannelArguments args;
  // gRPC otherwise lets channels with the same target and arguments share a connection.
  args.SetInt(GRPC_ARG_USE_LOCAL_SUBCHANNEL_POOL, 1);
  args.SetMaxReceiveMessageSize(64 << 20);
  return grpc::CreateCustomChannel(address, grpc::InsecureChannelCredentials(), args);
}

}  // namespace varnik::bench
