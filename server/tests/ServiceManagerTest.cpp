// serve under a service manager, without one: the test makes the notify
// socket itself and reads what the server says on it (ready once it
// listens, reloading and ready again on SIGHUP, stopping), checks that a
// SIGHUP puts a renewed TLS certificate to use for new connections, and
// that the log's lines are JSON when asked.
#include <grpcpp/grpcpp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "Fixture.h"
#include "protos/health.grpc.pb.h"
#include "server/testing/TestServer.h"

namespace varnik::server {
namespace {

using namespace std::chrono_literals;

// A datagram socket bound where $NOTIFY_SOCKET points while it lives.
class NotifySocket {
 public:
  explicit NotifySocket(const std::string& path) : m_path(path) {
    m_fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    path.copy(address.sun_path, sizeof address.sun_path - 1);
    m_bound = m_fd >= 0 && ::bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::setenv("NOTIFY_SOCKET", path.c_str(), 1);
  }
  ~NotifySocket() {
    ::unsetenv("NOTIFY_SOCKET");
    if (m_fd >= 0) ::close(m_fd);
    ::unlink(m_path.c_str());
  }
  bool Bound() const { return m_bound; }
  // The next message holding `line`, skipping others; empty after 20 s.
  std::string Await(const std::string& line) {
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < deadline) {
      pollfd p{m_fd, POLLIN, 0};
      if (::poll(&p, 1, 200) <= 0) continue;
      char buffer[4096];
      const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
      if (n <= 0) continue;
      const std::string message(buffer, size_t(n));
      std::istringstream lines(message);
      for (std::string l; std::getline(lines, l);)
        if (l == line) return message;
    }
    return {};
  }

 private:
  std::string m_path;
  int m_fd = -1;
  bool m_bound = false;
};

// A self-signed certificate for 127.0.0.1: dir/name.pem, dir/name.key.
bool MakeCertificate(const test::TempDir& dir, const std::string& name) {
  const std::string command =
      "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 "
      "-subj /CN=" +
      name + " -addext subjectAltName=IP:127.0.0.1 -keyout '" + dir.File(name + ".key") +
      "' -out '" + dir.File(name + ".pem") + "' >>'" + dir.File("openssl.log") + "' 2>&1";
  return std::system(command.c_str()) == 0;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Whether a new TLS connection trusting only caFile gets a health answer.
bool ServesWith(const std::string& address, const std::string& caFile) {
  grpc::SslCredentialsOptions tls;
  tls.pem_root_certs = ReadFile(caFile);
  grpc::ChannelArguments args;
  args.SetInt(GRPC_ARG_USE_LOCAL_SUBCHANNEL_POOL, 1);  // a new connection each time
  auto channel = grpc::CreateCustomChannel(address, grpc::SslCredentials(tls), args);
  grpc::ClientContext ctx;
  ctx.set_deadline(std::chrono::system_clock::now() + 3s);
  grpc::health::v1::HealthCheckResponse reply;
  return grpc::health::v1::Health::NewStub(channel)
      ->Check(&ctx, grpc::health::v1::HealthCheckRequest(), &reply)
      .ok();
}

// Polls for up to 10 s: a reload reaches new connections within a second.
bool EventuallyServesWith(const std::string& address, const std::string& caFile) {
  for (int i = 0; i < 50; ++i) {
    if (ServesWith(address, caFile)) return true;
    std::this_thread::sleep_for(200ms);
  }
  return false;
}

TEST(ServiceManagerTest, ReadyOnceListeningAndSighupReadsTheCertificateAgain) {
  test::TempDir dir;
  test::WriteFixtureSchema(dir);
  ASSERT_TRUE(MakeCertificate(dir, "first") && MakeCertificate(dir, "second"))
      << ReadFile(dir.File("openssl.log"));
  dir.Write("server.pem", ReadFile(dir.File("first.pem")));
  dir.Write("server.key", ReadFile(dir.File("first.key")));

  NotifySocket notify(dir.File("notify"));
  ASSERT_TRUE(notify.Bound());
  testing::TestServerOptions options;
  options.schemaDir = dir.path();
  options.tlsCertFile = dir.File("server.pem");
  options.tlsKeyFile = dir.File("server.key");
  options.serveArgs = {"--log-format", "json"};
  std::string error;
  auto server = testing::TestServer::Start(options, &error);
  ASSERT_NE(server, nullptr) << error;

  const std::string ready = notify.Await("READY=1");
  ASSERT_FALSE(ready.empty()) << server->LogText();
  EXPECT_NE(ready.find("STATUS=serving on port " + std::to_string(server->Port())),
            std::string::npos)
      << ready;
  EXPECT_TRUE(ServesWith(server->Address(), dir.File("first.pem")));
  EXPECT_FALSE(ServesWith(server->Address(), dir.File("second.pem")));

  // A renewed certificate: in use after SIGHUP, for new connections.
  dir.Write("server.pem", ReadFile(dir.File("second.pem")));
  dir.Write("server.key", ReadFile(dir.File("second.key")));
  ASSERT_EQ(::kill(server->Pid(), SIGHUP), 0);
  EXPECT_FALSE(notify.Await("RELOADING=1").empty());
  EXPECT_FALSE(notify.Await("READY=1").empty());
  EXPECT_TRUE(EventuallyServesWith(server->Address(), dir.File("second.pem")));
  EXPECT_FALSE(ServesWith(server->Address(), dir.File("first.pem")));

  // A broken file is refused; the certificate in use stays.
  dir.Write("server.pem", "not a certificate\n");
  ASSERT_EQ(::kill(server->Pid(), SIGHUP), 0);
  EXPECT_FALSE(notify.Await("READY=1").empty());
  EXPECT_NE(server->LogText().find("kept the TLS certificate in use"), std::string::npos);
  EXPECT_TRUE(ServesWith(server->Address(), dir.File("second.pem")));

  EXPECT_EQ(server->Stop(), 0);
  EXPECT_FALSE(notify.Await("STOPPING=1").empty());

  // Every line the server logged is one JSON object (init and user write
  // plain lines to the same file before serve starts; they are skipped).
  std::istringstream log(server->LogText());
  int events = 0;
  for (std::string line; std::getline(log, line);) {
    if (line.empty() || line.front() != '{') continue;
    const auto event = nlohmann::json::parse(line, nullptr, false);
    ASSERT_TRUE(event.is_object()) << line;
    EXPECT_EQ(event.value("program", ""), "varnik-server");
    EXPECT_FALSE(event.value("time", "").empty());
    EXPECT_FALSE(event.value("message", "").empty());
    ++events;
  }
  EXPECT_NE(server->LogText().find("{\"message\":\"stopped\""), std::string::npos);
  EXPECT_GE(events, 4) << server->LogText();
}

}  // namespace
}  // namespace varnik::server
