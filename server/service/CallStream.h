// ObjectCalls on gRPC's callback API: reads, writes and locks on one stream
// that the client keeps open, saving a call's setup on every call. Each call
// is answered as its unary call answers it (the session looked up again, the
// same engine call, a refusal carried as that call's status would carry it),
// and the next call is read only once the answer is written: one call in
// flight, nothing queued.
//
// A call that has been read is always answered before the stream finishes,
// unless the client cancels or the connection breaks: the end of the session
// or of the server waits for the answer. So a client whose stream ends
// without an answer knows that its call was not taken, and may make the
// unary call instead without writing twice.
//
// Counted in its own stream limits (one per database, as the notice stream),
// cancelled by the watchdog when its client takes no answer for the write
// timeout, and ended when the session ends or the server stops, so that an
// idle stream holds back no shutdown. Closing it leaves the session as it is.
//
// Threads: gRPC runs the reactions on its own threads; a write is answered
// on the thread the write queue tells it on; the engine calls the end of the
// session on the thread that ends it; the watchdog calls CancelIfStalled on
// its thread.
#pragma once

#include <grpcpp/support/server_callback.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "core/Engine.h"
#include "service/StreamLimits.h"
#include "service/WriteWatchdog.h"
#include "varnik.pb.h"

namespace varnik::server {

class CallStream final
    : public grpc::ServerBidiReactor<varnik::v1::ObjectCall, varnik::v1::CallAnswer>,
      public WriteWatchdog::Stream,
      public std::enable_shared_from_this<CallStream> {
 public:
  // Starts the stream of one call; gRPC holds the reactor until OnDone.
  static grpc::ServerBidiReactor<varnik::v1::ObjectCall, varnik::v1::CallAnswer>* Start(
      Engine& engine, StreamLimits& limits, WriteWatchdog& watchdog,
      grpc::CallbackServerContext* context);

  CallStream(Engine& engine, StreamLimits& limits, grpc::CallbackServerContext* context);
  void OnReadDone(bool ok) override;
  void OnWriteDone(bool ok) override;
  void OnCancel() override;
  void OnDone() override;
  void CancelIfStalled(std::chrono::steady_clock::time_point now) override;

 private:
  void Begin();
  // Carries out m_call; its answer comes through Answer, perhaps later and
  // on another thread (a write).
  void Take();
  // Writes m_answer (filled by the caller), unless the stream is finished.
  void Answer();
  // Finish, at most once whoever calls it first; with a call in flight,
  // once it is answered.
  void End(const Status& why);
  // Finish at once (the client has gone). REQUIRES: m_mutex held.
  void FinishLocked(const grpc::Status& status);

  Engine& m_engine;
  StreamLimits& m_limits;
  grpc::CallbackServerContext* const m_context;
  const std::string m_connection;
  bool m_counted = false;
  std::shared_ptr<CallStream> m_self;  // gRPC's hold on the reactor, until OnDone
  Engine::WatchId m_watch = 0;
  varnik::v1::ObjectCall m_call;    // the call being carried out
  varnik::v1::CallAnswer m_answer;  // its answer, being written
  // Guards the members below, and is held while a read, a write or the
  // finish starts, so that none starts after Finish or OnDone. Recursive:
  // cancelling from the watchdog may run OnDone within TryCancel.
  std::recursive_mutex m_mutex;
  bool m_finished = false;
  bool m_done = false;
  bool m_busy = false;             // a call has been read and not yet answered
  bool m_writing = false;          // its answer is being written
  std::optional<Status> m_ending;  // why to finish, once the call in flight is answered
  std::chrono::steady_clock::time_point m_writeStarted;  // of the write in flight
};

}  // namespace varnik::server
