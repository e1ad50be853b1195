// Notices on gRPC's callback API: the stream stays open for as long as its
// session lives, holding no thread. It ends when the session ends or the
// server stops; when the client closes it (or goes away), the session ends.
//
// It carries the changes other sessions commit: the engine's notice hub
// fills a bounded queue of the stream's own, and the stream writes one
// message at a time, the next once the last is done. A message is one
// notice, or for a client that asked for batches, the notices waiting (up
// to kMostInOneMessage): each message costs gRPC about as much as another
// whatever it holds, and under load the queue fills faster than one notice
// at a time leaves. While more wait, each write asks gRPC to hold it for the
// next, so that a burst leaves in few socket writes; the last of a burst
// goes out at once. A client that reads nothing holds one message in flight
// and at most the queue's capacity; beyond that the queue turns into one
// resync notice.
//
// Threads: gRPC runs the reactions on its own threads; the engine calls the
// end of the session on the thread that ends it; the hub wakes the stream
// on the hub's own thread.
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
  void OnWriteDone(bool ok) override;
  void OnCancel() override;
  void OnDone() override;

 private:
  void Begin();
  // Starts the write of the next queued notice, unless one is in flight.
  void SendNext();
  // Finish, at most once whoever calls it first.
  void End(const Status& why);

  static constexpr int kMostInOneMessage = 64;

  Engine& m_engine;
  StreamLimits& m_limits;
  grpc::CallbackServerContext* const m_context;
  const std::string m_connection;
  const bool m_batches;  // the client takes several notices in one message
  bool m_counted = false;
  std::shared_ptr<NoticeStream> m_self;  // gRPC's hold on the reactor, until OnDone
  Engine::WatchId m_watch = 0;
  std::shared_ptr<NoticeQueue> m_queue;
  NoticeHub::ListenerId m_listener = 0;
  // Guards the three below, and is held while a write or the finish starts
  // (neither runs a reaction inline), so that no write starts after Finish.
  std::mutex m_mutex;
  bool m_finished = false;
  bool m_writing = false;
  varnik::v1::Notice m_message;  // the message being written
};

}  // namespace varnik::server
