// serve's TLS certificate and key, read again on request (SIGHUP) so that a
// renewed certificate needs no restart. The credentials watch private
// in-memory copies of the two files, which a reload replaces; gRPC takes the
// new pair up within a second, for the connections made after it. Open
// connections keep the pair they began with.
#pragma once

#include <grpcpp/security/server_credentials.h>

#include <memory>
#include <string>

#include "core/Status.h"

namespace varnik::server {

class ReloadableCertificate {
 public:
  static Status Open(const std::string& certPath, const std::string& keyPath,
                     std::unique_ptr<ReloadableCertificate>* out);
  ~ReloadableCertificate();
  ReloadableCertificate(const ReloadableCertificate&) = delete;
  ReloadableCertificate& operator=(const ReloadableCertificate&) = delete;

  std::shared_ptr<grpc::ServerCredentials> Credentials() const { return m_credentials; }
  // Reads both files again; when either cannot be read or holds no PEM
  // block, keeps the pair in use and says why.
  Status Reload();

 private:
  ReloadableCertificate(std::string certPath, std::string keyPath)
      : m_certPath(std::move(certPath)), m_keyPath(std::move(keyPath)) {}

  std::string m_certPath, m_keyPath;
  int m_certFd = -1, m_keyFd = -1;  // the copies the credentials watch
  std::shared_ptr<grpc::ServerCredentials> m_credentials;
};

}  // namespace varnik::server
