// The process's one connection to a management server: the login exchange,
// the session, the database handle and the watch on the notice stream.
//
// Server text: "host[:port]" reaches a varnik-server over TCP (port
// kDefaultPort when none is given; TLS when a CA file is set); "*localdb"
// runs the server's service inside this process, over gRPC's in-process
// channel, on the local database file (SetLocalDatabasePath). Both use the
// same client code.
//
// Threads: call from one thread (the UI thread). The closed-connection
// callback runs on a background thread; the session library's UI layer
// moves it to the UI thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "vorn/VORNClient.h"

class CFwClientConnection {
 public:
  static constexpr int kDefaultPort = 18190;
  static constexpr const char* kEmbeddedServer = "*localdb";
  // Restriction code of a query-only account ("QEU").
  static constexpr uint32_t kRestrictionQueryOnly = varnik::wire::kRestrictionQueryOnly;

  // Numeric parameters (SetParameter).
  enum Parameter {
    // Seconds to wait for a server to answer the login; the editor sets 100
    // (tenths are not used). Default 10.
    kParamConnectTimeout = 1,
    // Seconds between keep-alive pings of the notice stream. Default 2.
    kParamKeepAlive = 2,
  };

  // Never null; lives until the process ends.
  static CFwClientConnection* GetFwClientConnection();

  void SetParameter(int parameter, int value);
  int GetParameter(int parameter) const;

  // File of the embedded database ("*localdb"); created from the sample data
  // on first use. Empty: the per-user default (DefaultLocalDatabasePath).
  void SetLocalDatabasePath(const std::string& path);
  static std::string DefaultLocalDatabasePath();
  // PEM file of the certificate authority; set: TCP connections use TLS.
  void SetCaFile(const std::string& path);

  // Logs in. On success the connection holds the session and the database
  // handle; on failure it holds nothing and *message says why (wrong
  // password, no server at that address, TLS failure, database in use).
  // An earlier session is logged out first.
  VORNSTATUS Connect(const std::string& server, const std::string& user,
                     const std::string& password, std::string* message);
  // Logs out (best effort) and drops the session. Safe when not connected.
  void Disconnect();

  bool IsConnected() const;
  const std::string& GetServer() const;
  const std::string& GetUser() const;
  // The login's read-only output (the account may not write).
  bool IsReadOnly() const;
  // The two attributes the editor's read-only rule tests: whether the server
  // restricts this session, and the restriction's four-byte code.
  int GetRestrictedFlag() const;
  uint32_t GetRestrictionCode() const;

  // The database handle of the logged-in session; null when not connected.
  // Borrowed: the connection keeps its reference.
  HVORNDB GetVORNDatabase() const;

  // Called once, from a background thread, when the session's notice stream
  // ends (server gone, network lost, session ended). Replaces any earlier one.
  void SetConnectionClosedCallback(std::function<void()> callback);

  ~CFwClientConnection();

 private:
  CFwClientConnection();
  struct State;
  std::unique_ptr<State> m_pState;
};
