// Status texts, and the one mapping from gRPC failures to status codes.
#include <chrono>

#include "GrpcProcess.h"
#include "Handles.h"

// The result is a string literal, so it stays valid for the life of the process and the caller
// must not free it. A code without a case here gives "Unknown error", never null.
const char* VORNGetStatusText(VORNSTATUS status) {
  switch (status) {
    case VORN_S_OK:
      return "The operation completed successfully";
    case VORN_E_FAIL:
      return "Unspecified error";
    case VORN_E_INVALIDARG:
      return "Invalid argument";
    case VORN_E_ACCESS_DENIED:
      return "Access denied";
    case VORN_E_QUERY_SYNTAX:
      return "Wrong query syntax";
    case VORN_E_NO_TABLE:
      return "No such table";
    case VORN_E_NO_OBJECT:
      return "No such object";
    case VORN_E_OBJECT_EXISTS:
      return "The object already exists";
    case VORN_E_NO_NAME:
      return "The object has no name";
    case VORN_E_NO_FIELD:
      return "No such field";
    case VORN_E_TYPE_MISMATCH:
      return "The value does not fit the field's type";
    case VORN_E_OUT_OF_RANGE:
      return "The value is out of range";
    case VORN_E_NO_VALUE:
      return "No value";
    case VORN_E_INDEX:
      return "Index out of range";
    case VORN_E_NOT_FOUND:
      return "Element not found";
    case VORN_E_INVALID_OBJECT:
      return "The object does not fit the schema";
    case VORN_E_TOO_LARGE:
      return "The message is too large";
    case VORN_E_NO_CLASS:
      return "No such class";
    case VORN_E_LOCKED:
      return "The object is locked by another session";
    case VORN_E_NOT_LOCKED:
      return "The object is not locked by this session";
    case VORN_E_READ_ONLY:
      return "The session is read-only";
    case VORN_E_CHANGED:
      return "The object has been changed since it was read";
    case VORN_E_NO_BODY:
      return "The object was listed without its fields; read them first";
    case VORN_E_NOT_CONNECTED:
      return "Not connected to the server";
    case VORN_E_SESSION:
      return "The session has ended";
    case VORN_E_TIMEOUT:
      return "The server did not answer in time";
    case VORN_E_TLS:
      return "Secure connection failed";
    case VORN_E_DB_IN_USE:
      return "The local database is in use by another program";
    default:
      return "Unknown error";
  }
}

namespace varnik::vorn {

namespace {

// The fallback for failures that carry no code of our own, such as those gRPC raises itself. Codes
// without a case, INTERNAL for one, become VORN_E_FAIL.
VORNSTATUS CodeOf(grpc::StatusCode code) {
  switch (code) {
    case grpc::StatusCode::OK:
      return VORN_S_OK;
    case grpc::StatusCode::UNAVAILABLE:
    case grpc::StatusCode::CANCELLED:
      return VORN_E_NOT_CONNECTED;
    case grpc::StatusCode::DEADLINE_EXCEEDED:
      return VORN_E_TIMEOUT;
    case grpc::StatusCode::UNAUTHENTICATED:
      return VORN_E_SESSION;
    case grpc::StatusCode::PERMISSION_DENIED:
      return VORN_E_ACCESS_DENIED;
    case grpc::StatusCode::INVALID_ARGUMENT:
      return VORN_E_INVALIDARG;
    case grpc::StatusCode::NOT_FOUND:
      return VORN_E_NOT_FOUND;
    case grpc::StatusCode::ALREADY_EXISTS:
      return VORN_E_OBJECT_EXISTS;
    // gRPC itself reports this code when a message exceeds the channel's size limit, hence the
    // mapping to "too large".
    case grpc::StatusCode::RESOURCE_EXHAUSTED:
      return VORN_E_TOO_LARGE;
    default:
      return VORN_E_FAIL;
  }
}

}  // namespace

// Prefers the code and text in the ErrorInfo packed into the status details, and falls back to
// gRPC's own code and message. text may be null; on OK it is left as it was.
VORNSTATUS StatusFromGrpc(const grpc::Status& status, std::string* text) {
  if (status.ok()) return VORN_S_OK;
  varnik::v1::ErrorInfo info;
  // Empty bytes parse as a valid message with every field at its default, so parsing alone proves
  // nothing. Only a negative code counts: NOT_FOUND whose details hold code 0 goes on to CodeOf
  // and becomes VORN_E_NOT_FOUND.
  if (!status.error_details().empty() && info.ParseFromString(status.error_details()) &&
      info.code() < 0) {
    if (text) *text = info.text();
    return info.code();
  }
  if (text) *text = status.error_message();
  return CodeOf(status.error_code());
}

// Reads the step whatever code the details hold, unlike StatusFromGrpc. Success, details that do
// not parse and a step without a case all give VORN_SAVE_NONE.
tagVORN_SAVE_STEP SaveStepFromGrpc(const grpc::Status& status) {
  varnik::v1::ErrorInfo info;
  if (status.ok() || !info.ParseFromString(status.error_details())) return VORN_SAVE_NONE;
  switch (info.save_step()) {
    case varnik::v1::SAVE_STEP_LOCK:
      return VORN_SAVE_LOCK;
    case varnik::v1::SAVE_STEP_READ:
      return VORN_SAVE_READ;
    case varnik::v1::SAVE_STEP_WRITE:
      return VORN_SAVE_WRITE;
    default:
      return VORN_SAVE_NONE;
  }
}

// The deadline is a fixed point in time counted from here, not from the start of the call, so set
// it just before starting.
void SetDeadline(grpc::ClientContext* context, int seconds) {
  context->set_deadline(std::chrono::system_clock::now() + std::chrono::seconds(seconds));
}

// Must run before the call starts, since metadata and deadline go out with it. Each call needs a
// fresh context, as gRPC does not allow one to be reused.
void DbState::Prepare(grpc::ClientContext* context, bool stream) {
  context->AddMetadata(varnik::wire::kSessionMetadataKey, token);
  // A stream's deadline covers its whole life, including the caller's pauses between reads. With
  // 60 seconds set, a search still open after 70 ends as VORN_E_TIMEOUT.
  SetDeadline(context, stream ? options.streamTimeoutSeconds : options.callTimeoutSeconds);
}

VORNSTATUS DbState::Fail(const grpc::Status& status) {
  VORNSTATUS code = StatusFromGrpc(status, &lastText);
  // A failure with an empty message clears the flag, so the text of an earlier failure is not
  // taken for this one's.
  hasLastText = !lastText.empty();
  return code;
}

namespace {

// The client's process runs on gRPC's poll engine (GrpcProcess.h). Named
// before main: setenv is not safe beside threads that read the environment.
[[maybe_unused]] const bool kPollEngineNamed = (varnik::wire::PreferPollEngine(), true);

}  // namespace

// The caller owns the returned handle. The state behind it is shared: an open search, for one,
// holds its own reference and keeps it alive.
HVORNDB CreateDatabase(std::shared_ptr<grpc::Channel> channel, std::string token,
                       const varnik::v1::Schema& schema, const DatabaseOptions& options) {
  varnik::wire::SkipLockCycleChecks();
  return new DbImpl(
      std::make_shared<DbState>(std::move(channel), std::move(token), schema, options));
}

}  // namespace varnik::vorn
