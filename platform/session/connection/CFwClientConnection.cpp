#include "session/CFwClientConnection.h"

#include <grpc/grpc.h>
#include <grpcpp/create_channel.h>
#include <grpcpp/security/credentials.h>
#include <grpcpp/support/channel_arguments.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

#include "LocalPaths.h"
#include "Login.h"
#include "server/EmbeddedServer.h"
#include "vorn_internal/Database.h"

namespace fs = std::filesystem;
using varnik::session::NoticeWatcher;

namespace {

// The closed-connection callback, shared with the watcher thread.
struct CallbackSlot {
  std::mutex mutex;
  std::function<void()> callback;

  void Fire() {
    std::function<void()> copy;
    {
      std::lock_guard<std::mutex> lock(mutex);
      copy = callback;
    }
    if (copy) copy();
  }
};

bool Contains(const std::string& text, const char* word) {
  return text.find(word) != std::string::npos;
}

// The transport's reason in plain words; gRPC's own text names its
// internals ("failed to connect to all addresses; last error: ..."). Empty
// when the reason is not one of these.
std::string PlainTransportReason(const std::string& text) {
  static const std::pair<const char*, const char*> kReasons[] = {
      {"Connection refused", "connection refused"},
      {"DNS resolution failed", "no computer has that name"},
      {"Domain name not found", "no computer has that name"},
      {"No route to host", "no route to that computer"},
      {"Network is unreachable", "the network is unreachable"},
      {"Deadline Exceeded", "no answer in time"},
      {"Connection timed out", "no answer in time"},
      {"Connection reset", "the server closed the connection"},
      {"Socket closed", "the server closed the connection"},
  };
  for (const auto& [pattern, words] : kReasons)
    if (Contains(text, pattern)) return words;
  return {};
}

// Words for a login that never reached the server's service. gRPC tells a
// failed TLS handshake, and a TLS server hanging up on plain text, only in
// its message text; those two get a status and a hint the user can act on.
VORNSTATUS ExplainUnreached(const std::string& server, const std::string& caFile,
                            std::string* why) {
  std::string address = server;  // with the port it was tried on
  varnik::session::ParseServerAddress(server, CFwClientConnection::kDefaultPort, &address);
  const std::string plain = PlainTransportReason(*why);
  const std::string detail = !plain.empty() ? ": " + plain : why->empty() ? "." : ": " + *why;
  if (!caFile.empty() && (Contains(*why, "handshake") || Contains(*why, "Handshake"))) {
    *why = "Secure connection to " + address + " failed (its certificate is not signed by the " +
           "authority in " + caFile + ", or the server does not use TLS)" + detail;
    return VORN_E_TLS;
  }
  const bool closed = Contains(*why, "Socket closed");
  *why = "Cannot reach the server " + address + (caFile.empty() ? "" : " over TLS") + detail;
  if (caFile.empty() && closed) {
    *why +=
        " (The server closed the connection; it may require TLS and a certificate "
        "authority file.)";
  }
  return VORN_E_NOT_CONNECTED;
}

}  // namespace

struct CFwClientConnection::State {
  std::map<int, int> params{{kParamConnectTimeout, 10}, {kParamKeepAlive, 2}};
  std::string localDatabasePath;
  std::string caFile;

  std::string server;
  std::string user;
  bool readOnly = false;
  bool restricted = false;
  uint32_t restrictionCode = 0;

  std::unique_ptr<varnik::server::EmbeddedServer> embedded;
  std::shared_ptr<grpc::Channel> channel;
  std::string token;
  HVORNDB db = nullptr;
  std::unique_ptr<NoticeWatcher> watcher;
  std::shared_ptr<CallbackSlot> closed = std::make_shared<CallbackSlot>();

  VORNSTATUS OpenEmbedded(std::string* message);
  VORNSTATUS OpenTcp(const std::string& serverText, std::string* message);
};

VORNSTATUS CFwClientConnection::State::OpenEmbedded(std::string* message) {
  std::string path = localDatabasePath.empty() ? DefaultLocalDatabasePath() : localDatabasePath;
  std::error_code ec;
  bool exists = fs::exists(path, ec);
  std::string dataDir = varnik::session::FindDataDir();
  if (!exists && dataDir.empty()) {
    *message = "Cannot create the local database " + path +
               ": no data/schema folder beside the program (set VARNIK_DATA_DIR).";
    return VORN_E_FAIL;
  }
  fs::create_directories(fs::path(path).parent_path(), ec);
  varnik::server::EmbeddedOptions options;
  options.databasePath = path;
  if (!dataDir.empty()) {
    options.schemaDir = (fs::path(dataDir) / "schema").string();
    options.sampleDir = (fs::path(dataDir) / "sample").string();
  }
  VORNSTATUS st = varnik::server::EmbeddedServer::Open(options, &embedded, message);
  if (st != VORN_S_OK) return st;
  channel = embedded->Channel();
  return VORN_S_OK;
}

VORNSTATUS CFwClientConnection::State::OpenTcp(const std::string& serverText,
                                               std::string* message) {
  std::string target;
  if (!varnik::session::ParseServerAddress(serverText, kDefaultPort, &target)) {
    *message = "\"" + serverText + "\" is not a server address (host or host:port).";
    return VORN_E_INVALIDARG;
  }
  std::shared_ptr<grpc::ChannelCredentials> credentials = grpc::InsecureChannelCredentials();
  if (!caFile.empty()) {
    std::ifstream in(caFile, std::ios::binary);
    std::stringstream pem;
    pem << in.rdbuf();
    if (!in || pem.str().empty()) {
      *message = "Cannot read the certificate authority file " + caFile + ".";
      return VORN_E_TLS;
    }
    grpc::SslCredentialsOptions ssl;
    ssl.pem_root_certs = pem.str();
    credentials = grpc::SslCredentials(ssl);
  }
  grpc::ChannelArguments args;
  // Keep-alive on the notice stream is what notices a hung server or a lost
  // network; the server allows pings this often.
  args.SetInt(GRPC_ARG_KEEPALIVE_TIME_MS, params[kParamKeepAlive] * 1000);
  args.SetInt(GRPC_ARG_KEEPALIVE_TIMEOUT_MS, 1000);
  args.SetInt(GRPC_ARG_KEEPALIVE_PERMIT_WITHOUT_CALLS, 1);
  args.SetInt(GRPC_ARG_HTTP2_MAX_PINGS_WITHOUT_DATA, 0);
  // One connection per login: a session's socket closes with its channel.
  args.SetInt(GRPC_ARG_USE_LOCAL_SUBCHANNEL_POOL, 1);
  args.SetInt(GRPC_ARG_MAX_RECEIVE_MESSAGE_LENGTH, 64 << 20);
  channel = grpc::CreateCustomChannel(target, credentials, args);
  return VORN_S_OK;
}

CFwClientConnection* CFwClientConnection::GetFwClientConnection() {
  // Never destroyed: the watcher thread may outlive static destruction order.
  static CFwClientConnection* connection = new CFwClientConnection();
  return connection;
}

CFwClientConnection::CFwClientConnection() : m_pState(std::make_unique<State>()) {}

CFwClientConnection::~CFwClientConnection() { Disconnect(); }

void CFwClientConnection::SetParameter(int parameter, int value) {
  m_pState->params[parameter] = value;
}

int CFwClientConnection::GetParameter(int parameter) const {
  auto it = m_pState->params.find(parameter);
  return it == m_pState->params.end() ? 0 : it->second;
}

void CFwClientConnection::SetLocalDatabasePath(const std::string& path) {
  m_pState->localDatabasePath = path;
}

std::string CFwClientConnection::DefaultLocalDatabasePath() {
  return varnik::session::DefaultLocalDatabasePath();
}

void CFwClientConnection::SetCaFile(const std::string& path) { m_pState->caFile = path; }

VORNSTATUS CFwClientConnection::Connect(const std::string& server, const std::string& user,
                                        const std::string& password, std::string* message) {
  Disconnect();
  std::string ignored;
  std::string& why = message ? *message : ignored;
  why.clear();
  State& s = *m_pState;
  bool embedded = server == kEmbeddedServer;
  VORNSTATUS st = embedded ? s.OpenEmbedded(&why) : s.OpenTcp(server, &why);
  varnik::session::LoginResult login;
  if (st == VORN_S_OK) {
    int timeout = std::max(1, s.params[kParamConnectTimeout]);
    st = varnik::session::LoginOnChannel(s.channel, user, password, timeout, &login, &why);
    if (st == VORN_E_NOT_CONNECTED) st = ExplainUnreached(server, s.caFile, &why);
  }
  if (st != VORN_S_OK) {
    if (why.empty()) why = VORNGetStatusText(st);
    s.channel.reset();
    s.embedded.reset();
    return st;
  }
  s.server = server;
  s.user = user;
  s.token = login.token;
  s.readOnly = login.reply.read_only();
  s.restricted = login.reply.restricted();
  s.restrictionCode = login.reply.restriction_code();
  s.db = varnik::vorn::CreateDatabase(s.channel, s.token, login.reply.schema());
  std::shared_ptr<CallbackSlot> closed = s.closed;
  HVORNDB db = s.db;  // outlives the watcher: Disconnect stops it first
  s.watcher = std::make_unique<NoticeWatcher>(
      s.channel, s.token, [closed] { closed->Fire(); },
      [db](const varnik::v1::Notice& notice) { varnik::vorn::DeliverNotice(db, notice); });
  // Until the server watches the stream, a client killed now would leave
  // its session, and the locks it takes next, to the idle time-out.
  s.watcher->WaitUntilOpen(std::chrono::seconds(std::max(1, s.params[kParamConnectTimeout])));
  return VORN_S_OK;
}

void CFwClientConnection::Disconnect() {
  State& s = *m_pState;
  // Log out while the notice stream is still open, so that the server ends
  // the session as a logout; the stream's end is then no lost connection.
  if (s.watcher) s.watcher->Silence();
  if (s.channel && !s.token.empty()) varnik::session::LogoutOnChannel(s.channel, s.token);
  if (s.watcher) s.watcher->Stop();
  s.watcher.reset();
  VORNHandleRelease(s.db);
  s.db = nullptr;
  s.token.clear();
  s.channel.reset();
  s.embedded.reset();
  s.server.clear();
  s.user.clear();
  s.readOnly = s.restricted = false;
  s.restrictionCode = 0;
}

bool CFwClientConnection::IsConnected() const {
  return m_pState->db && m_pState->watcher && !m_pState->watcher->Ended();
}

const std::string& CFwClientConnection::GetServer() const { return m_pState->server; }
const std::string& CFwClientConnection::GetUser() const { return m_pState->user; }
bool CFwClientConnection::IsReadOnly() const { return m_pState->readOnly; }
int CFwClientConnection::GetRestrictedFlag() const { return m_pState->restricted ? 1 : 0; }
uint32_t CFwClientConnection::GetRestrictionCode() const { return m_pState->restrictionCode; }
HVORNDB CFwClientConnection::GetVORNDatabase() const { return m_pState->db; }

void CFwClientConnection::SetConnectionClosedCallback(std::function<void()> callback) {
  std::lock_guard<std::mutex> lock(m_pState->closed->mutex);
  m_pState->closed->callback = std::move(callback);
}
