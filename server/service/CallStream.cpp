#include "service/CallStream.h"

#include "service/CallSession.h"
#include "service/GrpcStatus.h"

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
  m_answer.Clear();
  // As the unary calls: the session of every call, so that an ended one refuses.
  std::shared_ptr<Session> session;
  Status s = SessionOfCall(m_engine, *m_context, &session);
  if (!s.ok()) {
    Refuse(ToGrpc(s));
    return Answer();
  }
  switch (m_call.call_case()) {
    case varnik::v1::ObjectCall::kRead: {
      StoredObject o;
      s = m_engine.GetObject(*session, m_call.read().table(), m_call.read().name(), &o);
      if (s.ok()) ToRecord(std::move(o), m_answer.mutable_object());
      break;
    }
    case varnik::v1::ObjectCall::kLock:
      s = m_engine.AcquireLock(session, m_call.lock().table(), m_call.lock().name());
      if (s.ok()) m_answer.mutable_done();
      break;
    case varnik::v1::ObjectCall::kRelease:
      s = m_engine.ReleaseLock(*session, m_call.release().table(), m_call.release().name());
      if (s.ok()) m_answer.mutable_done();
      break;
    case varnik::v1::ObjectCall::kUpdate: {
      const varnik::v1::UpdateRequest& request = m_call.update();
      // Held until the write is told: the stream may finish meanwhile.
      m_engine.StartUpdate(std::move(session), WrittenObject(request), request.create(),
                           request.expected_version(),
                           [self = shared_from_this()](const Status& written, StoredObject&& o) {
                             self->AnswerWrite(ToGrpc(written), std::move(o));
                           });
      return;
    }
    case varnik::v1::ObjectCall::kSave: {
      const varnik::v1::UpdateRequest& request = m_call.save();
      m_engine.StartSave(std::move(session), WrittenObject(request), request.create(),
                         request.expected_version(),
                         [self = shared_from_this()](const Status& written, StoredObject&& o,
                                                     varnik::v1::SaveStep refused) {
                           self->AnswerWrite(ToGrpc(written, refused), std::move(o));
                         });
      return;
    }
    default:  // a call of a later client
      Refuse(grpc::Status(grpc::StatusCode::UNIMPLEMENTED, "This server does not know the call."));
      return Answer();
  }
  if (!s.ok()) Refuse(ToGrpc(s));
  Answer();
}

void CallStream::Refuse(const grpc::Status& refusal) {
  varnik::v1::Refusal* r = m_answer.mutable_refusal();
  r->set_grpc_code(refusal.error_code());
  r->set_message(refusal.error_message());
  r->set_details(refusal.error_details());
}

void CallStream::AnswerWrite(const grpc::Status& outcome, StoredObject&& stored) {
  if (outcome.ok())
    ToWriteAnswer(std::move(stored), m_call.has_save() ? m_call.save() : m_call.update(),
                  m_answer.mutable_object());
  else
    Refuse(outcome);
  Answer();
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
