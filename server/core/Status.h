// The one error type of the server's core: a status code of the wire protocol
// (wire/WireConstants.h) and the extended text the client shows for it. The gRPC
// service turns it into a grpc::Status in one place (service/GrpcStatus.h).
#pragma once

#include <string>
#include <utility>

#include "wire/WireConstants.h"

namespace varnik::server {

class Status {
 public:
  // Success.
  Status() = default;
  // A failure; code should be negative (VORN_E_...).
  Status(VORNSTATUS code, std::string message) : m_code(code), m_message(std::move(message)) {}

  static Status Ok() { return Status(); }

  bool ok() const { return m_code >= 0; }
  VORNSTATUS code() const { return m_code; }
  const std::string& message() const { return m_message; }

  // "0x80041606 text" for logs and command-line messages; "OK" on success.
  std::string ToString() const;

 private:
  VORNSTATUS m_code = VORN_S_OK;
  std::string m_message;
};

// Hex form of a status code, "0x800415D5".
std::string CodeText(VORNSTATUS code);

}  // namespace varnik::server

// Returns from the enclosing function when the expression fails.
#define VARNIK_RETURN_IF_ERROR(expr)           \
  do {                                         \
    ::varnik::server::Status status_ = (expr); \
    if (!status_.ok()) return status_;         \
  } while (false)
