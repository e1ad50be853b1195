/*
 * Adapts gRPC calls to the engine: a handler finds the session, runs the engine call and turns the
 * Status into a grpc::Status. Short calls end through Finished before the handler returns, while
 * logins and writes return an unfinished reactor that a pool task or an engine callback finishes
 * later. ToRecord, ToWriteAnswer and WrittenObject convert between messages and StoredObject, and
 * the call stream uses them as well, so a change to them reaches both routes. The long-lived
 * streams live in classes of their own and get the engine and one of three StreamLimits from here.
 */
#include "service/ObjectDatabaseService.h"

#include <algorithm>

#include "service/CallSession.h"
#include "service/CallStream.h"
#include "service/GrpcStatus.h"
#include "service/NoticeStream.h"
#include "service/PeerHost.h"
#include "service/QueryStream.h"
#include "service/SearchStream.h"

namespace varnik::server {

// Moves the strings, so a large body is not copied; o must not be read for its text afterwards.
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

// Clears the body before the conversion, so a client that asked for no body still gets the version
// and the modification fields of the stored object.
void ToWriteAnswer(StoredObject&& o, const varnik::v1::UpdateRequest& request,
                   varnik::v1::ObjectRecord* r) {
  if (request.answer_without_body()) o.body.clear();
  ToRecord(std::move(o), r);
}

// Takes just the table, name, class and body from the client's record. A modifier, modified time
// or version set in that record is ignored: the zero and the two empty values fill those places,
// and the expected version goes to the engine as a separate argument. The initialiser is
// positional, so it depends on the order of StoredObject's fields.
StoredObject WrittenObject(const varnik::v1::UpdateRequest& request) {
  const auto& r = request.object();
  return StoredObject{r.table(), r.name(), r.class_name(), 0, {}, {}, r.body()};
}

// The three limits are separate, so open notice or call streams use up none of the query streams'
// allowance. The login pool's size is fixed here: a configured 0 still gives one thread, and a
// value above kMaxConcurrentChecks gives that maximum.
ObjectDatabaseService::ObjectDatabaseService(Engine& engine, std::string fixedHost,
                                             StreamBounds streamBounds)
    : m_engine(engine),
      m_fixedHost(std::move(fixedHost)),
      m_queryStreams(streamBounds),
      // Notice streams wait on nothing and hold no batch: one per session.
      m_noticeStreams({streamBounds.perConnection, SIZE_MAX, streamBounds.writeTimeout}),
      // Call streams too: one per database, idle but for one answer at a time.
      m_callStreams({streamBounds.perConnection, SIZE_MAX, streamBounds.writeTimeout}),
      // As many as may check passwords at once: more would wait for a turn.
      m_logins(static_cast<size_t>(std::clamp(engine.options().loginThrottle.concurrentChecks, 1,
                                              LoginThrottle::kMaxConcurrentChecks))) {}

// Takes the common base of gRPC's contexts, so that the callback handlers and the synchronous
// SearchCandidates can both use it.
Status ObjectDatabaseService::SessionOf(grpc::ServerContextBase* context,
                                        std::shared_ptr<Session>* out) {
  return SessionOfCall(m_engine, *context, out);
}

namespace {

// Ends a unary call whose reply is already complete. A reactor may be finished once, so a handler
// either returns through here or finishes the reactor itself, not both. gRPC sends the reply
// message with an OK status only; on a refusal the client gets just the status.
grpc::ServerUnaryReactor* Finished(grpc::CallbackServerContext* context, const grpc::Status& s) {
  grpc::ServerUnaryReactor* reactor = context->DefaultReactor();
  reactor->Finish(s);
  return reactor;
}

}  // namespace

grpc::ServerUnaryReactor* ObjectDatabaseService::Login(grpc::CallbackServerContext* context,
                                                       const varnik::v1::LoginRequest* request,
                                                       varnik::v1::LoginReply* reply) {
  grpc::ServerUnaryReactor* reactor = context->DefaultReactor();
  // Worked out before the hand-over and moved into the task, which then needs nothing from
  // context. A fixed host skips the peer lookup.
  std::string host = m_fixedHost.empty() ? PeerHost(context->peer()) : m_fixedHost;
  // The request and reply live until the reactor is finished.
  m_logins.Post([this, reactor, request, reply, host = std::move(host)] {
    std::shared_ptr<Session> session;
    Status s = m_engine.Login(request->user(), request->password(), host, &session);
    // A failed login leaves the reply empty; the client learns the reason from the status.
    if (s.ok()) {
      reply->set_token(session->token);
      reply->set_read_only(session->readOnly);
      reply->set_restricted(session->restricted);
      reply->set_restriction_code(session->restrictionCode);
      reply->set_server_name(m_engine.options().serverName);
      reply->set_client_host(session->host);
      *reply->mutable_schema() = m_engine.schema().schema();
    }
    // Reached by both outcomes and kept last, because request and reply may be freed once the
    // reactor is finished.
    reactor->Finish(ToGrpc(s));
  });
  return reactor;
}

// The request message carries nothing: the session to end is the one the call's metadata names. If
// none is found, that failure is the answer.
grpc::ServerUnaryReactor* ObjectDatabaseService::Logout(grpc::CallbackServerContext* context,
                                                        const varnik::v1::Empty*,
                                                        varnik::v1::Empty*) {
  std::shared_ptr<Session> session;
  Status s = SessionOf(context, &session);
  if (s.ok()) m_engine.Logout(*session);
  return Finished(context, ToGrpc(s));
}

// Runs on a synchronous gRPC thread and keeps it until the search ends. The session is checked
// before a stream is counted, so a call refused for its session takes no place in the limits.
grpc::Status ObjectDatabaseService::SearchCandidates(
    grpc::ServerContext* context, const varnik::v1::SearchRequest* request,
    grpc::ServerWriter<varnik::v1::SearchCandidateBatch>* writer) {
  std::shared_ptr<Session> session;
  Status s = SessionOf(context, &session);
  if (!s.ok()) return ToGrpc(s);
  // Open and Close must get the same text, or the place taken for this connection would not be
  // given back.
  const std::string connection = context->peer();
  s = m_queryStreams.Open(connection);
  if (!s.ok()) return ToGrpc(s);
  s = m_engine.SearchCandidates(*session, request->table(), request->text(), request->flags(),
                                [&](std::vector<std::string>&& names) {
                                  // The callback returns false when the call is cancelled or a
                                  // write fails, as no further names can reach the client.
                                  if (context->IsCancelled()) return false;
                                  varnik::v1::SearchCandidateBatch batch;
                                  for (std::string& name : names) batch.add_names(std::move(name));
                                  return writer->Write(batch);
                                });
  // Runs after a failed search too. A return added between Open and this line would have to close
  // the stream as well.
  m_queryStreams.Close(connection);
  return ToGrpc(s);
}

// The session is looked up inside the stream, so a refusal finishes the stream instead of being
// answered here.
grpc::ServerWriteReactor<varnik::v1::SearchCandidateBatch>* ObjectDatabaseService::SearchTables(
    grpc::CallbackServerContext* context, const varnik::v1::SearchTablesRequest* request) {
  return SearchStream::Start(m_engine, m_queryStreams, m_watchdog, context, *request);
}

// Each step runs only if the one before succeeded, so s ends up holding the first failure, and the
// reply is filled only when both succeeded.
grpc::ServerUnaryReactor* ObjectDatabaseService::GetObject(grpc::CallbackServerContext* context,
                                                           const varnik::v1::ObjectKey* request,
                                                           varnik::v1::ObjectRecord* reply) {
  std::shared_ptr<Session> session;
  Status s = SessionOf(context, &session);
  StoredObject o;
  if (s.ok()) s = m_engine.GetObject(*session, request->table(), request->name(), &o);
  if (s.ok()) ToRecord(std::move(o), reply);
  return Finished(context, ToGrpc(s));
}

grpc::ServerBidiReactor<varnik::v1::ObjectCall, varnik::v1::CallAnswer>*
ObjectDatabaseService::ObjectCalls(grpc::CallbackServerContext* context) {
  return CallStream::Start(m_engine, m_callStreams, m_watchdog, context);
}

// The reply limit of 1 << 20 is 1048576 bytes, a quarter of the 4 MiB a client accepts, which
// leaves room for the body that may run past it. The reply holds what the engine returned, in its
// order; no placeholder is added here for a key without an object.
grpc::ServerUnaryReactor* ObjectDatabaseService::GetObjects(grpc::CallbackServerContext* context,
                                                            const varnik::v1::ObjectKeys* request,
                                                            varnik::v1::ObjectBatch* reply) {
  // Well below the client's 4 MiB receive limit, with one whole body past it.
  constexpr size_t kMaxReplyBytes = 1 << 20;
  std::shared_ptr<Session> session;
  Status s = SessionOf(context, &session);
  if (!s.ok()) return Finished(context, ToGrpc(s));
  std::vector<Engine::ObjectKey> keys;
  keys.reserve(static_cast<size_t>(request->keys_size()));
  for (const auto& key : request->keys()) keys.emplace_back(key.table(), key.name());
  std::vector<StoredObject> objects;
  s = m_engine.GetObjects(*session, keys, kMaxReplyBytes, &objects);
  if (s.ok())
    for (StoredObject& o : objects) ToRecord(std::move(o), reply->add_objects());
  return Finished(context, ToGrpc(s));
}

grpc::ServerWriteReactor<varnik::v1::ObjectBatch>* ObjectDatabaseService::QueryObjects(
    grpc::CallbackServerContext* context, const varnik::v1::QueryRequest* request) {
  return QueryStream::Start(m_engine, m_queryStreams, m_watchdog, context, *request);
}

// Returns while the write is still pending. The object is copied out of the request at once, but
// the callback reads request again for answer_without_body, so it relies on gRPC keeping request
// and reply until Finish.
grpc::ServerUnaryReactor* ObjectDatabaseService::UpdateObject(
    grpc::CallbackServerContext* context, const varnik::v1::UpdateRequest* request,
    varnik::v1::ObjectRecord* reply) {
  std::shared_ptr<Session> session;
  Status s = SessionOf(context, &session);
  if (!s.ok()) return Finished(context, ToGrpc(s));
  // Taken after the session check, since the failing path above has already finished this call's
  // reactor through Finished.
  grpc::ServerUnaryReactor* reactor = context->DefaultReactor();
  m_engine.StartUpdate(std::move(session), WrittenObject(*request), request->create(),
                       request->expected_version(),
                       [reactor, request, reply](const Status& written, StoredObject&& stored) {
                         if (written.ok()) ToWriteAnswer(std::move(stored), *request, reply);
                         // Must stay last in the callback: the reply has to be complete before
                         // Finish, and may be freed after it.
                         reactor->Finish(ToGrpc(written));
                       });
  return reactor;
}

// Works as UpdateObject does, except that the engine also reports a SaveStep, which goes into the
// status so that the client can tell which step refused the save.
grpc::ServerUnaryReactor* ObjectDatabaseService::SaveObject(
    grpc::CallbackServerContext* context, const varnik::v1::UpdateRequest* request,
    varnik::v1::ObjectRecord* reply) {
  std::shared_ptr<Session> session;
  Status s = SessionOf(context, &session);
  if (!s.ok()) return Finished(context, ToGrpc(s));
  grpc::ServerUnaryReactor* reactor = context->DefaultReactor();
  m_engine.StartSave(std::move(session), WrittenObject(*request), request->create(),
                     request->expected_version(),
                     [reactor, request, reply](const Status& written, StoredObject&& stored,
                                               varnik::v1::SaveStep refused) {
                       if (written.ok()) ToWriteAnswer(std::move(stored), *request, reply);
                       reactor->Finish(ToGrpc(written, refused));
                     });
  return reactor;
}

grpc::ServerUnaryReactor* ObjectDatabaseService::DeleteObject(
    grpc::CallbackServerContext* context, const varnik::v1::DeleteRequest* request,
    varnik::v1::Empty*) {
  std::shared_ptr<Session> session;
  Status s = SessionOf(context, &session);
  if (!s.ok()) return Finished(context, ToGrpc(s));
  grpc::ServerUnaryReactor* reactor = context->DefaultReactor();
  // Nothing is sent back but the status, so the callback needs the reactor alone and does not
  // touch the request.
  m_engine.StartDelete(std::move(session), request->table(), request->name(),
                       request->expected_version(),
                       [reactor](const Status& deleted) { reactor->Finish(ToGrpc(deleted)); });
  return reactor;
}

grpc::ServerUnaryReactor* ObjectDatabaseService::AcquireLock(grpc::CallbackServerContext* context,
                                                             const varnik::v1::ObjectKey* request,
                                                             varnik::v1::Empty*) {
  std::shared_ptr<Session> session;
  Status s = SessionOf(context, &session);
  // The engine gets the shared pointer here, whereas ReleaseLock passes a plain reference to the
  // session.
  if (s.ok()) s = m_engine.AcquireLock(session, request->table(), request->name());
  return Finished(context, ToGrpc(s));
}

grpc::ServerUnaryReactor* ObjectDatabaseService::ReleaseLock(grpc::CallbackServerContext* context,
                                                             const varnik::v1::ObjectKey* request,
                                                             varnik::v1::Empty*) {
  std::shared_ptr<Session> session;
  Status s = SessionOf(context, &session);
  if (s.ok()) s = m_engine.ReleaseLock(*session, request->table(), request->name());
  return Finished(context, ToGrpc(s));
}

// Takes no watchdog, unlike QueryObjects, SearchTables and ObjectCalls.
grpc::ServerWriteReactor<varnik::v1::Notice>* ObjectDatabaseService::Notices(
    grpc::CallbackServerContext* context, const varnik::v1::Empty*) {
  return NoticeStream::Start(m_engine, m_noticeStreams, context);
}

}  // namespace varnik::server
