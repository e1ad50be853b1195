// Settings every server of ours uses, TCP or in-process: message size limit
// and keep-alive, so that a dead client's notice stream ends and its session
// and locks are freed.
#pragma once

#include <grpcpp/server_builder.h>
#include <grpcpp/support/channel_arguments.h>

namespace varnik::server {

// Largest message a server accepts; a bigger one is refused by gRPC itself
// (RESOURCE_EXHAUSTED) before any handler runs.
constexpr int kMaxMessageBytes = 4 << 20;

void ApplyServerSettings(grpc::ServerBuilder& builder);
// Arguments for the in-process channel of the embedded server.
grpc::ChannelArguments InProcessChannelArguments();

}  // namespace varnik::server
