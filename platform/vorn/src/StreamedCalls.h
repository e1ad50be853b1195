// Reads, writes and locks over the database's ObjectCalls stream: opened on
// the first call and kept, it spares each call a call's setup (about half of
// a unary read's round trip). Each call waits, polled as PolledCalls waits,
// until its deadline. A stream that fails or times out is dropped; the next
// call opens a new one. A server that does not know the stream is not asked
// again.
//
// The server answers every call it has taken before the stream ends, unless
// the connection breaks or the stream is cancelled. So a stream that ends
// with a status of the server's and no answer did not take the call, and the
// caller makes the unary call instead; one that broke or timed out after the
// call was sent may have carried it out, and only a call that may be made
// twice (a read) is made again.
//
// Threads: one call at a time (the database's calls on it are serialized).
#pragma once

#include <grpcpp/client_context.h>
#include <grpcpp/completion_queue.h>
#include <grpcpp/support/async_stream.h>

#include <chrono>
#include <memory>
#include <string>

#include "varnik.grpc.pb.h"

namespace varnik::vorn {

class StreamedCalls {
 public:
  enum class Outcome {
    kAnswered,  // *answer holds the server's answer
    kNotTaken,  // the server did not take the call: make the unary call
    kLost,      // sent, then the stream broke or timed out: *lost says how
  };

  StreamedCalls();
  StreamedCalls(const StreamedCalls&) = delete;
  StreamedCalls& operator=(const StreamedCalls&) = delete;
  ~StreamedCalls();  // drops the stream

  // Sends call on the stream (opening it with token's session if need be)
  // and takes its answer by deadline.
  Outcome Call(varnik::v1::ObjectDatabase::Stub* stub, const std::string& token,
               const varnik::v1::ObjectCall& call, std::chrono::system_clock::time_point deadline,
               varnik::v1::CallAnswer* answer, grpc::Status* lost);

  // A stream is open (the last call went by it).
  bool open() const { return m_open != nullptr; }
  // Closes the stream; the next call opens a new one.
  void Close() { Drop({}); }

 private:
  struct Open;
  // Waits for what the stream has under way, cancelling it at once or when
  // until passes, and returns its final status.
  grpc::Status Drop(std::chrono::system_clock::time_point until);

  std::unique_ptr<Open> m_open;
  bool m_unsupported = false;  // the server answered UNIMPLEMENTED
};

}  // namespace varnik::vorn
