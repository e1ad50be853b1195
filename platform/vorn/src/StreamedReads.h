// Reads by name over the database's ReadObjects stream: opened on the first
// read and kept, it spares each read a call's setup (about half of a unary
// read's round trip). Each read waits, polled as PolledCalls waits, until its
// deadline. A stream that fails or times out is dropped, and the read is
// left to the unary GetObject, so that every failure comes out exactly as a
// unary read's would; the next read opens a new stream. A server that does
// not know the stream is not asked again.
//
// Threads: one read at a time (the database's reads are serialized).
#pragma once

#include <grpcpp/client_context.h>
#include <grpcpp/completion_queue.h>
#include <grpcpp/support/async_stream.h>

#include <chrono>
#include <memory>
#include <string>

#include "varnik.grpc.pb.h"

namespace varnik::vorn {

class StreamedReads {
 public:
  StreamedReads();
  StreamedReads(const StreamedReads&) = delete;
  StreamedReads& operator=(const StreamedReads&) = delete;
  ~StreamedReads();  // drops the stream

  // Sends key on the stream (opening it with token's session if need be)
  // and takes its answer. false: no answer by deadline or the stream failed;
  // it is dropped and the caller reads by the unary call.
  bool Read(varnik::v1::ObjectDatabase::Stub* stub, const std::string& token,
            const varnik::v1::ObjectKey& key, std::chrono::system_clock::time_point deadline,
            varnik::v1::ReadAnswer* answer);

  // A stream is open (the last read went by it).
  bool open() const { return m_open != nullptr; }

 private:
  struct Open;
  // Cancels the stream and waits for what it has under way.
  void Drop();

  std::unique_ptr<Open> m_open;
  bool m_unsupported = false;  // the server answered UNIMPLEMENTED
};

}  // namespace varnik::vorn
