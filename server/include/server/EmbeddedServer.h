// The management server's service running inside the editor's process, for
// the login's "*localdb": the same service as varnik-server, reached through
// gRPC's in-process channel, on a local database file.
//
// The file is locked exclusively for as long as the EmbeddedServer lives, so
// a second process on the same file fails with VORN_E_DB_IN_USE instead of
// keeping a second lock table. Sessions of the embedded server trust the
// local user: any administrator name logs in read-write without a password
// (the file is the user's own), and the modifier host recorded is "localhost".
#pragma once

#include <grpcpp/channel.h>

#include <memory>
#include <string>

#include "wire/WireConstants.h"

namespace varnik::server {

struct EmbeddedOptions {
  std::string databasePath;  // created when missing
  std::string schemaDir;     // schema files for a new database
  std::string sampleDir;     // sample objects for a new database; empty: none
};

class EmbeddedServer {
 public:
  // Opens the database (creating it from schemaDir and sampleDir when the
  // file does not exist), locks it and starts the service. On failure *out
  // stays null and *message says why.
  static VORNSTATUS Open(const EmbeddedOptions& options, std::unique_ptr<EmbeddedServer>* out,
                         std::string* message);

  // A channel to the service; every call on it runs in this process. The
  // client interface hands its object calls on it to the server directly,
  // without gRPC.
  std::shared_ptr<grpc::Channel> Channel();

  // Ends every session, stops the service and unlocks the file.
  ~EmbeddedServer();

  struct Impl;

 private:
  explicit EmbeddedServer(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> m_pImpl;
};

}  // namespace varnik::server
