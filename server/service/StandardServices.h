// The standard gRPC services a served database offers beside its own, so
// that generic tools and load balancers work without the proto file:
// server reflection (grpc.reflection.v1alpha) and health (grpc.health.v1).
// Both answer without a session: health tells only whether the server
// serves, reflection only the protocol, which is public.
#pragma once

#include <grpcpp/server.h>

namespace varnik::server {

// Call before the server's builder is made: gRPC adds both services to
// every server built after it.
void EnableStandardServices();
// The health service reports the server, and the object database service by
// name, as serving (true) or not.
void SetServing(grpc::Server& server, bool serving);

}  // namespace varnik::server
