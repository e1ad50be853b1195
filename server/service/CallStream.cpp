#include "service/CallStream.h"

#include "service/CallSession.h"
#include "service/GrpcStatus.h"
#include "service/ObjectCalls.h"

namespace varnik::server {

grpc::ServerBidiReactor<varnik::v1::ObjectCall, varnik::v1::CallAnswer>* CallStream::Start(
    Engine& engine, StreamLimits& limits, WriteWatchdog& watchdog,
    grpc::CallbackServerContext* context) {
  auto stream = std::make_shared<CallStream>(engine, limits, context);
  stream->m_self = stream;
  watchdog.Watch(stream);
  stream->Begin();
  return stream.get();
}

CallStream::CallStream(Engine& engine, StreamLimits& limits, grpc::CallbackServerContext* context)
    : m_engine(engine), m_limits(limits), m_context(context), m_connection(context->peer()) {}

void CallStream::Begin() {
  // Held throughout: the session may end on another thread meanwhile, and
  // its End waits until the watch is known and the first read started.
  std::lock_guard lock(m_mutex);
  std::shared_ptr<Session> session;
  Status s = SessionOfCall(m_engine, *m_context, &session);
  if (s.ok()) s = m_limits.Open(m_connection);
  m_counted = s.ok();
  if (s.ok()) {
    std::weak_ptr<CallStream> weak = shared_from_this();
    m_watch = m_engine.WatchEnd(session, [weak](const Status& why) {
      if (auto stream = weak.lock()) stream->End(why);
    });
    if (m_watch == 0) s = Status(VORN_E_SESSION, "The session has ended.");
  }
  if (!s.ok()) {
    End(s);
    return;
  }
  StartRead(&m_call);
}

void CallStream::OnReadDone(bool ok) {
  // The client closed its side, or the stream is going.
  if (!ok) {
    End(Status::Ok());
    return;
  }
  {
    std::lock_guard lock(m_mutex);
    if (m_finished) return;
    m_busy = true;
  }
  Take();
}

void CallStream::Take() {
  // As the unary calls: the session of every call, so that an ended one refuses.
  std::shared_ptr<Session> session;
  Status s = SessionOfCall(m_engine, *m_context, &session);
  if (!s.ok()) {
    m_answer.Clear();
    RefuseCall(ToGrpc(s), &m_answer);
    return Answer();
  }
  // Held until a write is told: the stream may finish meanwhile.
  TakeObjectCall(m_engine, std::move(session), m_call, &m_answer,
                 [self = shared_from_this()] { self->Answer(); });
}

void CallStream::Answer() {
  std::lock_guard lock(m_mutex);
  if (m_finished) return;  // the client has gone
  m_writing = true;
  m_writeStarted = std::chrono::steady_clock::now();
  StartWrite(&m_answer);
}

void CallStream::OnWriteDone(bool ok) {
  std::lock_guard lock(m_mutex);
  m_writing = false;
  m_busy = false;
  if (m_finished) return;
  if (!ok)
    return FinishLocked(grpc::Status(grpc::StatusCode::CANCELLED, "The call stream was closed."));
  if (m_ending) return FinishLocked(ToGrpc(*m_ending));
  StartRead(&m_call);
}

void CallStream::End(const Status& why) {
  std::lock_guard lock(m_mutex);
  if (m_finished || m_ending) return;
  if (m_busy) {
    m_ending = why;  // finished once the call in flight is answered
    return;
  }
  FinishLocked(ToGrpc(why));
}

void CallStream::FinishLocked(const grpc::Status& status) {
  if (m_finished) return;
  m_finished = true;
  Finish(status);
}

void CallStream::OnCancel() {
  std::lock_guard lock(m_mutex);
  FinishLocked(ToGrpc(Status(VORN_E_NOT_CONNECTED, "The call stream was closed.")));
}

void CallStream::CancelIfStalled(std::chrono::steady_clock::time_point now) {
  std::lock_guard lock(m_mutex);
  if (m_done || !m_writing || now - m_writeStarted < m_limits.bounds().writeTimeout) return;
  m_writing = false;  // cancel once
  m_context->TryCancel();
}

void CallStream::OnDone() {
  Engine::WatchId watch = 0;
  {
    std::lock_guard lock(m_mutex);
    m_done = true;
    watch = m_watch;
  }
  if (watch != 0) m_engine.EndWatch(watch, false);
  if (m_counted) m_limits.Close(m_connection);
  m_self.reset();  // may destroy this, unless a write still holds it: nothing after it
}

}  // namespace varnik::server
