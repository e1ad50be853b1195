#include "service/ObjectDatabaseService.h"

#include <algorithm>

#include "service/CallSession.h"
#include "service/GrpcStatus.h"
#include "service/NoticeStream.h"
#include "service/PeerHost.h"
#include "service/QueryStream.h"

namespace varnik::server {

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

ObjectDatabaseService::ObjectDatabaseService(Engine& engine, std::string fixedHost,
                                             StreamBounds streamBounds)
    : m_engine(engine),
      m_fixedHost(std::move(fixedHost)),
      m_queryStreams(streamBounds),
      // Notice streams wait on nothing and hold no batch: one per session.
      m_noticeStreams({streamBounds.perConnection, SIZE_MAX, streamBounds.writeTimeout}) {}

Status ObjectDatabaseService::SessionOf(grpc::ServerContextBase* context,
                                        std::shared_ptr<Session>* out) {
  return SessionOfCall(m_engine, *context, out);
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

grpc::Status ObjectDatabaseService::SearchCandidates(
    grpc::ServerContext* context, const varnik::v1::SearchRequest* request,
    grpc::ServerWriter<varnik::v1::SearchCandidateBatch>* writer) {
  std::shared_ptr<Session> session;
  Status s = SessionOf(context, &session);
  if (!s.ok()) return ToGrpc(s);
  const std::string connection = context->peer();
  s = m_queryStreams.Open(connection);
  if (!s.ok()) return ToGrpc(s);
  s = m_engine.SearchCandidates(*session, request->table(), request->text(), request->flags(),
                                [&](std::vector<std::string>&& names) {
                                  if (context->IsCancelled()) return false;
                                  varnik::v1::SearchCandidateBatch batch;
                                  for (std::string& name : names) batch.add_names(std::move(name));
                                  return writer->Write(batch);
                                });
  m_queryStreams.Close(connection);
  return ToGrpc(s);
}

grpc::ServerUnaryReactor* ObjectDatabaseService::GetObject(grpc::CallbackServerContext* context,
                                                           const varnik::v1::ObjectKey* request,
                                                           varnik::v1::ObjectRecord* reply) {
  // Answered on the thread that received it: a read takes microseconds, and
  // handing it to another thread cost more than the read.
  std::shared_ptr<Session> session;
  Status s = SessionOf(context, &session);
  StoredObject o;
  if (s.ok()) s = m_engine.GetObject(*session, request->table(), request->name(), &o);
  if (s.ok()) ToRecord(std::move(o), reply);
  grpc::ServerUnaryReactor* reactor = context->DefaultReactor();
  reactor->Finish(ToGrpc(s));
  return reactor;
}

grpc::Status ObjectDatabaseService::GetObjects(grpc::ServerContext* context,
                                               const varnik::v1::ObjectKeys* request,
                                               varnik::v1::ObjectBatch* reply) {
  // Well below the client's 4 MiB receive limit, with one whole body past it.
  constexpr size_t kMaxReplyBytes = 1 << 20;
  std::shared_ptr<Session> session;
  Status s = SessionOf(context, &session);
  if (!s.ok()) return ToGrpc(s);
  std::vector<Engine::ObjectKey> keys;
  keys.reserve(static_cast<size_t>(request->keys_size()));
  for (const auto& key : request->keys()) keys.emplace_back(key.table(), key.name());
  std::vector<StoredObject> objects;
  s = m_engine.GetObjects(*session, keys, kMaxReplyBytes, &objects);
  if (!s.ok()) return ToGrpc(s);
  for (StoredObject& o : objects) ToRecord(std::move(o), reply->add_objects());
  return grpc::Status::OK;
}

grpc::ServerWriteReactor<varnik::v1::ObjectBatch>* ObjectDatabaseService::QueryObjects(
    grpc::CallbackServerContext* context, const varnik::v1::QueryRequest* request) {
  return QueryStream::Start(m_engine, m_queryStreams, m_watchdog, context, *request);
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

grpc::Status ObjectDatabaseService::SaveObject(grpc::ServerContext* context,
                                               const varnik::v1::UpdateRequest* request,
                                               varnik::v1::ObjectRecord* reply) {
  std::shared_ptr<Session> session;
  Status s = SessionOf(context, &session);
  if (!s.ok()) return ToGrpc(s);
  const auto& r = request->object();
  StoredObject in{r.table(), r.name(), r.class_name(), 0, {}, {}, r.body()};
  StoredObject stored;
  varnik::v1::SaveStep refused = varnik::v1::SAVE_STEP_NONE;
  s = m_engine.Save(session, in, request->create(), request->expected_version(), &stored, &refused);
  if (s.ok()) ToRecord(std::move(stored), reply);
  return ToGrpc(s, refused);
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

grpc::ServerWriteReactor<varnik::v1::Notice>* ObjectDatabaseService::Notices(
    grpc::CallbackServerContext* context, const varnik::v1::Empty*) {
  return NoticeStream::Start(m_engine, m_noticeStreams, context);
}

}  // namespace varnik::server
