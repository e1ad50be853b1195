// The gRPC service ObjectDatabase (proto/varnik.proto) as a thin adapter
// over the Engine: metadata to session, messages to core types, Status to
// grpc::Status. The calls run on gRPC's callback API: a short call is
// answered on the thread that received it (a read or a lock is shorter than
// a hand-over to another thread); a write is answered by the write queue
// once durable, holding no thread while it waits; a login's password check
// runs on a few threads of the service's own. The streams (QueryStream,
// SearchStream, NoticeStream, CallStream) hold no thread while they wait on their
// client.
//
// Threads: gRPC calls the handlers on its own threads, several at once.
#pragma once

#include <string>

#include "core/Engine.h"
#include "service/StreamLimits.h"
#include "service/WorkerPool.h"
#include "service/WriteWatchdog.h"
#include "varnik.grpc.pb.h"

namespace varnik::server {

// Every method on the callback API but SearchCandidates.
using CallbackBase = varnik::v1::ObjectDatabase::WithCallbackMethod_Login<
    varnik::v1::ObjectDatabase::WithCallbackMethod_Logout<
        varnik::v1::ObjectDatabase::WithCallbackMethod_GetObject<
            varnik::v1::ObjectDatabase::WithCallbackMethod_ObjectCalls<
                varnik::v1::ObjectDatabase::WithCallbackMethod_GetObjects<
                    varnik::v1::ObjectDatabase::WithCallbackMethod_QueryObjects<
                        varnik::v1::ObjectDatabase::WithCallbackMethod_UpdateObject<
                            varnik::v1::ObjectDatabase::WithCallbackMethod_SaveObject<
                                varnik::v1::ObjectDatabase::WithCallbackMethod_DeleteObject<
                                    varnik::v1::ObjectDatabase::WithCallbackMethod_AcquireLock<
                                        varnik::v1::ObjectDatabase::WithCallbackMethod_ReleaseLock<
                                            varnik::v1::ObjectDatabase::WithCallbackMethod_Notices<
                                                varnik::v1::ObjectDatabase::
                                                    WithCallbackMethod_SearchTables<
                                                        varnik::v1::ObjectDatabase::
                                                            Service>>>>>>>>>>>>>;

class ObjectDatabaseService final : public CallbackBase {
 public:
  // engine must outlive the service. fixedHost non-empty: the client host of
  // every session (the in-process channel has no network peer). The stream
  // bounds count query streams; notice and call streams are bounded per connection.
  ObjectDatabaseService(Engine& engine, std::string fixedHost, StreamBounds streamBounds = {});

  grpc::ServerUnaryReactor* Login(grpc::CallbackServerContext* context,
                                  const varnik::v1::LoginRequest* request,
                                  varnik::v1::LoginReply* reply) override;
  grpc::ServerUnaryReactor* Logout(grpc::CallbackServerContext* context,
                                   const varnik::v1::Empty* request,
                                   varnik::v1::Empty* reply) override;
  grpc::ServerUnaryReactor* GetObject(grpc::CallbackServerContext* context,
                                      const varnik::v1::ObjectKey* request,
                                      varnik::v1::ObjectRecord* reply) override;
  // Reads, writes and locks on one stream (CallStream), bounded as the
  // notice streams.
  grpc::ServerBidiReactor<varnik::v1::ObjectCall, varnik::v1::CallAnswer>* ObjectCalls(
      grpc::CallbackServerContext* context) override;
  grpc::ServerUnaryReactor* GetObjects(grpc::CallbackServerContext* context,
                                       const varnik::v1::ObjectKeys* request,
                                       varnik::v1::ObjectBatch* reply) override;
  grpc::ServerWriteReactor<varnik::v1::ObjectBatch>* QueryObjects(
      grpc::CallbackServerContext* context, const varnik::v1::QueryRequest* request) override;
  grpc::ServerUnaryReactor* UpdateObject(grpc::CallbackServerContext* context,
                                         const varnik::v1::UpdateRequest* request,
                                         varnik::v1::ObjectRecord* reply) override;
  grpc::ServerUnaryReactor* SaveObject(grpc::CallbackServerContext* context,
                                       const varnik::v1::UpdateRequest* request,
                                       varnik::v1::ObjectRecord* reply) override;
  grpc::ServerUnaryReactor* DeleteObject(grpc::CallbackServerContext* context,
                                         const varnik::v1::DeleteRequest* request,
                                         varnik::v1::Empty* reply) override;
  grpc::ServerUnaryReactor* AcquireLock(grpc::CallbackServerContext* context,
                                        const varnik::v1::ObjectKey* request,
                                        varnik::v1::Empty* reply) override;
  grpc::ServerUnaryReactor* ReleaseLock(grpc::CallbackServerContext* context,
                                        const varnik::v1::ObjectKey* request,
                                        varnik::v1::Empty* reply) override;
  // A short stream on a call thread: it writes at most a page of names at
  // a time and is counted with the query streams.
  grpc::Status SearchCandidates(
      grpc::ServerContext* context, const varnik::v1::SearchRequest* request,
      grpc::ServerWriter<varnik::v1::SearchCandidateBatch>* writer) override;
  // Counted with the query streams too (SearchStream).
  grpc::ServerWriteReactor<varnik::v1::SearchCandidateBatch>* SearchTables(
      grpc::CallbackServerContext* context,
      const varnik::v1::SearchTablesRequest* request) override;
  grpc::ServerWriteReactor<varnik::v1::Notice>* Notices(grpc::CallbackServerContext* context,
                                                        const varnik::v1::Empty* request) override;

 private:
  Status SessionOf(grpc::ServerContextBase* context, std::shared_ptr<Session>* out);

  Engine& m_engine;
  const std::string m_fixedHost;
  StreamLimits m_queryStreams;
  StreamLimits m_noticeStreams;
  StreamLimits m_callStreams;
  WriteWatchdog m_watchdog;
  WorkerPool m_logins;  // password checks, off gRPC's threads
};

}  // namespace varnik::server
