// The one conversion between the core's Status and grpc::Status. A failure
// travels as a gRPC code that suits it, the text as the gRPC message, and an
// ErrorInfo (the client interface's code and text) in error_details.
#pragma once

#include <grpcpp/support/status.h>

#include "core/Status.h"
#include "varnik.pb.h"

namespace varnik::server {

grpc::Status ToGrpc(const Status& status);
// A refused SaveObject's: its ErrorInfo also names the step that refused it.
grpc::Status ToGrpc(const Status& status, varnik::v1::SaveStep step);
// Uses the ErrorInfo when there is one; otherwise maps the gRPC code (a
// message refused by gRPC itself, an unreachable server, a time-out).
Status FromGrpc(const grpc::Status& status);

}  // namespace varnik::server
