/*
 * Runs the server binary as a child process on a database file and finds out which port it listens
 * on. The binary is first run to its end to add the account, with the password on its standard
 * input, and then started again to serve. The port comes back through a file that the parent polls
 * while checking that the child is still alive. The object owns the child's pid, and its
 * destructor stops and reaps that process.
 */
#include "ServerProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>
#include <vector>

#include "GrpcProcess.h"

namespace varnik::bench {

namespace {

// Runs argv with a pipe on its standard input when input is set, and its
// output appended to logPath (the server logs every session there, not on
// the report). Gives the child's pid, or -1.
int Spawn(const std::vector<std::string>& argv, const std::string& logPath, bool input,
          int* stdinFd) {
  // Made before fork: after it, only async-signal-safe calls are allowed.
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  // execve finds the end of the arguments by this null pointer.
  args.push_back(nullptr);
  const varnik::wire::ServerEnvironment environment;
  int fds[2] = {-1, -1};
  if (input && ::pipe(fds) != 0) return -1;
  int pid = ::fork();
  if (pid == 0) {
    int log = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (log >= 0) {
      ::dup2(log, 1);
      ::dup2(log, 2);
    }
    // The child drops its copy of the write end too; while it held one, it would never see the end
    // of its input.
    if (input) {
      ::dup2(fds[0], 0);
      ::close(fds[0]);
      ::close(fds[1]);
    }
    ::execve(args[0], args.data(), environment.envp());
    ::_exit(127);
  }
  if (input) {
    ::close(fds[0]);
    *stdinFd = fds[1];
  }
  return pid;
}

bool RunToEnd(const std::vector<std::string>& argv, const std::string& logPath,
              const std::string& input) {
  int in = -1;
  int pid = Spawn(argv, logPath, true, &in);
  if (pid < 0) return false;
  (void)!::write(in, input.data(), input.size());
  ::close(in);
  int status = 0;
  ::waitpid(pid, &status, 0);
  // True only for a normal exit with code 0. A failed execve ends in 127 and so counts as failure.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

std::unique_ptr<ServerProcess> ServerProcess::Start(const std::string& binary,
                                                    const std::string& dbPath,
                                                    const std::string& user,
                                                    const std::string& password, std::string* error,
                                                    const std::vector<std::string>& serveArgs) {
  // Fails harmlessly when the account is there from an earlier run.
  const std::string log = dbPath + ".log";
  RunToEnd({binary, "user", "add", user, "--db", dbPath}, log, password + "\n");
  // An old port file has to go before the server starts, or the loop below could read the port of
  // an earlier run.
  const std::string portFile = dbPath + ".port";
  ::unlink(portFile.c_str());
  std::unique_ptr<ServerProcess> server(new ServerProcess);
  std::vector<std::string> argv = {binary,     "serve",       "--db",        dbPath,
                                   "--listen", "127.0.0.1:0", "--port-file", portFile};
  argv.insert(argv.end(), serveArgs.begin(), serveArgs.end());
  server->m_pid = Spawn(argv, log, false, nullptr);
  if (server->m_pid < 0) {
    *error = "cannot start " + binary;
    return nullptr;
  }
  // Waits up to about 6 seconds, 300 rounds of 20 ms. While the file is missing or empty the port
  // stays 0 and the loop goes on.
  for (int i = 0; i < 300 && server->m_port == 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::ifstream in(portFile);
    in >> server->m_port;
    int status = 0;
    if (::waitpid(server->m_pid, &status, WNOHANG) == server->m_pid) {
      // waitpid has already reaped the child, so the pid is cleared to keep the destructor from
      // signalling it.
      server->m_pid = -1;
      *error = "varnik-server serve ended at once (its log: " + log + ")";
      return nullptr;
    }
  }
  // Returning null here destroys server, which also stops the child that is still running.
  if (server->m_port == 0) {
    *error = "varnik-server wrote no port";
    return nullptr;
  }
  return server;
}

ServerProcess::~ServerProcess() {
  // kill with -1 or 0 would reach a whole set of processes instead of one child.
  if (m_pid <= 0) return;
  ::kill(m_pid, SIGTERM);
  int status = 0;
  ::waitpid(m_pid, &status, 0);
}

}  // namespace varnik::bench
