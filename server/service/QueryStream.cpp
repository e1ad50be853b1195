/*
 * Streams the objects a query matches, one batch at a time. Start makes the stream and Begin opens
 * the session and the cursor, then sends the first batch. From then on each finished write calls
 * SendNext again through OnWriteDone, until the cursor is done, an error occurs or the client
 * goes.
 */
#include "service/QueryStream.h"

#include <algorithm>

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
  // Must come before the return: gRPC gets only a raw pointer, and without this hold the stream
  // would be destroyed when the local reference goes.
  Hold(stream, watchdog);
  stream->Begin(engine, request);
  return stream.get();
}

QueryStream::QueryStream(StreamLimits& limits, grpc::CallbackServerContext* context)
    : TimedWriteStream(limits, context, "The query stream was closed.") {}

void QueryStream::Begin(Engine& engine, const varnik::v1::QueryRequest& request) {
  std::shared_ptr<Session> session;
  Status s = Open(engine, &session);
  // A malformed query fails here, before anything is sent.
  if (s.ok())
    s = engine.StartQuery(*session, request.table(), request.query(), &m_cursor,
                          request.headers_only());
  if (!s.ok()) {
    Finish(ToGrpc(s));
    return;
  }
  // A request for 0 gives 500, 200 stays 200, and 8000 is cut to 5000.
  m_batchSize =
      request.batch_size() == 0 ? kDefaultBatch : std::min(request.batch_size(), kMaxBatch);
  SendNext();
}

void QueryStream::SendNext() {
  // Once per batch, not per object.
  if (Cancelled()) {
    FinishClosed();
    return;
  }
  // Reusing the message is allowed only because no write is in flight here; gRPC may read it until
  // OnWriteDone.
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
    // When done is set, the status goes out with this batch and SendNext is not called again.
    StartTimedWrite(&m_batch, done);
  }
}

}  // namespace varnik::server
