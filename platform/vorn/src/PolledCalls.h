// A unary call whose answer is waited for by polling a little before
// sleeping. A read by name is answered in a tenth of a millisecond, a
// durable save in about a third; a thread that sleeps meanwhile has to be
// woken for the answer, which on a busy or virtual machine costs about as
// long again as a read. So the thread polls for up to kPollTime, long enough
// for a save (spending at most that much processor time on a call that
// takes longer), and then sleeps as a blocking call does.
// One thread of the process polls at a time; the others sleep at once.
#pragma once

#include <grpcpp/completion_queue.h>
#include <grpcpp/support/async_unary_call.h>
#include <grpcpp/support/status.h>

#include <chrono>
#include <memory>

namespace varnik::vorn {

// The next event of queue, polled for up to PolledCalls::kPollTime first as
// Run's wait is; false when deadline passes first.
bool PolledNext(grpc::CompletionQueue* queue, std::chrono::system_clock::time_point deadline,
                void** tag, bool* ok);

class PolledCalls {
 public:
  static constexpr std::chrono::microseconds kPollTime{600};

  PolledCalls() = default;
  PolledCalls(const PolledCalls&) = delete;
  PolledCalls& operator=(const PolledCalls&) = delete;
  // Shuts the queue and takes what is left in it.
  ~PolledCalls();

  // Starts call (made with the queue()) and waits for its answer in *reply.
  // One call at a time: the database's calls come from one thread at a time.
  template <class Reply>
  grpc::Status Run(std::unique_ptr<grpc::ClientAsyncResponseReader<Reply>> call, Reply* reply) {
    grpc::Status status;
    call->StartCall();
    call->Finish(reply, &status, this);
    Wait();
    return status;
  }

  grpc::CompletionQueue* queue() { return &m_queue; }

 private:
  // Until the one call under way is done.
  void Wait();

  grpc::CompletionQueue m_queue;
};

}  // namespace varnik::vorn
