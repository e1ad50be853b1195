// TLS between a real varnik-server process and the client connection. The
// certificates are made at test time with the openssl command: a throwaway
// CA, a server certificate it signs for 127.0.0.1 and localhost, and a second,
// unrelated CA that must not be trusted.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "ServerFixture.h"

// POSIX leaves this declaration to the program. It is handed to posix_spawnp so that openssl runs
// with this process's environment.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using varnik::server::testing::TestServer;
using varnik::server::testing::TestServerOptions;

// Runs openssl with args (no shell), its output appended to logPath. Gives
// the exit status, or -1 when the command cannot be started at all.
int RunOpenssl(const std::vector<std::string>& args, const std::string& logPath) {
  std::vector<char*> argv;
  std::string program = "openssl";
  argv.push_back(program.data());
  // posix_spawnp wants pointers to non-const characters but does not write through them. They
  // point into args, which outlives the call, and the list must end with a null.
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // With no input to read, openssl cannot stop and wait for an answer at a terminal.
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, logPath.c_str(),
                                   O_WRONLY | O_CREAT | O_APPEND, 0600);
  // Must follow the open of standard output: the actions run in order, and this one copies
  // whatever descriptor 1 is at that moment. Done earlier, error messages would miss the log.
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  pid_t pid = -1;
  // Searches PATH and returns an error number instead of setting errno. Some systems report a
  // missing program here, others through exit status 127; both come out nonzero for the callers.
  int rc = posix_spawnp(&pid, "openssl", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  // A process ended by a signal has no exit status and counts as -1.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A self-signed CA: dir/name.pem and dir/name.key.
std::vector<std::string> CaArgs(const std::string& dir, const std::string& name) {
  // The key is written without a passphrase (-nodes), so signing with it needs no prompt. CA:TRUE
  // and keyCertSign are what let the certificate sign another one.
  return {"req",
          "-x509",
          "-newkey",
          "ec",
          "-pkeyopt",
          "ec_paramgen_curve:prime256v1",
          "-nodes",
          "-days",
          "2",
          "-subj",
          "/CN=Varnik test " + name,
          "-addext",
          "basicConstraints=critical,CA:TRUE",
          "-addext",
          "keyUsage=critical,keyCertSign,cRLSign",
          "-keyout",
          dir + "/" + name + ".key",
          "-out",
          dir + "/" + name + ".pem"};
}

class Tls : public ::testing::Test {
 protected:
  // One set of certificates and one server for the whole suite: each start
  // costs a database, an account hash and several key generations.
  static void SetUpTestSuite() {
    std::string pattern = (fs::temp_directory_path() / "varnik-tls-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
      s_skip = "cannot make a temporary folder";
      return;
    }
    s_dir = pattern;
    const std::string log = s_dir + "/openssl.log";
    // A cheap probe that separates two outcomes: without the command the tests are skipped through
    // s_skip, while any later failure goes to s_setupError and makes them fail.
    if (RunOpenssl({"version"}, log) != 0) {
      s_skip = "the openssl command is not installed (scripts/install-deps.sh installs it)";
      return;
    }
    // The client connects by IP address, so that address has to be among the subject alternative
    // names. The unnamed stream closes at the end of the statement, so the file is complete before
    // openssl reads it.
    std::ofstream(s_dir + "/server.ext") << "subjectAltName=IP:127.0.0.1,DNS:localhost\n"
                                            "basicConstraints=CA:FALSE\n"
                                            "keyUsage=critical,digitalSignature\n"
                                            "extendedKeyUsage=serverAuth\n";
    // The order matters: the last step signs server.csr with ca.pem and ca.key, which the first
    // and third steps write. other-ca signs nothing.
    const std::vector<std::vector<std::string>> steps = {
        CaArgs(s_dir, "ca"),
        CaArgs(s_dir, "other-ca"),
        {"req", "-new", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
         "-subj", "/CN=localhost", "-keyout", s_dir + "/server.key", "-out", s_dir + "/server.csr"},
        {"x509", "-req", "-in", s_dir + "/server.csr", "-CA", s_dir + "/ca.pem", "-CAkey",
         s_dir + "/ca.key", "-set_serial", "2", "-days", "2", "-extfile", s_dir + "/server.ext",
         "-out", s_dir + "/server.pem"},
    };
    for (const auto& step : steps) {
      if (RunOpenssl(step, log) != 0) {
        // The log is appended to, so this text also holds the output of the steps that succeeded
        // before.
        s_setupError = "openssl " + step[0] + " failed: " + ReadAll(log);
        return;
      }
    }
    TestServerOptions options;
    options.schemaDir = varnik::vorn::testing::FixtureDir() + "/schema";
    options.sampleDir = varnik::vorn::testing::FixtureDir() + "/sample";
    options.tlsCertFile = s_dir + "/server.pem";
    options.tlsKeyFile = s_dir + "/server.key";
    // The static raw pointer takes over ownership and TearDownTestSuite deletes it. A failed start
    // leaves it null with the reason in s_setupError, which SetUp then reports for each test.
    s_server = TestServer::Start(options, &s_setupError).release();
  }

  static void TearDownTestSuite() {
    // The server goes before the folder that holds its certificate and key. Deleting null is fine
    // when the suite was skipped.
    delete s_server;
    s_server = nullptr;
    std::error_code ec;
    if (!s_dir.empty()) fs::remove_all(s_dir, ec);
  }

  void SetUp() override {
    // GTEST_SKIP returns from SetUp and the test body does not run, but TearDown still does.
    if (!s_skip.empty()) GTEST_SKIP() << s_skip;
    ASSERT_NE(s_server, nullptr) << s_setupError;
  }

  void TearDown() override {
    Conn()->Disconnect();
    // The connection is shared by the whole process, so a CA file left set would carry over into
    // the next test's Connect.
    Conn()->SetCaFile("");
  }

  static CFwClientConnection* Conn() { return CFwClientConnection::GetFwClientConnection(); }

  static std::string s_dir, s_skip, s_setupError;
  static TestServer* s_server;
};

std::string Tls::s_dir, Tls::s_skip, Tls::s_setupError;
TestServer* Tls::s_server = nullptr;

TEST_F(Tls, LoginWithTheRightCaServesCalls) {
  Conn()->SetCaFile(s_dir + "/ca.pem");
  std::string message;
  ASSERT_EQ(Conn()->Connect(s_server->Address(), "admin", "secret", &message), VORN_S_OK)
      << message;
  ASSERT_TRUE(Conn()->IsConnected());
  HVORNDB db = Conn()->GetVORNDatabase();

  HVORNITER it = nullptr;
  ASSERT_EQ(VORNDbIterTables(db, &it), VORN_S_OK);
  int tables = 0;
  // Despite its name, IsDone answers 1 while elements remain, so the loop runs on 1.
  while (VORNIterTblIsDone(it) == 1) {
    HVORNTBL t = nullptr;
    ASSERT_EQ(VORNIterTblGetNext(it, &t), VORN_S_OK);
    VORNHandleRelease(t);
    ++tables;
  }
  VORNHandleRelease(it);
  EXPECT_GT(tables, 0);

  // The table list came with the login; reading an object is a call of its own.
  HVORNTBL hosts = nullptr;
  ASSERT_EQ(VORNDbGetTable(db, "hosts", &hosts), VORN_S_OK);
  HVORNOBJ obj = nullptr;
  EXPECT_EQ(VORNTblSyncGetObj(hosts, "web-01", &obj), VORN_S_OK);
  const char* name = nullptr;
  // The read above is checked with EXPECT, so a failure still gets here and both handles are
  // released; only the name check needs an object.
  if (obj) {
    VORNObjGetName(obj, &name);
    EXPECT_STREQ(name, "web-01");
  }
  VORNHandleRelease(obj);
  VORNHandleRelease(hosts);
}

TEST_F(Tls, UntrustedOrPlainConnectionsFail) {
  struct Case {
    const char* what;
    std::string caFile;  // empty: plain text to the TLS server
    VORNSTATUS code;
    const char* inMessage;
  };
  const Case cases[] = {
      {"plain text", "", VORN_E_NOT_CONNECTED, "TLS"},
      {"another CA", s_dir + "/other-ca.pem", VORN_E_TLS, "certificate"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Conn()->SetCaFile(c.caFile);
    std::string message;
    EXPECT_EQ(Conn()->Connect(s_server->Address(), "admin", "secret", &message), c.code) << message;
    EXPECT_NE(message.find(c.inMessage), std::string::npos) << message;
    // A refused login must leave no half-open state behind: no database handle and no connected
    // flag. The next case then starts from the same point on the same connection.
    EXPECT_EQ(Conn()->GetVORNDatabase(), nullptr);
    EXPECT_FALSE(Conn()->IsConnected());
  }
}

}  // namespace
