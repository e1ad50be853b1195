#include "service/GrpcStatus.h"

#include "core/Text.h"
#include "varnik.pb.h"

namespace varnik::server {

namespace {

// Even all multi-byte (the message is percent-encoded, 3 bytes for each)
// this keeps the reply metadata near 4 KiB, half the client's default limit.
constexpr size_t kMaxErrorTextBytes = 1024;

grpc::StatusCode GrpcCode(VORNSTATUS code) {
  switch (code) {
    case VORN_E_ACCESS_DENIED:
    case VORN_E_SESSION:
      return grpc::StatusCode::UNAUTHENTICATED;
    case VORN_E_READ_ONLY:
      return grpc::StatusCode::PERMISSION_DENIED;
    case VORN_E_NO_TABLE:
    case VORN_E_NO_OBJECT:
    case VORN_E_NOT_FOUND:
      return grpc::StatusCode::NOT_FOUND;
    case VORN_E_OBJECT_EXISTS:
      return grpc::StatusCode::ALREADY_EXISTS;
    case VORN_E_LOCKED:
    case VORN_E_NOT_LOCKED:
    case VORN_E_CHANGED:
    case VORN_E_DB_IN_USE:
      return grpc::StatusCode::FAILED_PRECONDITION;
    case VORN_E_TOO_LARGE:
      return grpc::StatusCode::RESOURCE_EXHAUSTED;
    case VORN_E_NOT_CONNECTED:
      return grpc::StatusCode::UNAVAILABLE;
    case VORN_E_TIMEOUT:
      return grpc::StatusCode::DEADLINE_EXCEEDED;
    case VORN_E_FAIL:
      return grpc::StatusCode::INTERNAL;
    default:
      return grpc::StatusCode::INVALID_ARGUMENT;
  }
}

}  // namespace

grpc::Status ToGrpc(const Status& status) { return ToGrpc(status, varnik::v1::SAVE_STEP_NONE); }

grpc::Status ToGrpc(const Status& status, varnik::v1::SaveStep step) {
  if (status.ok()) return grpc::Status::OK;
  // The text travels twice in the reply metadata (message and details), which
  // the client limits in size, and ErrorInfo.text must be valid UTF-8 or the
  // details do not decode. Texts quote bounded names and fit well; this is
  // the last guard for any that do not.
  const std::string text = Bounded(status.message(), kMaxErrorTextBytes);
  varnik::v1::ErrorInfo info;
  info.set_code(status.code());
  info.set_text(text);
  info.set_save_step(step);
  return grpc::Status(GrpcCode(status.code()), text, info.SerializeAsString());
}

Status FromGrpc(const grpc::Status& status) {
  if (status.ok()) return Status::Ok();
  varnik::v1::ErrorInfo info;
  if (!status.error_details().empty() && info.ParseFromString(status.error_details()) &&
      info.code() < 0)
    return Status(info.code(), info.text());
  const std::string& text = status.error_message();
  switch (status.error_code()) {
    case grpc::StatusCode::UNAVAILABLE:
    case grpc::StatusCode::CANCELLED:
      return Status(VORN_E_NOT_CONNECTED, text);
    case grpc::StatusCode::DEADLINE_EXCEEDED:
      return Status(VORN_E_TIMEOUT, text);
    case grpc::StatusCode::RESOURCE_EXHAUSTED:
      return Status(VORN_E_TOO_LARGE, text);
    case grpc::StatusCode::UNAUTHENTICATED:
      return Status(VORN_E_SESSION, text);
    default:
      return Status(VORN_E_FAIL, text);
  }
}

}  // namespace varnik::server
