#include "service/ServerSettings.h"

#include "GrpcProcess.h"

namespace varnik::server {

void ApplyServerSettings(grpc::ServerBuilder& builder) {
  varnik::wire::SkipLockCycleChecks();
  builder.SetMaxReceiveMessageSize(kMaxMessageBytes);
  // gRPC keeps at most 2 idle handler threads by default: under a few
  // concurrent clients it then starts and ends a thread for many calls.
  builder.SetSyncServerOption(grpc::ServerBuilder::SyncServerOption::MAX_POLLERS, 16);
  // Clients ping every second or two; accept that and never count it as abuse.
  builder.AddChannelArgument(GRPC_ARG_HTTP2_MIN_RECV_PING_INTERVAL_WITHOUT_DATA_MS, 500);
  builder.AddChannelArgument(GRPC_ARG_HTTP2_MAX_PING_STRIKES, 0);
  // Our own pings find clients that vanished without closing the socket.
  builder.AddChannelArgument(GRPC_ARG_KEEPALIVE_TIME_MS, 10000);
  builder.AddChannelArgument(GRPC_ARG_KEEPALIVE_TIMEOUT_MS, 5000);
  builder.AddChannelArgument(GRPC_ARG_KEEPALIVE_PERMIT_WITHOUT_CALLS, 1);
  builder.AddChannelArgument(GRPC_ARG_HTTP2_MAX_PINGS_WITHOUT_DATA, 0);
  // A connection that has not finished its HTTP/2 (and TLS) start by then is
  // closed, so that silent connections do not hold their place for long.
  builder.AddChannelArgument(GRPC_ARG_SERVER_HANDSHAKE_TIMEOUT_MS, 10000);
  // Calls open at once on one connection; streams have a tighter bound of
  // their own (StreamLimits), refused with a status the client can show.
  builder.AddChannelArgument(GRPC_ARG_MAX_CONCURRENT_STREAMS, 100);
}

grpc::ChannelArguments InProcessChannelArguments() {
  grpc::ChannelArguments args;
  args.SetMaxReceiveMessageSize(kMaxMessageBytes);
  args.SetMaxSendMessageSize(kMaxMessageBytes);
  return args;
}

}  // namespace varnik::server
