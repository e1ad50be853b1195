// Object calls (reads by name, writes, locks) taken by a server in this
// process without a transport. An embedded server registers its port with
// each channel it hands out; the client interface, given such a channel,
// hands its object calls to the port instead of the ObjectCalls stream. A
// call so made answers exactly as the stream would, with the same
// CallAnswer: it only skips gRPC's serialization and its thread hops, most
// of the time of an in-process read.
#pragma once

#include <grpcpp/channel.h>

#include <chrono>
#include <memory>
#include <string>

#include "varnik.pb.h"

namespace varnik::inprocess {

class ObjectCallPort {
 public:
  virtual ~ObjectCallPort() = default;

  // Carries out call for the session of token and puts into *answer what
  // the stream would have answered. false: the deadline passed first; the
  // call may still be carried out, and *answer is left as it was.
  // Threads: any; calls of several threads run at once.
  virtual bool Call(const std::string& token, const varnik::v1::ObjectCall& call,
                    std::chrono::system_clock::time_point deadline,
                    varnik::v1::CallAnswer* answer) = 0;
};

// Makes port the one that takes the object calls made on channel, for as
// long as both live.
void RegisterPort(const std::shared_ptr<grpc::Channel>& channel,
                  const std::shared_ptr<ObjectCallPort>& port);

// The port registered with channel; null for any other channel.
std::shared_ptr<ObjectCallPort> PortOf(const std::shared_ptr<grpc::Channel>& channel);

}  // namespace varnik::inprocess
