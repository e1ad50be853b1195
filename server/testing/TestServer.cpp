/*
 * Runs the server binary as a child process for tests, inside a temporary folder that holds its
 * database, port file and log. Start first runs the init command and one user command per account,
 * each to its end, and only then launches the long-running serve process, whose port it learns by
 * polling a file. m_pid ties the later calls together: it is positive while a child is owned and
 * -1 once that child has been reaped, so no later signal goes to a reused pid.
 */
#include "server/testing/TestServer.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "GrpcProcess.h"

namespace varnik::server::testing {

namespace fs = std::filesystem;

namespace {

constexpr auto kStartTimeout = std::chrono::seconds(20);

// Runs the binary with args; stdin gets one line of input (when given);
// stdout and stderr go to logPath (appended); openFiles > 0 sets the child's
// open-files limit. Gives the child's pid, or -1.
int Spawn(const std::vector<std::string>& args, const std::string& logPath,
          const std::string* input, int openFiles = 0) {
  // Everything the child needs is made before fork: after it, only
  // async-signal-safe calls are allowed in a threaded process.
  const std::string binary = TestServer::BinaryPath();
  // The pointers refer to the characters of binary and args, so both must stay unchanged until the
  // child has called execve; the null entry ends the list.
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(binary.c_str()));
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const varnik::wire::ServerEnvironment environment;
  int pipeFds[2] = {-1, -1};
  // Close-on-exec matters for the write end: a copy left open in the child would keep its own
  // stdin from ever reaching end of file. dup2 clears the flag on the copy that becomes stdin.
  if (input && ::pipe2(pipeFds, O_CLOEXEC) != 0) return -1;
  pid_t pid = ::fork();
  if (pid == 0) {
    if (openFiles > 0) {
      const rlimit limit{rlim_t(openFiles), rlim_t(openFiles)};
      // Exit code 126 tells a limit that could not be set from 127, where execve itself failed.
      if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) ::_exit(126);
    }
    int log = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (log >= 0) {
      ::dup2(log, STDOUT_FILENO);
      ::dup2(log, STDERR_FILENO);
    }
    int in = input ? pipeFds[0] : ::open("/dev/null", O_RDONLY);
    ::dup2(in, STDIN_FILENO);
    ::execve(argv[0], argv.data(), environment.envp());
    ::_exit(127);
  }
  if (input) {
    ::close(pipeFds[0]);
    if (pid > 0) {
      std::string line = *input + "\n";
      (void)!::write(pipeFds[1], line.data(), line.size());
    }
    ::close(pipeFds[1]);
  }
  return pid;
}

// Reaps the child and folds both endings into one number: an exit with 3 gives 3, a death by
// SIGKILL (9) gives 137. -1 means the wait itself failed.
int WaitExit(int pid) {
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

bool RunToEnd(const std::vector<std::string>& args, const std::string& logPath,
              const std::string* input, std::string* error) {
  int pid = Spawn(args, logPath, input);
  if (pid < 0) {
    *error = "cannot start " + TestServer::BinaryPath();
    return false;
  }
  int code = WaitExit(pid);
  if (code != 0) {
    // The log is appended to, so this text can begin with the output of earlier commands that
    // succeeded.
    std::ifstream in(logPath);
    std::stringstream log;
    log << in.rdbuf();
    *error = "varnik-server " + args[0] + " failed (" + std::to_string(code) + "): " + log.str();
    return false;
  }
  return true;
}

}  // namespace

std::string TestServer::BinaryPath() {
  // The environment variable wins over the path compiled in; set but empty, it counts as not set.
  if (const char* env = std::getenv("VARNIK_SERVER_BINARY"); env && *env) return env;
#ifdef VARNIK_SERVER_BINARY
  return VARNIK_SERVER_BINARY;
#else
  return "varnik-server";
#endif
}

int TestServer::RunCommand(const std::vector<std::string>& args, std::string* output) {
  std::string path = (fs::temp_directory_path() / "varnik-command-XXXXXX").string();
  // mkstemp replaces the X's in path itself, so path then names the new file, which the child
  // opens again by name.
  const int fd = ::mkstemp(path.data());
  if (fd < 0) return -1;
  ::close(fd);
  const int pid = Spawn(args, path, nullptr);
  const int code = pid < 0 ? -1 : WaitExit(pid);
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  *output = text.str();
  ::unlink(path.c_str());
  return code;
}

std::unique_ptr<TestServer> TestServer::Start(const TestServerOptions& options,
                                              std::string* error) {
  // Owned from here on: every early return below runs the destructor, which removes the folder
  // made so far.
  std::unique_ptr<TestServer> server(new TestServer());
  server->m_options = options;
  std::string pattern = (fs::temp_directory_path() / "varnik-test-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) {
    *error = "cannot make a temporary folder";
    return nullptr;
  }
  server->m_dir = pattern;
  server->m_dbPath = server->m_dir + "/test.sqlite";
  server->m_portFile = server->m_dir + "/port";
  server->m_logPath = server->m_dir + "/server.log";
  std::vector<std::string> init = {"init", "--db", server->m_dbPath, "--schema", options.schemaDir};
  if (!options.sampleDir.empty()) {
    init.push_back("--sample");
    init.push_back(options.sampleDir);
  }
  if (!RunToEnd(init, server->m_logPath, nullptr, error)) return nullptr;
  // Accounts go in after init has made the database and before serve opens it.
  for (const auto& account : options.accounts) {
    if (!server->AddAccount(account, error)) return nullptr;
  }
  if (!server->Launch(error)) return nullptr;
  return server;
}

bool TestServer::AddAccount(const TestAccount& account, std::string* error) {
  std::vector<std::string> args = {"user", "add", account.name, "--db", m_dbPath};
  if (account.readOnly) args.push_back("--read-only");
  // The password travels through stdin, so it does not appear in the child's argument list.
  return RunToEnd(args, m_logPath, &account.password, error);
}

bool TestServer::Launch(std::string* error) {
  ::unlink(m_portFile.c_str());
  std::vector<std::string> args = {"serve",       "--db",        m_dbPath,  "--listen",
                                   "127.0.0.1:0", "--port-file", m_portFile};
  if (m_options.readOnlyServer) args.push_back("--read-only");
  if (m_options.idleTimeoutSeconds > 0) {
    args.push_back("--idle-timeout");
    args.push_back(std::to_string(m_options.idleTimeoutSeconds));
  }
  // One of the two being set is enough to pass both flags; the other then goes out as an empty
  // argument.
  if (!m_options.tlsCertFile.empty() || !m_options.tlsKeyFile.empty()) {
    args.insert(args.end(),
                {"--tls-cert", m_options.tlsCertFile, "--tls-key", m_options.tlsKeyFile});
  }
  args.insert(args.end(), m_options.serveArgs.begin(), m_options.serveArgs.end());
  m_pid = Spawn(args, m_logPath, nullptr, m_options.openFilesLimit);
  if (m_pid < 0) {
    *error = "cannot start " + BinaryPath();
    return false;
  }
  const auto deadline = std::chrono::steady_clock::now() + kStartTimeout;
  while (std::chrono::steady_clock::now() < deadline) {
    std::ifstream in(m_portFile);
    // A port file that is missing or still empty fails the read, and the loop tries again. Launch
    // removed the previous run's file first, so an old port cannot be taken for the new one.
    if (in >> m_port && m_port > 0) return true;
    int status = 0;
    // WNOHANG gives 0 while the child runs, so a server that dies at start is reported at once
    // instead of after the 20 seconds.
    if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
      m_pid = -1;
      *error = "varnik-server serve ended at start: " + LogText();
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  Kill();
  *error = "varnik-server serve did not start in time: " + LogText();
  return false;
}

bool TestServer::Restart(std::string* error) {
  // The folder stays, and with it the database and log, but port 0 is asked for again: call
  // Address anew after a restart.
  if (Running()) Stop();
  return Launch(error);
}

std::string TestServer::Address() const { return "127.0.0.1:" + std::to_string(m_port); }

// Polls up to 1000 times, 10 ms apart, so about 10 seconds, before killing. -1 means that nothing
// was running or that the child had to be killed.
int TestServer::Stop() {
  if (m_pid <= 0) return -1;
  ::kill(m_pid, SIGTERM);
  // A clean stop takes at most the shutdown deadline; past that, force it.
  for (int i = 0; i < 1000; ++i) {
    int status = 0;
    if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
      m_pid = -1;
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  Kill();
  return -1;
}

void TestServer::Kill() {
  if (m_pid <= 0) return;
  ::kill(m_pid, SIGKILL);
  WaitExit(m_pid);
  m_pid = -1;
}

std::string TestServer::LogText() const {
  std::ifstream in(m_logPath);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TestServer::~TestServer() {
  if (Running() && Stop() < 0) Kill();
  std::error_code ec;
  // The error_code overload keeps a failed removal from throwing out of the destructor; m_dir is
  // empty when the folder was never made.
  if (!m_dir.empty()) fs::remove_all(m_dir, ec);
}

}  // namespace varnik::server::testing
