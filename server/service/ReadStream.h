// ReadObjects on gRPC's callback API: reads by name on one stream that the
// client keeps open, saving a call's setup on every read. Each key is
// answered as GetObject answers it (the session looked up again, the same
// engine call, a refusal carried as GetObject's status would carry it), and
// the next key is read only once the answer is written: one answer in
// flight, nothing queued. Counted in its own stream limits (one per
// database, as the notice stream), cancelled by the watchdog when its client
// takes no answer for the write timeout, and ended when the session ends or
// the server stops, so that an idle stream holds back no shutdown. Closing
// it leaves the session as it is.
//
// Threads: gRPC runs the reactions on its own threads; the engine calls the
// end of the session on the thread that ends it; the watchdog calls
// CancelIfStalled on its thread.
#pragma once

#include <grpcpp/support/server_callback.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <string>

#include "core/Engine.h"
#include "service/StreamLimits.h"
#include "service/WriteWatchdog.h"
#include "varnik.pb.h"

namespace varnik::server {

class ReadStream final
    : public grpc::ServerBidiReactor<varnik::v1::ObjectKey, varnik::v1::ReadAnswer>,
      public WriteWatchdog::Stream,
      public std::enable_shared_from_this<ReadStream> {
 public:
  // Starts the stream of one call; gRPC holds the reactor until OnDone.
  static grpc::ServerBidiReactor<varnik::v1::ObjectKey, varnik::v1::ReadAnswer>* Start(
      Engine& engine, StreamLimits& limits, WriteWatchdog& watchdog,
      grpc::CallbackServerContext* context);

  ReadStream(Engine& engine, StreamLimits& limits, grpc::CallbackServerContext* context);
  void OnReadDone(bool ok) override;
  void OnWriteDone(bool ok) override;
  void OnCancel() override;
  void OnDone() override;
  void CancelIfStalled(std::chrono::steady_clock::time_point now) override;

 private:
  void Begin();
  // Finish, at most once whoever calls it first.
  void End(const Status& why);

  Engine& m_engine;
  StreamLimits& m_limits;
  grpc::CallbackServerContext* const m_context;
  const std::string m_connection;
  bool m_counted = false;
  std::shared_ptr<ReadStream> m_self;  // gRPC's hold on the reactor, until OnDone
  Engine::WatchId m_watch = 0;
  varnik::v1::ObjectKey m_key;      // the key being read
  varnik::v1::ReadAnswer m_answer;  // the answer being written
  // Guards the members below, and is held while a read, a write or the
  // finish starts, so that none starts after Finish or OnDone. Recursive:
  // cancelling from the watchdog may run OnDone within TryCancel.
  std::recursive_mutex m_mutex;
  bool m_finished = false;
  bool m_done = false;
  bool m_writing = false;
  std::chrono::steady_clock::time_point m_writeStarted;  // of the write in flight
};

}  // namespace varnik::server
