// Tests against a real server: a varnik-server process on 127.0.0.1 (TCP)
// or the embedded service on a temporary file ("*localdb"), both on the
// small fixture database in data/ beside this file. The main session is the
// process's CFwClientConnection; more sessions come from OpenSession.
#pragma once

#include <grpcpp/channel.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "server/testing/TestServer.h"
#include "session/CFwClientConnection.h"
#include "vorn/VORNClient.h"

namespace varnik::vorn::testing {

enum class Transport { kTcp, kEmbedded };

// A second session over its own TCP connection; logs out when destroyed.
class ExtraSession {
 public:
  static std::unique_ptr<ExtraSession> Open(const std::string& address, const std::string& user,
                                            const std::string& password, VORNSTATUS* status);
  ~ExtraSession();
  HVORNDB Db() const { return m_db; }
  // For calls the client interface would refuse before they leave.
  std::shared_ptr<grpc::Channel> Channel() const;
  const std::string& Token() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> m_impl;
  HVORNDB m_db = nullptr;
};

class ServerTest : public ::testing::TestWithParam<Transport> {
 protected:
  void SetUp() override;
  void TearDown() override;

  HVORNDB Db() const { return CFwClientConnection::GetFwClientConnection()->GetVORNDatabase(); }
  std::string Address() const { return m_server ? m_server->Address() : ""; }
  bool Tcp() const { return GetParam() == Transport::kTcp; }

  // The object, or null (with a test failure) when it cannot be read.
  HVORNOBJ Get(HVORNDB db, const char* table, const char* name, VORNSTATUS* status = nullptr);
  // A field handle of the object's class, released at TearDown.
  HVORNFLD Field(HVORNOBJ obj, const char* name);
  std::string ExtendedText(HVORNDB db);

  std::unique_ptr<varnik::server::testing::TestServer> m_server;
  std::string m_tempDir;

 private:
  std::vector<HVORNFLD> m_fields;
};

// Test data folder (schema/ and sample/).
std::string FixtureDir();

std::string TransportName(const ::testing::TestParamInfo<Transport>& info);

}  // namespace varnik::vorn::testing
