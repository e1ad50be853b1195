// The gRPC service ObjectDatabase (proto/varnik.proto) as a thin adapter
// over the Engine: metadata to session, messages to core types, Status to
// grpc::Status. The short calls run on gRPC's synchronous threads, but for
// GetObject, answered on the callback API where it arrives (a read is
// shorter than a hand-over to another thread); the two streams on the
// callback API too (QueryStream, NoticeStream), so that a stream waiting on
// its client holds no thread.
//
// Threads: gRPC calls the handlers on its own threads, several at once.
#pragma once

#include <string>

#include "core/Engine.h"
#include "service/StreamLimits.h"
#include "service/WriteWatchdog.h"
#include "varnik.grpc.pb.h"

namespace varnik::server {

class ObjectDatabaseService final : public varnik::v1::ObjectDatabase::WithCallbackMethod_GetObject<
                                        varnik::v1::ObjectDatabase::WithCallbackMethod_QueryObjects<
                                            varnik::v1::ObjectDatabase::WithCallbackMethod_Notices<
                                                varnik::v1::ObjectDatabase::Service>>> {
 public:
  // engine must outlive the service. fixedHost non-empty: the client host of
  // every session (the in-process channel has no network peer). The stream
  // bounds count query streams; notice streams are bounded per connection.
  ObjectDatabaseService(Engine& engine, std::string fixedHost, StreamBounds streamBounds = {});

  grpc::Status Login(grpc::ServerContext* context, const varnik::v1::LoginRequest* request,
                     varnik::v1::LoginReply* reply) override;
  grpc::Status Logout(grpc::ServerContext* context, const varnik::v1::Empty* request,
                      varnik::v1::Empty* reply) override;
  grpc::ServerUnaryReactor* GetObject(grpc::CallbackServerContext* context,
                                      const varnik::v1::ObjectKey* request,
                                      varnik::v1::ObjectRecord* reply) override;
  grpc::Status GetObjects(grpc::ServerContext* context, const varnik::v1::ObjectKeys* request,
                          varnik::v1::ObjectBatch* reply) override;
  grpc::ServerWriteReactor<varnik::v1::ObjectBatch>* QueryObjects(
      grpc::CallbackServerContext* context, const varnik::v1::QueryRequest* request) override;
  grpc::Status UpdateObject(grpc::ServerContext* context, const varnik::v1::UpdateRequest* request,
                            varnik::v1::ObjectRecord* reply) override;
  grpc::Status SaveObject(grpc::ServerContext* context, const varnik::v1::UpdateRequest* request,
                          varnik::v1::ObjectRecord* reply) override;
  grpc::Status DeleteObject(grpc::ServerContext* context, const varnik::v1::DeleteRequest* request,
                            varnik::v1::Empty* reply) override;
  grpc::Status AcquireLock(grpc::ServerContext* context, const varnik::v1::ObjectKey* request,
                           varnik::v1::Empty* reply) override;
  grpc::Status ReleaseLock(grpc::ServerContext* context, const varnik::v1::ObjectKey* request,
                           varnik::v1::Empty* reply) override;
  // A short stream on a call thread: it writes at most a page of names at
  // a time and is counted with the query streams.
  grpc::Status SearchCandidates(
      grpc::ServerContext* context, const varnik::v1::SearchRequest* request,
      grpc::ServerWriter<varnik::v1::SearchCandidateBatch>* writer) override;
  grpc::ServerWriteReactor<varnik::v1::Notice>* Notices(grpc::CallbackServerContext* context,
                                                        const varnik::v1::Empty* request) override;

 private:
  Status SessionOf(grpc::ServerContextBase* context, std::shared_ptr<Session>* out);

  Engine& m_engine;
  const std::string m_fixedHost;
  StreamLimits m_queryStreams;
  StreamLimits m_noticeStreams;
  WriteWatchdog m_watchdog;
};

}  // namespace varnik::server
