#include "service/SearchStream.h"

#include "service/CallSession.h"
#include "service/GrpcStatus.h"

namespace varnik::server {

namespace {

// Names per message: well below the client's 4 MiB receive limit for any
// name the store takes.
constexpr size_t kBatchNames = 1000;

}  // namespace

grpc::ServerWriteReactor<varnik::v1::SearchCandidateBatch>* SearchStream::Start(
    Engine& engine, StreamLimits& limits, WriteWatchdog& watchdog,
    grpc::CallbackServerContext* context, const varnik::v1::SearchTablesRequest& request) {
  auto stream = std::make_shared<SearchStream>(limits, context);
  stream->m_self = stream;
  watchdog.Watch(stream);
  stream->Begin(engine, request);
  return stream.get();
}

SearchStream::SearchStream(StreamLimits& limits, grpc::CallbackServerContext* context)
    : m_limits(limits), m_context(context), m_connection(context->peer()) {}

void SearchStream::Begin(Engine& engine, const varnik::v1::SearchTablesRequest& request) {
  std::shared_ptr<Session> session;
  Status s = SessionOfCall(engine, *m_context, &session);
  if (s.ok()) s = m_limits.Open(m_connection);
  m_counted = s.ok();
  // An unknown table or an undecidable text fails here, before anything is sent.
  if (s.ok())
    s = engine.StartSearch(*session, {request.tables().begin(), request.tables().end()},
                           request.text(), request.flags(), &m_scan);
  if (!s.ok()) {
    Finish(ToGrpc(s));
    return;
  }
  SendNext();
}

void SearchStream::SendNext() {
  if (m_cancelled) {
    Finish(grpc::Status(grpc::StatusCode::CANCELLED, "The search stream was closed."));
    return;
  }
  SearchScan::Batch batch;
  bool done = false;
  // A part of a table may end without a name: go on to something to send.
  do {
    Status s = m_scan->Next(kBatchNames, &batch, &done);
    if (!s.ok()) {
      Finish(ToGrpc(s));
      return;
    }
  } while (batch.names.empty() && !batch.tableEnd && !done);
  if (batch.names.empty() && !batch.tableEnd) {
    Finish(grpc::Status::OK);
    return;
  }
  m_batch.Clear();
  m_batch.set_table(static_cast<uint32_t>(batch.table));
  m_batch.set_table_end(batch.tableEnd);
  for (std::string& name : batch.names) m_batch.add_names(std::move(name));
  {
    std::lock_guard lock(m_guard);
    m_writeStarted = std::chrono::steady_clock::now();
    m_writing = true;
  }
  // No buffer hint, as QueryStream: the next batch would wait for a flush.
  if (done) {
    StartWriteAndFinish(&m_batch, grpc::WriteOptions(), grpc::Status::OK);
  } else {
    StartWrite(&m_batch);
  }
}

void SearchStream::OnWriteDone(bool ok) {
  {
    std::lock_guard lock(m_guard);
    m_writing = false;
  }
  if (!ok) {
    Finish(grpc::Status(grpc::StatusCode::CANCELLED, "The search stream was closed."));
    return;
  }
  SendNext();
}

void SearchStream::OnCancel() { m_cancelled = true; }

void SearchStream::CancelIfStalled(std::chrono::steady_clock::time_point now) {
  std::lock_guard lock(m_guard);
  if (m_done || !m_writing || now - m_writeStarted < m_limits.bounds().writeTimeout) return;
  m_writing = false;  // cancel once
  m_context->TryCancel();
}

void SearchStream::OnDone() {
  {
    std::lock_guard lock(m_guard);
    m_done = true;
  }
  if (m_counted) m_limits.Close(m_connection);
  m_scan.reset();  // its workers end here, not when the last reference goes
  m_self.reset();  // may destroy this: nothing after it
}

}  // namespace varnik::server
