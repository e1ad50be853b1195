#include "service/ObjectDatabaseService.h"

#include <algorithm>

#include "service/GrpcStatus.h"
#include "service/PeerHost.h"

namespace varnik::server {

namespace {

constexpr uint32_t kDefaultBatch = 500;
constexpr uint32_t kMaxBatch = 5000;
// Well below the client's 4 MiB receive limit, whatever the batch size.
constexpr size_t kMaxBatchBytes = 1 << 20;

void ToRecord(StoredObject&& o, varnik::v1::ObjectRecord* r) {
  r->set_table(std::move(o.table));
  r->set_name(std::move(o.name));
  r->set_class_name(std::move(o.className));
  r->set_modified_time(o.modifiedTime);
  r->set_modifier(std::move(o.modifier));
  r->set_modifier_host(std::move(o.modifierHost));
  r->set_body(std::move(o.body));
  r->set_version(o.version);
}

}  // namespace

ObjectDatabaseService::ObjectDatabaseService(Engine& engine, std::string fixedHost)
    : m_engine(engine), m_fixedHost(std::move(fixedHost)) {}

Status ObjectDatabaseService::SessionOf(grpc::ServerContext* context,
                                        std::shared_ptr<Session>* out) {
  const auto& metadata = context->client_metadata();
  auto it = metadata.find(wire::kSessionMetadataKey);
  if (it == metadata.end()) return Status(VORN_E_SESSION, "No session: log in first.");
  return m_engine.Authenticate(std::string(it->second.data(), it->second.size()), out);
}

grpc::Status ObjectDatabaseService::Login(grpc::ServerContext* context,
                                          const varnik::v1::LoginRequest* request,
                                          varnik::v1::LoginReply* reply) {
  const std::string host = m_fixedHost.empty() ? PeerHost(context->peer()) : m_fixedHost;
  std::shared_ptr<Session> session;
  Status s = m_engine.Login(request->user(), request->password(), host, &session);
  if (!s.ok()) return ToGrpc(s);
  reply->set_token(session->token);
  reply->set_read_only(session->readOnly);
  reply->set_restricted(session->restricted);
  reply->set_restriction_code(session->restrictionCode);
  reply->set_server_name(m_engine.options().serverName);
  reply->set_client_host(session->host);
  *reply->mutable_schema() = m_engine.schema().schema();
  return grpc::Status::OK;
}

grpc::Status ObjectDatabaseService::Logout(grpc::ServerContext* context, const varnik::v1::Empty*,
                                           varnik::v1::Empty*) {
  std::shared_ptr<Session> session;
  Status s = SessionOf(context, &session);
  if (s.ok()) m_engine.Logout(*session);
  return ToGrpc(s);
}

grpc::Status ObjectDatabaseService::GetObject(grpc::ServerContext* context,
                                              const varnik::v1::ObjectKey* request,
                                              varnik::v1::ObjectRecord* reply) {
  std::shared_ptr<Session> session;
  Status s = SessionOf(context, &session);
  StoredObject o;
  if (s.ok()) s = m_engine.GetObject(*session, request->table(), request->name(), &o);
  if (s.ok()) ToRecord(std::move(o), reply);
  return ToGrpc(s);
}

grpc::Status ObjectDatabaseService::QueryObjects(
    grpc::ServerContext* context, const varnik::v1::QueryRequest* request,
    grpc::ServerWriter<varnik::v1::ObjectBatch>* writer) {
  std::shared_ptr<Session> session;
  Status s = SessionOf(context, &session);
  if (!s.ok()) return ToGrpc(s);
  std::unique_ptr<ObjectCursor> cursor;
  s = m_engine.StartQuery(*session, request->table(), request->query(), &cursor);
  if (!s.ok()) return ToGrpc(s);
  const uint32_t limit =
      request->batch_size() == 0 ? kDefaultBatch : std::min(request->batch_size(), kMaxBatch);
  varnik::v1::ObjectBatch batch;
  for (bool done = false; !done;) {
    // Once per batch: each check is a system call.
    if (context->IsCancelled())
      return grpc::Status(grpc::StatusCode::CANCELLED, "The query stream was closed.");
    batch.Clear();
    s = cursor->Next(
        limit, kMaxBatchBytes,
        [&](StoredObject&& o) { ToRecord(std::move(o), batch.add_objects()); }, &done);
    if (!s.ok()) return ToGrpc(s);
    if (batch.objects_size() == 0) break;
    grpc::WriteOptions options;
    // A full batch may wait for the next; one cut short because the scan is
    // still looking goes out now (a hinted write can sit until the next ping).
    if (!done && batch.objects_size() >= static_cast<int>(limit)) options.set_buffer_hint();
    if (!writer->Write(batch, options))
      return grpc::Status(grpc::StatusCode::CANCELLED, "The query stream was closed.");
  }
  return grpc::Status::OK;
}

grpc::Status ObjectDatabaseService::UpdateObject(grpc::ServerContext* context,
                                                 const varnik::v1::UpdateRequest* request,
                                                 varnik::v1::ObjectRecord* reply) {
  std::shared_ptr<Session> session;
  Status s = SessionOf(context, &session);
  if (!s.ok()) return ToGrpc(s);
  // Only these four are taken from the client; the modification data never are.
  const auto& r = request->object();
  StoredObject in{r.table(), r.name(), r.class_name(), 0, {}, {}, r.body()};
  StoredObject stored;
  s = m_engine.Update(*session, in, request->create(), request->expected_version(), &stored);
  if (s.ok()) ToRecord(std::move(stored), reply);
  return ToGrpc(s);
}

grpc::Status ObjectDatabaseService::DeleteObject(grpc::ServerContext* context,
                                                 const varnik::v1::DeleteRequest* request,
                                                 varnik::v1::Empty*) {
  std::shared_ptr<Session> session;
  Status s = SessionOf(context, &session);
  if (s.ok())
    s = m_engine.Delete(*session, request->table(), request->name(), request->expected_version());
  return ToGrpc(s);
}

grpc::Status ObjectDatabaseService::AcquireLock(grpc::ServerContext* context,
                                                const varnik::v1::ObjectKey* request,
                                                varnik::v1::Empty*) {
  std::shared_ptr<Session> session;
  Status s = SessionOf(context, &session);
  if (s.ok()) s = m_engine.AcquireLock(session, request->table(), request->name());
  return ToGrpc(s);
}

grpc::Status ObjectDatabaseService::ReleaseLock(grpc::ServerContext* context,
                                                const varnik::v1::ObjectKey* request,
                                                varnik::v1::Empty*) {
  std::shared_ptr<Session> session;
  Status s = SessionOf(context, &session);
  if (s.ok()) s = m_engine.ReleaseLock(*session, request->table(), request->name());
  return ToGrpc(s);
}

grpc::Status ObjectDatabaseService::Notices(grpc::ServerContext* context, const varnik::v1::Empty*,
                                            grpc::ServerWriter<varnik::v1::Notice>* writer) {
  std::shared_ptr<Session> session;
  Status s = SessionOf(context, &session);
  if (!s.ok()) return ToGrpc(s);
  // Headers now, so that the client knows at once that the stream is open.
  writer->SendInitialMetadata();
  return ToGrpc(m_engine.WatchSession(session, [context] { return context->IsCancelled(); }));
}

}  // namespace varnik::server
