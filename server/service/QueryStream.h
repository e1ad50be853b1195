// QueryObjects on gRPC's callback API. Each batch is read from the engine's
// cursor (a short read of the store), its write started, and the next batch
// read only when that write is done: a client that reads slowly holds no
// thread and nothing of the store, only the batch in flight, and one that
// takes nothing for the write timeout has its stream cancelled.
//
// Threads: gRPC runs the reactions on its own threads, one at a time but
// OnCancel; the watchdog calls CancelIfStalled on its thread.
#pragma once

#include <grpcpp/support/server_callback.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "core/Engine.h"
#include "service/StreamLimits.h"
#include "service/WriteWatchdog.h"
#include "varnik.pb.h"

namespace varnik::server {

class QueryStream final : public grpc::ServerWriteReactor<varnik::v1::ObjectBatch>,
                          public WriteWatchdog::Stream,
                          public std::enable_shared_from_this<QueryStream> {
 public:
  // Starts the stream of one call; gRPC holds the reactor until OnDone.
  static grpc::ServerWriteReactor<varnik::v1::ObjectBatch>* Start(
      Engine& engine, StreamLimits& limits, WriteWatchdog& watchdog,
      grpc::CallbackServerContext* context, const varnik::v1::QueryRequest& request);

  QueryStream(StreamLimits& limits, grpc::CallbackServerContext* context);
  void OnWriteDone(bool ok) override;
  void OnCancel() override;
  void OnDone() override;
  void CancelIfStalled(std::chrono::steady_clock::time_point now) override;

 private:
  void Begin(Engine& engine, const varnik::v1::QueryRequest& request);
  // Reads the next batch and starts its write, or finishes the stream.
  void SendNext();
  void StartTimedWrite(bool last);

  StreamLimits& m_limits;
  grpc::CallbackServerContext* const m_context;
  const std::string m_connection;
  bool m_counted = false;               // m_limits counts this stream
  std::shared_ptr<QueryStream> m_self;  // gRPC's hold on the reactor, until OnDone
  std::unique_ptr<ObjectCursor> m_cursor;
  uint32_t m_batchSize = 0;
  varnik::v1::ObjectBatch m_batch;  // the message being written
  std::atomic<bool> m_cancelled{false};
  // Guards the context against use after OnDone. Recursive: cancelling from
  // the watchdog may run OnDone on the watchdog's thread within TryCancel.
  std::recursive_mutex m_guard;
  bool m_done = false;
  std::chrono::steady_clock::time_point m_writeStarted;  // of the write in flight
  bool m_writing = false;
};

}  // namespace varnik::server
