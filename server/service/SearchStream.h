// SearchTables on gRPC's callback API, bounded as the query streams are:
// each batch of names is taken from the engine's search scan (whose workers
// read ahead into bounded buffers), its write started, and the next batch
// taken only when that write is done. A client that reads slowly holds no
// thread, only the batch in flight and the scan's bounded buffers, and one
// that takes nothing for the write timeout has its stream cancelled.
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

class SearchStream final : public grpc::ServerWriteReactor<varnik::v1::SearchCandidateBatch>,
                           public WriteWatchdog::Stream,
                           public std::enable_shared_from_this<SearchStream> {
 public:
  // Starts the stream of one call; gRPC holds the reactor until OnDone.
  static grpc::ServerWriteReactor<varnik::v1::SearchCandidateBatch>* Start(
      Engine& engine, StreamLimits& limits, WriteWatchdog& watchdog,
      grpc::CallbackServerContext* context, const varnik::v1::SearchTablesRequest& request);

  SearchStream(StreamLimits& limits, grpc::CallbackServerContext* context);
  void OnWriteDone(bool ok) override;
  void OnCancel() override;
  void OnDone() override;
  void CancelIfStalled(std::chrono::steady_clock::time_point now) override;

 private:
  void Begin(Engine& engine, const varnik::v1::SearchTablesRequest& request);
  // Takes the next batch and starts its write, or finishes the stream.
  void SendNext();

  StreamLimits& m_limits;
  grpc::CallbackServerContext* const m_context;
  const std::string m_connection;
  bool m_counted = false;                // m_limits counts this stream
  std::shared_ptr<SearchStream> m_self;  // gRPC's hold on the reactor, until OnDone
  std::unique_ptr<SearchScan> m_scan;
  varnik::v1::SearchCandidateBatch m_batch;  // the message being written
  std::atomic<bool> m_cancelled{false};
  // Guards the context against use after OnDone. Recursive: cancelling from
  // the watchdog may run OnDone on the watchdog's thread within TryCancel.
  std::recursive_mutex m_guard;
  bool m_done = false;
  std::chrono::steady_clock::time_point m_writeStarted;  // of the write in flight
  bool m_writing = false;
};

}  // namespace varnik::server
