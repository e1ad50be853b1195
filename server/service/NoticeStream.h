// Notices on gRPC's callback API: the stream stays open for as long as its
// session lives, holding no thread. It ends when the session ends or the
// server stops; when the client closes it (or goes away), the session ends.
//
// Threads: gRPC runs the reactions on its own threads; the engine calls the
// end of the session on the thread that ends it.
#pragma once

#include <grpcpp/support/server_callback.h>

#include <memory>
#include <mutex>
#include <string>

#include "core/Engine.h"
#include "service/StreamLimits.h"
#include "varnik.pb.h"

namespace varnik::server {

class NoticeStream final : public grpc::ServerWriteReactor<varnik::v1::Notice>,
                           public std::enable_shared_from_this<NoticeStream> {
 public:
  // Starts the stream of one call; gRPC holds the reactor until OnDone.
  static grpc::ServerWriteReactor<varnik::v1::Notice>* Start(Engine& engine, StreamLimits& limits,
                                                             grpc::CallbackServerContext* context);

  NoticeStream(Engine& engine, StreamLimits& limits, grpc::CallbackServerContext* context);
  void OnCancel() override;
  void OnDone() override;

 private:
  void Begin();
  // Finish, at most once whoever calls it first.
  void End(const Status& why);

  Engine& m_engine;
  StreamLimits& m_limits;
  grpc::CallbackServerContext* const m_context;
  const std::string m_connection;
  bool m_counted = false;
  std::shared_ptr<NoticeStream> m_self;  // gRPC's hold on the reactor, until OnDone
  Engine::WatchId m_watch = 0;
  std::mutex m_mutex;  // guards m_finished
  bool m_finished = false;
};

}  // namespace varnik::server
