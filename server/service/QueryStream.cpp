#include "service/QueryStream.h"

#include <algorithm>

#include "service/CallSession.h"
#include "service/GrpcStatus.h"

namespace varnik::server {

namespace {

constexpr uint32_t kDefaultBatch = 500;
constexpr uint32_t kMaxBatch = 5000;
// Well below the client's 4 MiB receive limit, whatever the batch size.
constexpr size_t kMaxBatchBytes = 1 << 20;

}  // namespace

grpc::ServerWriteReactor<varnik::v1::ObjectBatch>* QueryStream::Start(
    Engine& engine, StreamLimits& limits, WriteWatchdog& watchdog,
    grpc::CallbackServerContext* context, const varnik::v1::QueryRequest& request) {
  auto stream = std::make_shared<QueryStream>(limits, context);
  stream->m_self = stream;
  watchdog.Watch(stream);
  stream->Begin(engine, request);
  return stream.get();
}

QueryStream::QueryStream(StreamLimits& limits, grpc::CallbackServerContext* context)
    : m_limits(limits), m_context(context), m_connection(context->peer()) {}

void QueryStream::Begin(Engine& engine, const varnik::v1::QueryRequest& request) {
  std::shared_ptr<Session> session;
  Status s = SessionOfCall(engine, *m_context, &session);
  if (s.ok()) s = m_limits.Open(m_connection);
  m_counted = s.ok();
  // A malformed query fails here, before anything is sent.
  if (s.ok())
    s = engine.StartQuery(*session, request.table(), request.query(), &m_cursor,
                          request.headers_only());
  if (!s.ok()) {
    Finish(ToGrpc(s));
    return;
  }
  m_batchSize =
      request.batch_size() == 0 ? kDefaultBatch : std::min(request.batch_size(), kMaxBatch);
  SendNext();
}

void QueryStream::SendNext() {
  // Once per batch, not per object.
  if (m_cancelled) {
    Finish(grpc::Status(grpc::StatusCode::CANCELLED, "The query stream was closed."));
    return;
  }
  m_batch.Clear();
  bool done = false;
  Status s = m_cursor->Next(
      m_batchSize, kMaxBatchBytes,
      [this](StoredObject&& o) { ToRecord(std::move(o), m_batch.add_objects()); }, &done);
  if (!s.ok()) {
    Finish(ToGrpc(s));
  } else if (m_batch.objects_size() == 0) {
    Finish(grpc::Status::OK);  // nothing matched at all
  } else {
    StartTimedWrite(done);
  }
}

void QueryStream::StartTimedWrite(bool last) {
  {
    std::lock_guard lock(m_guard);
    m_writeStarted = std::chrono::steady_clock::now();
    m_writing = true;
  }
  // No buffer hint: a hinted write of a small batch is not done until
  // something else flushes it (a keep-alive ping, 10 s later), and the next
  // batch waits for it.
  if (last) {
    StartWriteAndFinish(&m_batch, grpc::WriteOptions(), grpc::Status::OK);
  } else {
    StartWrite(&m_batch);
  }
}

void QueryStream::OnWriteDone(bool ok) {
  {
    std::lock_guard lock(m_guard);
    m_writing = false;
  }
  if (!ok) {
    Finish(grpc::Status(grpc::StatusCode::CANCELLED, "The query stream was closed."));
    return;
  }
  SendNext();
}

void QueryStream::OnCancel() { m_cancelled = true; }

void QueryStream::CancelIfStalled(std::chrono::steady_clock::time_point now) {
  std::lock_guard lock(m_guard);
  if (m_done || !m_writing || now - m_writeStarted < m_limits.bounds().writeTimeout) return;
  m_writing = false;  // cancel once
  m_context->TryCancel();
}

void QueryStream::OnDone() {
  {
    std::lock_guard lock(m_guard);
    m_done = true;
  }
  if (m_counted) m_limits.Close(m_connection);
  m_self.reset();  // may destroy this: nothing after it
}

}  // namespace varnik::server
