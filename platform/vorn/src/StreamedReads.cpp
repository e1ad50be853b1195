#include "StreamedReads.h"

#include "PolledCalls.h"
#include "wire/WireConstants.h"

namespace varnik::vorn {

struct StreamedReads::Open {
  grpc::CompletionQueue queue;  // first: the call goes before it
  grpc::ClientContext context;
  std::unique_ptr<grpc::ClientAsyncReaderWriter<varnik::v1::ObjectKey, varnik::v1::ReadAnswer>>
      call;
  int pending = 0;  // operations started whose event is not taken yet
};

StreamedReads::StreamedReads() = default;

StreamedReads::~StreamedReads() { Drop(); }

bool StreamedReads::Read(varnik::v1::ObjectDatabase::Stub* stub, const std::string& token,
                         const varnik::v1::ObjectKey& key,
                         std::chrono::system_clock::time_point deadline,
                         varnik::v1::ReadAnswer* answer) {
  if (m_unsupported) return false;
  if (!m_open) {
    m_open = std::make_unique<Open>();
    // No deadline on the stream: it lives as long as the database. Each
    // read's wait has its own.
    m_open->context.AddMetadata(varnik::wire::kSessionMetadataKey, token);
    // The headers go with the first key, in one write; the start then has
    // no event of its own.
    m_open->context.set_initial_metadata_corked(true);
    m_open->call = stub->PrepareAsyncReadObjects(&m_open->context, &m_open->queue);
    m_open->call->StartCall(nullptr);
  }
  // Tags are only counted, never told apart: every operation must succeed.
  answer->Clear();
  m_open->call->Write(key, &m_open->pending);
  m_open->call->Read(answer, &m_open->pending);
  m_open->pending += 2;
  while (m_open->pending > 0) {
    void* tag = nullptr;
    bool ok = false;
    if (!PolledNext(&m_open->queue, deadline, &tag, &ok)) {
      Drop();  // timed out
      return false;
    }
    --m_open->pending;
    if (!ok) {
      Drop();
      return false;
    }
  }
  return true;
}

void StreamedReads::Drop() {
  if (!m_open) return;
  m_open->context.TryCancel();
  // Cancelled, everything under way ends at once; the finish may only start
  // after a read under way is done (both would take the headers).
  const auto take = [this] {
    for (; m_open->pending > 0; --m_open->pending) {
      void* tag = nullptr;
      bool ok = false;
      m_open->queue.Next(&tag, &ok);
    }
  };
  take();
  grpc::Status status;
  m_open->call->Finish(&status, &m_open->pending);
  ++m_open->pending;
  take();
  if (status.error_code() == grpc::StatusCode::UNIMPLEMENTED) m_unsupported = true;
  m_open->call.reset();
  m_open->queue.Shutdown();
  void* tag = nullptr;
  bool ok = false;
  while (m_open->queue.Next(&tag, &ok)) {
  }
  m_open.reset();
}

}  // namespace varnik::vorn
