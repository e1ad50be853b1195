/*
 * Brings up what a parameterised server test needs and takes it down again. For the TCP transport
 * SetUp starts a test server and logs the process-wide connection in to it; for the embedded one
 * it points that connection at a database file in a fresh temporary folder. Tests then read
 * through Get and Field, and ExtraSession logs in over a channel of its own when a test needs a
 * second user. Field handles collect in the fixture until TearDown, which releases them before it
 * disconnects, and only then drops the server and deletes the folder.
 */
#include "ServerFixture.h"

#include <grpcpp/create_channel.h>
#include <grpcpp/security/credentials.h>
#include <grpcpp/support/channel_arguments.h>
#include <stdlib.h>

#include <filesystem>

#include "Login.h"
#include "vorn_internal/Database.h"

namespace varnik::vorn::testing {

namespace fs = std::filesystem;

std::string FixtureDir() { return VORN_TEST_DATA_DIR; }

std::string TransportName(const ::testing::TestParamInfo<Transport>& info) {
  return info.param == Transport::kTcp ? "Tcp" : "Embedded";
}

struct ExtraSession::Impl {
  std::shared_ptr<grpc::Channel> channel;
  std::string token;
};

std::unique_ptr<ExtraSession> ExtraSession::Open(const std::string& address,
                                                 const std::string& user,
                                                 const std::string& password, VORNSTATUS* status) {
  grpc::ChannelArguments args;
  // gRPC otherwise shares subchannels between channels with the same target and arguments. The
  // local pool gives each session its own TCP connection, so two sessions to one address stay
  // separate.
  args.SetInt(GRPC_ARG_USE_LOCAL_SUBCHANNEL_POOL, 1);
  auto channel = grpc::CreateCustomChannel(address, grpc::InsecureChannelCredentials(), args);
  varnik::session::LoginResult login;
  std::string message;
  *status = varnik::session::LoginOnChannel(channel, user, password, 10, &login, &message);
  if (*status != VORN_S_OK) return nullptr;
  std::unique_ptr<ExtraSession> session(new ExtraSession);
  session->m_impl = std::make_unique<Impl>(Impl{channel, login.token});
  session->m_db = CreateDatabase(channel, login.token, login.reply.schema());
  return session;
}

std::shared_ptr<grpc::Channel> ExtraSession::Channel() const { return m_impl->channel; }
const std::string& ExtraSession::Token() const { return m_impl->token; }

ExtraSession::~ExtraSession() {
  // The database handle goes first, while the token it was created with is still logged in.
  VORNHandleRelease(m_db);
  if (m_impl) varnik::session::LogoutOnChannel(m_impl->channel, m_impl->token);
}

void ServerTest::SetUp() {
  auto* conn = CFwClientConnection::GetFwClientConnection();
  std::string message;
  if (Tcp()) {
    varnik::server::testing::TestServerOptions options;
    options.schemaDir = FixtureDir() + "/schema";
    options.sampleDir = FixtureDir() + "/sample";
    options.accounts = {{"admin", "secret", false}, {"auditor", "look", true}};
    std::string error;
    m_server = varnik::server::testing::TestServer::Start(options, &error);
    ASSERT_TRUE(m_server) << error;
    ASSERT_EQ(conn->Connect(m_server->Address(), "admin", "secret", &message), VORN_S_OK)
        << message;
  } else {
    std::string pattern = (fs::temp_directory_path() / "vorn-test-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place, so after this call pattern holds the real folder name.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    m_tempDir = pattern;
    setenv("VARNIK_DATA_DIR", FixtureDir().c_str(), 1);
    conn->SetLocalDatabasePath(m_tempDir + "/local.sqlite");
    ASSERT_EQ(conn->Connect(CFwClientConnection::kEmbeddedServer, "admin", "", &message), VORN_S_OK)
        << message;
  }
  ASSERT_NE(Db(), nullptr);
}

void ServerTest::TearDown() {
  for (HVORNFLD f : m_fields) VORNHandleRelease(f);
  m_fields.clear();
  CFwClientConnection::GetFwClientConnection()->Disconnect();
  CFwClientConnection::GetFwClientConnection()->SetLocalDatabasePath("");
  m_server.reset();
  if (!m_tempDir.empty()) fs::remove_all(m_tempDir);
}

HVORNOBJ ServerTest::Get(HVORNDB db, const char* table, const char* name, VORNSTATUS* status) {
  HVORNTBL tbl = nullptr;
  VORNSTATUS st = VORNDbGetTable(db, table, &tbl);
  HVORNOBJ obj = nullptr;
  if (st == VORN_S_OK) st = VORNTblSyncGetObj(tbl, name, &obj);
  // After a failed table lookup tbl is still null, and releasing null does nothing. Get therefore
  // needs no early return, and the object it returns belongs to the caller.
  VORNHandleRelease(tbl);
  if (status) {
    *status = st;
  } else {
    EXPECT_EQ(st, VORN_S_OK) << table << "/" << name << ": " << ExtendedText(db);
  }
  return obj;
}

HVORNFLD ServerTest::Field(HVORNOBJ obj, const char* name) {
  HVORNCLASS cls = nullptr;
  HVORNFLD field = nullptr;
  EXPECT_EQ(VORNObjGetClass(obj, &cls), VORN_S_OK);
  EXPECT_EQ(VORNClassGetField(cls, name, &field), VORN_S_OK) << name;
  VORNHandleRelease(cls);
  // Stored even when the lookup failed: a null entry costs nothing at release, and the failure is
  // already reported.
  m_fields.push_back(field);
  return field;
}

std::string ServerTest::ExtendedText(HVORNDB db) {
  char* text = nullptr;
  if (VORNDbGetExtendedErrorMessage(db, 0, &text) != VORN_S_OK) return "";
  // Copied out first, because the text must be freed through the interface before returning.
  std::string out = text;
  VORNFreeString(text);
  return out;
}

}  // namespace varnik::vorn::testing
