// A varnik-server process serving an existing database file on 127.0.0.1 at
// a port the system chooses, with one read-write account made for it.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace varnik::bench {

class ServerProcess {
 public:
  // Adds the account (when the file has none of that name) and starts
  // `serve`; null and *error when either fails or no port appears in time.
  // serveArgs: further options of `serve`.
  static std::unique_ptr<ServerProcess> Start(const std::string& binary, const std::string& dbPath,
                                              const std::string& user, const std::string& password,
                                              std::string* error,
                                              const std::vector<std::string>& serveArgs = {});
  // Stops the process (SIGTERM, and waits for it).
  ~ServerProcess();
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;

  std::string Address() const { return "127.0.0.1:" + std::to_string(m_port); }

 private:
  ServerProcess() = default;
  int m_pid = -1;
  int m_port = 0;
};

}  // namespace varnik::bench
