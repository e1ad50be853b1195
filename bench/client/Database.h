// Building the benchmark's databases and logging sessions in to them.
#pragma once

#include <grpcpp/channel.h>

#include <cstdint>
#include <memory>
#include <string>

#include "vorn/VORNClient.h"

namespace varnik::bench {

// The table that gets one large generated table of its own.
inline constexpr const char* kBigTable = "network_objects";

// Creates path (which must not exist) with `tableObjects` generated objects in
// kBigTable and, when totalObjects is above that, generated objects of every
// other table up to about totalObjects in all. False and *error on failure.
bool BuildDatabase(const std::string& path, const std::string& schemaDir, uint64_t tableObjects,
                   uint64_t totalObjects, std::string* error);

// One logged-in session on a channel: its database handle and token.
// Logs out when destroyed.
class Session {
 public:
  // Null and *error when the login fails.
  static std::unique_ptr<Session> Open(std::shared_ptr<grpc::Channel> channel,
                                       const std::string& user, const std::string& password,
                                       std::string* error);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Borrowed; valid while the session lives. One thread at a time.
  HVORNDB Db() const { return m_db; }

 private:
  Session() = default;
  std::shared_ptr<grpc::Channel> m_channel;
  std::string m_token;
  HVORNDB m_db = nullptr;
};

// A TCP channel of its own (not shared with other channels to the address),
// so that parallel sessions do not share one connection.
std::shared_ptr<grpc::Channel> OwnTcpChannel(const std::string& address);

}  // namespace varnik::bench
