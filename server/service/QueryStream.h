// QueryObjects on gRPC's callback API. Each batch is read from the engine's
// cursor (a short read of the store), its write started, and the next batch
// read only when that write is done: a client that reads slowly holds no
// thread and nothing of the store, only the batch in flight, and one that
// takes nothing for the write timeout has its stream cancelled.
#pragma once

#include <memory>

#include "core/Engine.h"
#include "service/StreamLimits.h"
#include "service/TimedWriteStream.h"
#include "service/WriteWatchdog.h"
#include "varnik.pb.h"

namespace varnik::server {

class QueryStream final : public TimedWriteStream<varnik::v1::ObjectBatch> {
 public:
  // Starts the stream of one call; gRPC holds the reactor until OnDone.
  static grpc::ServerWriteReactor<varnik::v1::ObjectBatch>* Start(
      Engine& engine, StreamLimits& limits, WriteWatchdog& watchdog,
      grpc::CallbackServerContext* context, const varnik::v1::QueryRequest& request);

  QueryStream(StreamLimits& limits, grpc::CallbackServerContext* context);

 private:
  void Begin(Engine& engine, const varnik::v1::QueryRequest& request);
  // Reads the next batch and starts its write, or finishes the stream.
  void SendNext() override;

  std::unique_ptr<ObjectCursor> m_cursor;
  uint32_t m_batchSize = 0;
  varnik::v1::ObjectBatch m_batch;  // the message being written
};

}  // namespace varnik::server
