#include "service/SearchStream.h"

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
  Hold(stream, watchdog);
  stream->Begin(engine, request);
  return stream.get();
}

SearchStream::SearchStream(StreamLimits& limits, grpc::CallbackServerContext* context)
    : TimedWriteStream(limits, context, "The search stream was closed.") {}

void SearchStream::Begin(Engine& engine, const varnik::v1::SearchTablesRequest& request) {
  std::shared_ptr<Session> session;
  Status s = Open(engine, &session);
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
  if (Cancelled()) {
    FinishClosed();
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
  StartTimedWrite(&m_batch, done);
}

}  // namespace varnik::server
