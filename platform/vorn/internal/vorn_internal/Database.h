// The seam between the client interface and the connection that logs in:
// the connection makes the database handle from its channel, its session
// token and the schema the login returned; both sides map gRPC failures to
// status codes the same way. The editor never includes this header.
#pragma once

#include <grpcpp/channel.h>
#include <grpcpp/client_context.h>
#include <grpcpp/support/status.h>

#include <memory>
#include <string>

#include "varnik.pb.h"
#include "vorn/VORNClient.h"

namespace varnik::vorn {

struct DatabaseOptions {
  int callTimeoutSeconds = 60;     // deadline of each single call
  int streamTimeoutSeconds = 600;  // deadline of a whole query stream
};

// A new database handle holding one reference, which the caller owns.
// Tables, classes and fields are read from schema once, here; every later
// call runs on channel with token in its metadata.
HVORNDB CreateDatabase(std::shared_ptr<grpc::Channel> channel, std::string token,
                       const varnik::v1::Schema& schema, const DatabaseOptions& options = {});

// Hands a notice the session's stream brought to the database's notice
// callback (VORNDbSetNoticeCallback), on the caller's thread.
void DeliverNotice(HVORNDB db, const varnik::v1::Notice& notice);

// The status code for a failed call: the server's ErrorInfo when the status
// carries one, otherwise a code chosen by the gRPC status code (UNAVAILABLE:
// VORN_E_NOT_CONNECTED). *text gets the server's text, or gRPC's own message.
// VORN_S_OK for an ok status.
VORNSTATUS StatusFromGrpc(const grpc::Status& status, std::string* text);
// The step a refused save names in its ErrorInfo; VORN_SAVE_NONE when none.
tagVORN_SAVE_STEP SaveStepFromGrpc(const grpc::Status& status);

// Sets the deadline (seconds from now) on a context for one call.
void SetDeadline(grpc::ClientContext* context, int seconds);

}  // namespace varnik::vorn
