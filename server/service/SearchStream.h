// SearchTables on gRPC's callback API, bounded as the query streams are:
// each batch of names is taken from the engine's search scan (whose workers
// read ahead into bounded buffers), its write started, and the next batch
// taken only when that write is done. A client that reads slowly holds no
// thread, only the batch in flight and the scan's bounded buffers, and one
// that takes nothing for the write timeout has its stream cancelled.
#pragma once

#include <memory>

#include "core/Engine.h"
#include "service/StreamLimits.h"
#include "service/TimedWriteStream.h"
#include "service/WriteWatchdog.h"
#include "varnik.pb.h"

namespace varnik::server {

class SearchStream final : public TimedWriteStream<varnik::v1::SearchCandidateBatch> {
 public:
  // Starts the stream of one call; gRPC holds the reactor until OnDone.
  static grpc::ServerWriteReactor<varnik::v1::SearchCandidateBatch>* Start(
      Engine& engine, StreamLimits& limits, WriteWatchdog& watchdog,
      grpc::CallbackServerContext* context, const varnik::v1::SearchTablesRequest& request);

  SearchStream(StreamLimits& limits, grpc::CallbackServerContext* context);

 private:
  void Begin(Engine& engine, const varnik::v1::SearchTablesRequest& request);
  // Takes the next batch and starts its write, or finishes the stream.
  void SendNext() override;
  // The scan's workers end here, not when the last reference goes.
  void Release() override { m_scan.reset(); }

  std::unique_ptr<SearchScan> m_scan;
  varnik::v1::SearchCandidateBatch m_batch;  // the message being written
};

}  // namespace varnik::server
