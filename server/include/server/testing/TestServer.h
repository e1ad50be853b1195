// Test support: a real varnik-server process on 127.0.0.1, on a temporary
// database made from a schema folder (and optionally sample objects), with
// accounts made before it starts. For tests of other folders that need a
// server over TCP; the embedded server (EmbeddedServer.h) covers in-process.
//
// The process listens on a free port chosen by the system; Address() gives
// "127.0.0.1:PORT". Its standard error (the server's log) goes to a file in
// the temporary folder (LogText()). The destructor stops the process
// (SIGTERM, then SIGKILL if it does not end) and removes the folder.
//
// Threads: use one TestServer from one thread.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace varnik::server::testing {

struct TestAccount {
  std::string name;
  std::string password;
  bool readOnly = false;
};

struct TestServerOptions {
  std::string schemaDir;  // required
  std::string sampleDir;  // empty: an empty database
  // Each account costs one password hash (about 60 ms): make few.
  std::vector<TestAccount> accounts = {{"admin", "secret", false}};
  bool readOnlyServer = false;  // serve --read-only
  int idleTimeoutSeconds = 0;   // 0: the server's default
  // PEM files for serve --tls-cert/--tls-key; both empty: plain text.
  std::string tlsCertFile;
  std::string tlsKeyFile;
  // Further `serve` options, such as {"--stream-write-timeout", "2"}.
  std::vector<std::string> serveArgs;
  // The open-files limit (soft and hard) of the server process; 0: inherited.
  int openFilesLimit = 0;
};

class TestServer {
 public:
  // Creates the database and accounts and starts the server; null with
  // *error set when any step fails.
  static std::unique_ptr<TestServer> Start(const TestServerOptions& options, std::string* error);
  ~TestServer();
  TestServer(const TestServer&) = delete;
  TestServer& operator=(const TestServer&) = delete;

  // "127.0.0.1:PORT" of the running server (the last port after Restart).
  std::string Address() const;
  int Port() const { return m_port; }
  const std::string& DatabasePath() const { return m_dbPath; }
  bool Running() const { return m_pid > 0; }

  // SIGTERM and wait: the clean shutdown. Gives the exit status (0 is clean).
  int Stop();
  // SIGKILL and wait: a crash at an arbitrary moment.
  void Kill();
  // Serves the same database again (after Stop or Kill), on a new port.
  bool Restart(std::string* error);
  // Runs `varnik-server user add` on the database (password on stdin).
  bool AddAccount(const TestAccount& account, std::string* error);

  // The process id of the running server; -1 when it is not running.
  int Pid() const { return m_pid; }
  // What the server wrote to standard error so far.
  std::string LogText() const;
  // Runs the binary with args to its end; gives its exit code (-1 when it
  // could not start) and what it wrote to standard output and error.
  static int RunCommand(const std::vector<std::string>& args, std::string* output);
  // The varnik-server binary used (from the build, or $VARNIK_SERVER_BINARY).
  static std::string BinaryPath();

 private:
  TestServer() = default;
  bool Launch(std::string* error);

  TestServerOptions m_options;
  std::string m_dir, m_dbPath, m_portFile, m_logPath;
  int m_pid = -1;
  int m_port = 0;
};

}  // namespace varnik::server::testing
