/*
 * Answers keys strictly in turn: Begin starts the first read, OnReadDone looks the object up and
 * starts the write, and OnWriteDone starts the next read, which is why one m_key and one m_answer
 * are enough. The client, the session's end, a cancellation or a failed write can each finish the
 * stream, and m_finished lets the first of them through. OnDone then gives back the watch, the
 * stream count and the object itself.
 */
#include "service/ReadStream.h"

#include "service/CallSession.h"
#include "service/GrpcStatus.h"

namespace varnik::server {

grpc::ServerBidiReactor<varnik::v1::ObjectKey, varnik::v1::ReadAnswer>* ReadStream::Start(
    Engine& engine, StreamLimits& limits, WriteWatchdog& watchdog,
    grpc::CallbackServerContext* context) {
  auto stream = std::make_shared<ReadStream>(engine, limits, context);
  stream->m_self = stream;
  watchdog.Watch(stream);
  stream->Begin();
  return stream.get();
}

ReadStream::ReadStream(Engine& engine, StreamLimits& limits, grpc::CallbackServerContext* context)
    : m_engine(engine), m_limits(limits), m_context(context), m_connection(context->peer()) {}

void ReadStream::Begin() {
  // Held throughout: the session may end on another thread meanwhile, and
  // its End waits until the watch is known and the first read started.
  std::lock_guard lock(m_mutex);
  std::shared_ptr<Session> session;
  Status s = SessionOfCall(m_engine, *m_context, &session);
  if (s.ok()) s = m_limits.Open(m_connection);
  // Remembers whether Open took a place, so that OnDone gives back only what was taken.
  m_counted = s.ok();
  if (s.ok()) {
    // Weak, so that the engine's callback does not keep a finished stream alive.
    std::weak_ptr<ReadStream> weak = shared_from_this();
    m_watch = m_engine.WatchEnd(session, [weak](const Status& why) {
      if (auto stream = weak.lock()) stream->End(why);
    });
    // Without a watch nothing would end this stream along with its session, so it is refused.
    if (m_watch == 0) s = Status(VORN_E_SESSION, "The session has ended.");
  }
  if (!s.ok()) {
    // End locks m_mutex again while Begin holds it, which the recursive mutex allows.
    End(s);
    return;
  }
  StartRead(&m_key);
}

void ReadStream::OnReadDone(bool ok) {
  // The client closed its side, or the stream is going.
  if (!ok) {
    End(Status::Ok());
    return;
  }
  // As GetObject: the session of every read, so that an ended one refuses.
  std::shared_ptr<Session> session;
  Status s = SessionOfCall(m_engine, *m_context, &session);
  StoredObject o;
  if (s.ok()) s = m_engine.GetObject(*session, m_key.table(), m_key.name(), &o);
  m_answer.Clear();
  if (s.ok()) {
    ToRecord(std::move(o), m_answer.mutable_object());
  } else {
    const grpc::Status refusal = ToGrpc(s);
    varnik::v1::Refusal* r = m_answer.mutable_refusal();
    r->set_grpc_code(refusal.error_code());
    r->set_message(refusal.error_message());
    r->set_details(refusal.error_details());
  }
  std::lock_guard lock(m_mutex);
  // The engine read ran without the lock, so the stream may have been finished meanwhile; the
  // answer is then dropped.
  if (m_finished) return;
  m_writing = true;
  m_writeStarted = std::chrono::steady_clock::now();
  StartWrite(&m_answer);
}

void ReadStream::OnWriteDone(bool ok) {
  std::lock_guard lock(m_mutex);
  m_writing = false;
  if (m_finished) return;
  if (!ok) {
    m_finished = true;
    Finish(grpc::Status(grpc::StatusCode::CANCELLED, "The read stream was closed."));
    return;
  }
  StartRead(&m_key);
}

void ReadStream::End(const Status& why) {
  std::lock_guard lock(m_mutex);
  if (m_finished) return;
  m_finished = true;
  Finish(ToGrpc(why));
}

// Finish is still needed after a cancellation, because gRPC calls OnDone only once the stream is
// finished.
void ReadStream::OnCancel() { End(Status(VORN_E_NOT_CONNECTED, "The read stream was closed.")); }

void ReadStream::CancelIfStalled(std::chrono::steady_clock::time_point now) {
  std::lock_guard lock(m_mutex);
  // An idle stream waiting for a key has m_writing false and is left alone however long it waits.
  if (m_done || !m_writing || now - m_writeStarted < m_limits.bounds().writeTimeout) return;
  m_writing = false;  // cancel once
  m_context->TryCancel();
}

void ReadStream::OnDone() {
  Engine::WatchId watch = 0;
  {
    std::lock_guard lock(m_mutex);
    m_done = true;
    watch = m_watch;
  }
  // Called without m_mutex, which an End running on the session's thread may be waiting for.
  if (watch != 0) m_engine.EndWatch(watch, false);
  if (m_counted) m_limits.Close(m_connection);
  m_self.reset();  // may destroy this: nothing after it
}

}  // namespace varnik::server
