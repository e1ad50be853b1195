/*
 * Keeps the certificate and key in two in-memory files whose descriptor numbers stay the same for
 * the object's life. Open gives gRPC's file watcher the /proc/self/fd paths of those numbers, and
 * Reload puts new files behind them, so gRPC sees changed contents at an unchanged path.
 */
#include "app/ReloadableCertificate.h"

#include <fcntl.h>
#include <grpcpp/security/tls_certificate_provider.h>
#include <grpcpp/security/tls_credentials_options.h>
#include <sys/mman.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

namespace varnik::server {

namespace {

// How often gRPC looks at the copies; a reload takes effect within this.
constexpr unsigned kWatchSeconds = 1;

Status ReadPem(const std::string& path, std::string* out) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  // Catches a file that does not open. An empty one passes, since the failed insertion marks text
  // and not in; the PEM search below refuses it.
  if (!in) return Status(VORN_E_INVALIDARG, "cannot read " + path);
  *out = text.str();
  if (out->find("-----BEGIN ") == std::string::npos)
    return Status(VORN_E_INVALIDARG, path + " holds no PEM block");
  return Status::Ok();
}

// An anonymous file in memory holding text; -1 on failure.
int MemoryFile(const char* name, const std::string& text) {
  const int fd = ::memfd_create(name, MFD_CLOEXEC);
  if (fd < 0) return -1;
  // write may take fewer bytes than it is given, so each round goes on from done.
  for (size_t done = 0; done < text.size();) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n <= 0) {
      ::close(fd);
      return -1;
    }
    done += size_t(n);
  }
  return fd;
}

// Opening this path starts reading at the beginning, although the descriptor's own offset stands
// at the end after the writes.
std::string FdPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

}  // namespace

Status ReloadableCertificate::Open(const std::string& certPath, const std::string& keyPath,
                                   std::unique_ptr<ReloadableCertificate>* out) {
  std::unique_ptr<ReloadableCertificate> c(new ReloadableCertificate(certPath, keyPath));
  std::string cert, key;
  VARNIK_RETURN_IF_ERROR(ReadPem(certPath, &cert));
  VARNIK_RETURN_IF_ERROR(ReadPem(keyPath, &key));
  c->m_certFd = MemoryFile("varnik-tls-cert", cert);
  c->m_keyFd = MemoryFile("varnik-tls-key", key);
  // On this and every later failure, c's destructor closes whichever copies were made, and *out is
  // left alone.
  if (c->m_certFd < 0 || c->m_keyFd < 0)
    return Status(VORN_E_FAIL, "cannot hold the TLS certificate in memory");
  auto provider = std::make_shared<grpc::experimental::FileWatcherCertificateProvider>(
      FdPath(c->m_keyFd), FdPath(c->m_certFd), kWatchSeconds);
  grpc::experimental::TlsServerCredentialsOptions options(provider);
  options.watch_identity_key_cert_pairs();
  options.set_cert_request_type(GRPC_SSL_DONT_REQUEST_CLIENT_CERTIFICATE);
  c->m_credentials = grpc::experimental::TlsServerCredentials(options);
  if (!c->m_credentials) return Status(VORN_E_FAIL, "cannot make the TLS credentials");
  *out = std::move(c);
  return Status::Ok();
}

ReloadableCertificate::~ReloadableCertificate() {
  // Let go before the descriptors close, since the watcher knows them only by number and a closed
  // number can be given to another file.
  m_credentials.reset();
  if (m_certFd >= 0) ::close(m_certFd);
  if (m_keyFd >= 0) ::close(m_keyFd);
}

// Reads and copies both files before touching either descriptor in use, so a missing or malformed
// file leaves the current pair in place.
Status ReloadableCertificate::Reload() {
  std::string cert, key;
  VARNIK_RETURN_IF_ERROR(ReadPem(m_certPath, &cert));
  VARNIK_RETURN_IF_ERROR(ReadPem(m_keyPath, &key));
  const int certFd = MemoryFile("varnik-tls-cert", cert);
  const int keyFd = MemoryFile("varnik-tls-key", key);
  Status s;
  // Each copy is swapped in whole under the name gRPC reads (dup3 replaces
  // the descriptor at once), so a reader never sees half a file.
  if (certFd < 0 || keyFd < 0 || ::dup3(keyFd, m_keyFd, O_CLOEXEC) < 0 ||
      ::dup3(certFd, m_certFd, O_CLOEXEC) < 0)
    s = Status(VORN_E_FAIL, "cannot hold the TLS certificate in memory");
  // After dup3 the watched numbers refer to the new files themselves, so these extra descriptors
  // can go in either case.
  if (certFd >= 0) ::close(certFd);
  if (keyFd >= 0) ::close(keyFd);
  return s;
}

}  // namespace varnik::server
