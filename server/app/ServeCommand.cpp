// varnik-server serve: runs the service on TCP until SIGTERM or SIGINT.
#include <grpcpp/resource_quota.h>
#include <grpcpp/security/server_credentials.h>
#include <grpcpp/server.h>
#include <grpcpp/server_builder.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>
#include <CLI/CLI.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "app/Commands.h"
#include "app/ReloadableCertificate.h"
#include "app/ServeOptions.h"
#include "app/ServiceManager.h"
#include "core/DatabaseFile.h"
#include "core/Engine.h"
#include "core/SqliteStore.h"
#include "service/ConnectionGate.h"
#include "service/ObjectDatabaseService.h"
#include "service/ServerSettings.h"
#include "service/StandardServices.h"

namespace varnik::server {

namespace {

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

// Descriptors kept for everything but client connections: the database and
// its log for each store connection, the server's log, listeners, gRPC's
// own (epoll, wake-up pipes) and some to spare.
constexpr size_t kReservedFiles = 64;

// Raises the soft open-files limit to the hard one; gives the limit now.
size_t RaiseOpenFilesLimit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return 1024;
  if (limit.rlim_cur < limit.rlim_max) {
    rlimit raised = limit;
    raised.rlim_cur = limit.rlim_max;
    if (setrlimit(RLIMIT_NOFILE, &raised) == 0) limit = raised;
  }
  return limit.rlim_cur == RLIM_INFINITY ? size_t(1) << 20 : size_t(limit.rlim_cur);
}

// Lowers the connection bound to what the open-files limit allows; gives
// that limit.
bool FitOpenFilesLimit(ServeOptions* options, size_t* openFiles, std::string* error) {
  *openFiles = RaiseOpenFilesLimit();
  const size_t reserved = kReservedFiles + 2 * options->store.readers;
  if (*openFiles <= reserved + 16) {
    *error = "the open-files limit (" + std::to_string(*openFiles) + ") is too low";
    return false;
  }
  options->connections.total = std::min(options->connections.total, *openFiles - reserved);
  return true;
}

// SIGHUP: the certificate files again, for new connections.
void ReloadCertificate(ReloadableCertificate* certificate, const Log& log) {
  if (!certificate) {
    log.Line("SIGHUP: no TLS certificate to read again");
    return;
  }
  const Status s = certificate->Reload();
  log.Line(s.ok() ? "SIGHUP: read the TLS certificate again; new connections use it"
                  : "SIGHUP: kept the TLS certificate in use: " + s.message());
}

int RunServe(ServeOptions options) {
  std::string error;
  size_t openFiles = 0;
  if (!FitOpenFilesLimit(&options, &openFiles, &error)) return Fail(error);
  options.streams.writeTimeout = std::chrono::seconds(options.streamWriteTimeoutSeconds);
  const EngineOptions& engineOptions = options.engine;
  Log::SetFormat(options.logFormat);
  std::unique_ptr<ReloadableCertificate> certificate;
  if (!options.tlsCert.empty()) {
    Status s = ReloadableCertificate::Open(options.tlsCert, options.tlsKey, &certificate);
    if (!s.ok()) return Fail(s.message());
  }

  // Signals are taken by sigwait below, not by whichever thread they hit.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  const std::string& dbPath = options.db;
  std::unique_ptr<FileLock> lock;
  std::unique_ptr<SqliteStore> store;
  varnik::v1::Schema loaded;
  Status s = FileLock::Acquire(dbPath, &lock);
  if (s.ok())
    s = SqliteStore::Open(dbPath, SqliteStore::Mode::kOpenExisting, &store, options.store);
  if (s.ok()) s = store->LoadSchema(&loaded);
  if (!s.ok()) return Fail(s.message());
  SchemaIndex schema(std::move(loaded));
  // Held so that they go before the store they use, which closes last.
  auto engine = std::make_unique<Engine>(*store, schema, *SystemClock::Get(), engineOptions);
  auto service = std::make_unique<ObjectDatabaseService>(*engine, "", options.streams);

  Log log(true);  // before the gate, which writes to it
  // Accepted by our own gate, not by a gRPC listening port: see ConnectionGate.
  const std::string& listen = options.listen;
  std::unique_ptr<ConnectionGate> gate;
  int port = 0;
  s = ConnectionGate::Listen(listen, &gate, &port);
  if (!s.ok()) return Fail(s.message());
  EnableStandardServices();
  grpc::ServerBuilder builder;
  ApplyServerSettings(builder);
  grpc::ResourceQuota quota("varnik-server");
  quota.SetMaxThreads(int(options.threads));
  builder.SetResourceQuota(quota);
  auto acceptor = builder.experimental().AddExternalConnectionAcceptor(
      grpc::ServerBuilder::experimental_type::ExternalConnectionType::FROM_FD,
      certificate ? certificate->Credentials() : grpc::InsecureServerCredentials());
  builder.RegisterService(service.get());
  std::unique_ptr<grpc::Server> server = builder.BuildAndStart();
  if (!server) return Fail("cannot start the service");
  gate->Start(std::move(acceptor), options.connections, log);
  log.Line("serving " + dbPath + " on " + listen.substr(0, listen.rfind(':')) + ":" +
           std::to_string(port) + (!options.tlsCert.empty() ? " with TLS" : " without TLS") +
           (engineOptions.serverReadOnly ? ", read-only" : ""));
  log.Line("limits: " + std::to_string(openFiles) + " open files, " +
           std::to_string(options.connections.total) + " connections (" +
           std::to_string(options.connections.perAddress) + " per address), " +
           std::to_string(options.streams.perConnection) + " streams per connection, " +
           std::to_string(options.streams.total) + " query streams, " +
           std::to_string(options.threads) + " call threads, " +
           std::to_string(options.store.readers) + " store readers");
  if (!options.portFile.empty() && !WritePortFile(options.portFile, port)) {
    gate.reset();
    server->Shutdown();
    return Fail("cannot write " + options.portFile);
  }

  SetServing(*server, true);
  NotifyReady("serving on port " + std::to_string(port));

  int signal = 0;
  {
    Sweeper sweeper(*engine);
    while (sigwait(&signals, &signal) == 0 && signal == SIGHUP) {
      NotifyReloading();
      ReloadCertificate(certificate.get(), log);
      NotifyReady("serving on port " + std::to_string(port));
    }
    NotifyStopping();
    log.Line(std::string("stopping on ") + (signal == SIGTERM ? "SIGTERM" : "SIGINT"));
    SetServing(*server, false);
    gate.reset();        // no new connections
    engine->Shutdown();  // ends the notice streams and every session
    server->Shutdown(std::chrono::system_clock::now() + std::chrono::seconds(3));
    server->Wait();
  }
  server.reset();
  service.reset();
  engine.reset();
  store.reset();  // a clean close folds the log into the database file
  log.Line("stopped");
  return 0;
}

}  // namespace

Command AddServeCommand(CLI::App& app) {
  auto options = std::make_shared<ServeOptions>();
  CLI::App* serve = app.add_subcommand(
      "serve",
      "Serve a database on TCP until SIGTERM or SIGINT; SIGHUP reads the TLS certificate again.");
  DeclareServeOptions(*serve, options.get());
  return {serve, [options] { return RunServe(*options); }};
}

}  // namespace varnik::server
