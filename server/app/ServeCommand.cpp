// varnik-server serve: runs the service on TCP until SIGTERM or SIGINT.
#include <grpcpp/security/server_credentials.h>
#include <grpcpp/server.h>
#include <grpcpp/server_builder.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

#include "app/Args.h"
#include "app/Commands.h"
#include "core/DatabaseFile.h"
#include "core/Engine.h"
#include "core/SqliteStore.h"
#include "service/ObjectDatabaseService.h"
#include "service/ServerSettings.h"

namespace varnik::server {

namespace {

constexpr const char* kDefaultListen = "127.0.0.1:18190";

bool ReadFile(const std::string& path, std::string* out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream text;
  text << in.rdbuf();
  *out = text.str();
  return true;
}

// Written beside and moved in, so that a reader never sees half a number.
bool WritePortFile(const std::string& path, int port) {
  const std::string tmp = path + ".tmp";
  {
    std::ofstream out(tmp, std::ios::trunc);
    out << port << "\n";
    if (!out.flush()) return false;
  }
  return std::rename(tmp.c_str(), path.c_str()) == 0;
}

std::shared_ptr<grpc::ServerCredentials> Credentials(const Args& args, std::string* error) {
  if (!args.Has("tls-cert") && !args.Has("tls-key")) return grpc::InsecureServerCredentials();
  grpc::SslServerCredentialsOptions::PemKeyCertPair pair;
  if (!ReadFile(args.Value("tls-cert"), &pair.cert_chain) ||
      !ReadFile(args.Value("tls-key"), &pair.private_key)) {
    *error = "cannot read the TLS certificate or key";
    return nullptr;
  }
  grpc::SslServerCredentialsOptions options;
  options.pem_key_cert_pairs.push_back(pair);
  return grpc::SslServerCredentials(options);
}

// Ends idle sessions once a second until stopped.
class Sweeper {
 public:
  explicit Sweeper(Engine& engine) : m_thread([this, &engine] { Run(engine); }) {}
  ~Sweeper() {
    {
      std::lock_guard lock(m_mutex);
      m_stop = true;
    }
    m_wake.notify_all();
    m_thread.join();
  }

 private:
  void Run(Engine& engine) {
    std::unique_lock lock(m_mutex);
    while (!m_wake.wait_for(lock, std::chrono::seconds(1), [this] { return m_stop; })) {
      lock.unlock();
      engine.ExpireIdleSessions();
      lock.lock();
    }
  }
  std::mutex m_mutex;
  std::condition_variable m_wake;
  bool m_stop = false;
  std::thread m_thread;
};

int Fail(const std::string& text) {
  std::fprintf(stderr, "varnik-server serve: %s\n", text.c_str());
  return 1;
}

}  // namespace

int RunServe(int argc, char** argv) {
  Args args;
  std::string error;
  if (!ParseArgs(argc, argv, 2,
                 {"db", "listen", "tls-cert", "tls-key", "port-file", "idle-timeout", "max-locks"},
                 {"read-only"}, &args, &error) ||
      !args.words.empty() || !args.Has("db") || args.Has("tls-cert") != args.Has("tls-key")) {
    std::fprintf(stderr, "varnik-server serve: %s\n",
                 error.empty() ? "wrong arguments" : error.c_str());
    PrintUsage();
    return 2;
  }
  EngineOptions engineOptions;
  engineOptions.serverReadOnly = args.Has("read-only");
  if (args.Has("idle-timeout")) {
    engineOptions.idleTimeoutSeconds = std::atoll(args.Value("idle-timeout").c_str());
    if (engineOptions.idleTimeoutSeconds <= 0)
      return Fail("--idle-timeout needs a positive number");
  }
  if (args.Has("max-locks")) {
    const long long n = std::atoll(args.Value("max-locks").c_str());
    if (n <= 0) return Fail("--max-locks needs a positive number");
    engineOptions.maxLocksPerSession = static_cast<size_t>(n);
  }
  auto credentials = Credentials(args, &error);
  if (!credentials) return Fail(error);

  // Signals are taken by sigwait below, not by whichever thread they hit.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGTERM);
  sigaddset(&stopSignals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  const std::string dbPath = args.Value("db");
  std::unique_ptr<FileLock> lock;
  std::unique_ptr<SqliteStore> store;
  varnik::v1::Schema loaded;
  Status s = FileLock::Acquire(dbPath, &lock);
  if (s.ok()) s = SqliteStore::Open(dbPath, SqliteStore::Mode::kOpenExisting, &store);
  if (s.ok()) s = store->LoadSchema(&loaded);
  if (!s.ok()) return Fail(s.message());
  SchemaIndex schema(std::move(loaded));
  Engine engine(*store, schema, *SystemClock::Get(), engineOptions);
  ObjectDatabaseService service(engine, "");

  const std::string listen = args.Value("listen", kDefaultListen);
  int port = 0;
  grpc::ServerBuilder builder;
  ApplyServerSettings(builder);
  builder.AddListeningPort(listen, credentials, &port);
  builder.RegisterService(&service);
  std::unique_ptr<grpc::Server> server = builder.BuildAndStart();
  if (!server || port == 0) return Fail("cannot listen on " + listen);
  Log log(true);
  log.Line("serving " + dbPath + " on " + listen.substr(0, listen.rfind(':')) + ":" +
           std::to_string(port) + (args.Has("tls-cert") ? " with TLS" : " without TLS") +
           (engineOptions.serverReadOnly ? ", read-only" : ""));
  if (args.Has("port-file") && !WritePortFile(args.Value("port-file"), port)) {
    server->Shutdown();
    return Fail("cannot write " + args.Value("port-file"));
  }

  int signal = 0;
  {
    Sweeper sweeper(engine);
    sigwait(&stopSignals, &signal);
    log.Line(std::string("stopping on ") + (signal == SIGTERM ? "SIGTERM" : "SIGINT"));
    engine.Shutdown();  // ends the notice streams and every session
    server->Shutdown(std::chrono::system_clock::now() + std::chrono::seconds(3));
    server->Wait();
  }
  server.reset();
  store.reset();  // a clean close folds the log into the database file
  log.Line("stopped");
  return 0;
}

}  // namespace varnik::server
