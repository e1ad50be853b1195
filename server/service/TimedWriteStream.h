// What the server's bounded write streams (QueryStream, SearchStream) share:
// counted in the stream limits while open, one message in flight at a time
// and the next taken only when its write is done, so that a client that
// reads slowly holds no thread, and cancelled by the watchdog when a write
// has waited longer than the write timeout. A derived stream says what it
// sends next.
//
// Threads: gRPC runs the reactions on its own threads, one at a time but
// OnCancel; the watchdog calls CancelIfStalled on its thread.
#pragma once

#include <grpcpp/support/server_callback.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>

#include "core/Engine.h"
#include "service/CallSession.h"
#include "service/StreamLimits.h"
#include "service/WriteWatchdog.h"

namespace varnik::server {

template <class Message>
class TimedWriteStream : public grpc::ServerWriteReactor<Message>, public WriteWatchdog::Stream {
 public:
  void OnWriteDone(bool ok) final {
    {
      std::lock_guard lock(m_guard);
      m_writing = false;
    }
    if (!ok) {
      FinishClosed();
      return;
    }
    SendNext();
  }

  void OnCancel() final { m_cancelled = true; }

  void OnDone() final {
    {
      std::lock_guard lock(m_guard);
      m_done = true;
    }
    if (m_counted) m_limits.Close(m_connection);
    Release();
    m_self.reset();  // may destroy this: nothing after it
  }

  void CancelIfStalled(std::chrono::steady_clock::time_point now) final {
    std::lock_guard lock(m_guard);
    if (m_done || !m_writing || now - m_writeStarted < m_limits.bounds().writeTimeout) return;
    m_writing = false;  // cancel once
    m_context->TryCancel();
  }

 protected:
  // closedText: the status text of a stream its client closed early.
  TimedWriteStream(StreamLimits& limits, grpc::CallbackServerContext* context,
                   const char* closedText)
      : m_limits(limits),
        m_context(context),
        m_connection(context->peer()),
        m_closedText(closedText) {}

  // Keeps stream alive for gRPC until OnDone, and watched.
  static void Hold(const std::shared_ptr<TimedWriteStream>& stream, WriteWatchdog& watchdog) {
    stream->m_self = stream;
    watchdog.Watch(stream);
  }

  // The call's session, with the stream counted in the limits; on an error
  // the stream is not counted.
  Status Open(Engine& engine, std::shared_ptr<Session>* session) {
    Status s = SessionOfCall(engine, *m_context, session);
    if (s.ok()) s = m_limits.Open(m_connection);
    m_counted = s.ok();
    return s;
  }

  // The client has gone: looked at once per message, not per item.
  bool Cancelled() const { return m_cancelled; }

  void FinishClosed() { this->Finish(grpc::Status(grpc::StatusCode::CANCELLED, m_closedText)); }

  // Starts the write of message (the stream's last when last), timed for the
  // watchdog. No buffer hint: a hinted write of a small message is not done
  // until something else flushes it (a keep-alive ping, 10 s later), and the
  // next message would wait for it.
  void StartTimedWrite(const Message* message, bool last) {
    {
      std::lock_guard lock(m_guard);
      m_writeStarted = std::chrono::steady_clock::now();
      m_writing = true;
    }
    if (last) {
      this->StartWriteAndFinish(message, grpc::WriteOptions(), grpc::Status::OK);
    } else {
      this->StartWrite(message);
    }
  }

  // Takes the next message and starts its write, or finishes the stream.
  virtual void SendNext() = 0;
  // Lets go of what the stream reads from, once gRPC is done with it.
  virtual void Release() {}

 private:
  StreamLimits& m_limits;
  grpc::CallbackServerContext* const m_context;
  const std::string m_connection;
  const char* const m_closedText;
  bool m_counted = false;                    // m_limits counts this stream
  std::shared_ptr<TimedWriteStream> m_self;  // gRPC's hold on the reactor, until OnDone
  std::atomic<bool> m_cancelled{false};
  // Guards the context against use after OnDone. Recursive: cancelling from
  // the watchdog may run OnDone on the watchdog's thread within TryCancel.
  std::recursive_mutex m_guard;
  bool m_done = false;
  std::chrono::steady_clock::time_point m_writeStarted;  // of the write in flight
  bool m_writing = false;
};

}  // namespace varnik::server
