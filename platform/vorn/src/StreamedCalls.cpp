#include "StreamedCalls.h"

#include "PolledCalls.h"
#include "wire/WireConstants.h"

namespace varnik::vorn {

namespace {

// A stream that ended so may have lost a call the server had taken: the
// connection broke, the stream was cancelled, or it failed on the way.
bool MayHaveTaken(grpc::StatusCode code) {
  switch (code) {
    case grpc::StatusCode::UNAVAILABLE:
    case grpc::StatusCode::CANCELLED:
    case grpc::StatusCode::DEADLINE_EXCEEDED:
    case grpc::StatusCode::UNKNOWN:
    case grpc::StatusCode::INTERNAL:
    case grpc::StatusCode::DATA_LOSS:
      return true;
    default:
      return false;
  }
}

// Drop at once.
constexpr std::chrono::system_clock::time_point kNow{};

}  // namespace

struct StreamedCalls::Open {
  grpc::CompletionQueue queue;  // first: the call goes before it
  grpc::ClientContext context;
  std::unique_ptr<grpc::ClientAsyncReaderWriter<varnik::v1::ObjectCall, varnik::v1::CallAnswer>>
      call;
  int pending = 0;  // operations started whose event is not taken yet
};

StreamedCalls::StreamedCalls() = default;

StreamedCalls::~StreamedCalls() { Drop(kNow); }

StreamedCalls::Outcome StreamedCalls::Call(varnik::v1::ObjectDatabase::Stub* stub,
                                           const std::string& token,
                                           const varnik::v1::ObjectCall& call,
                                           std::chrono::system_clock::time_point deadline,
                                           varnik::v1::CallAnswer* answer, grpc::Status* lost) {
  if (m_unsupported) return Outcome::kNotTaken;
  if (!m_open) {
    m_open = std::make_unique<Open>();
    // No deadline on the stream: it lives as long as the database. Each
    // call's wait has its own.
    m_open->context.AddMetadata(varnik::wire::kSessionMetadataKey, token);
    // The headers go with the first call, in one write; the start then has
    // no event of its own.
    m_open->context.set_initial_metadata_corked(true);
    m_open->call = stub->PrepareAsyncObjectCalls(&m_open->context, &m_open->queue);
    m_open->call->StartCall(nullptr);
  }
  // Tags are only counted, never told apart: every operation must succeed.
  answer->Clear();
  m_open->call->Write(call, &m_open->pending);
  m_open->call->Read(answer, &m_open->pending);
  m_open->pending += 2;
  while (m_open->pending > 0) {
    void* tag = nullptr;
    bool ok = false;
    if (!PolledNext(&m_open->queue, deadline, &tag, &ok)) {
      Drop(kNow);
      *lost = grpc::Status(grpc::StatusCode::DEADLINE_EXCEEDED, "Deadline Exceeded");
      return Outcome::kLost;
    }
    --m_open->pending;
    if (!ok) {
      // The stream has ended: its status tells whether the call was taken.
      const grpc::Status status = Drop(deadline);
      if (!MayHaveTaken(status.error_code())) return Outcome::kNotTaken;
      *lost = status;
      return Outcome::kLost;
    }
  }
  return Outcome::kAnswered;
}

grpc::Status StreamedCalls::Drop(std::chrono::system_clock::time_point until) {
  if (!m_open) return grpc::Status::OK;
  // What is under way ends by itself once the stream has ended; it is
  // cancelled at once when until has passed, or when it passes. Cancelled,
  // everything under way ends at once. The finish may only start after a
  // read under way is done (both would take the headers).
  bool cancelled = false;
  const auto take = [&] {
    while (m_open->pending > 0) {
      void* tag = nullptr;
      bool ok = false;
      if (!cancelled &&
          (until <= std::chrono::system_clock::now() ||
           m_open->queue.AsyncNext(&tag, &ok, until) == grpc::CompletionQueue::TIMEOUT)) {
        m_open->context.TryCancel();
        cancelled = true;
        continue;
      }
      if (cancelled) m_open->queue.Next(&tag, &ok);
      --m_open->pending;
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
  return status;
}

}  // namespace varnik::vorn
