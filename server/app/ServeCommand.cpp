// varnik-server serve: runs the service on TCP until SIGTERM or SIGINT.
#include <grpcpp/resource_quota.h>
#include <grpcpp/security/server_credentials.h>
#include <grpcpp/server.h>
#include <grpcpp/server_builder.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "app/Args.h"
#include "app/Commands.h"
#include "core/DatabaseFile.h"
#include "core/Engine.h"
#include "core/SqliteStore.h"
#include "service/ConnectionGate.h"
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

// What the server lets its clients hold; from the options, within the
// open-files limit.
struct Limits {
  ConnectionBounds connections;
  StreamBounds streams;
  SqliteSettings store;
  int threads = 64;  // for the short calls; streams need none
  size_t openFiles = 0;
};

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

bool NumberOption(const Args& args, const char* name, long long least, size_t* out,
                  std::string* error) {
  if (!args.Has(name)) return true;
  const std::string text = args.Value(name);
  char* end = nullptr;
  const long long value = std::strtoll(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0' || value < least || value > (1LL << 30)) {
    *error =
        std::string("--") + name + (least > 0 ? " needs a positive number" : " needs a number");
    return false;
  }
  *out = size_t(value);
  return true;
}

bool PositiveOption(const Args& args, const char* name, size_t* out, std::string* error) {
  return NumberOption(args, name, 1, out, error);
}

// --store-cache-mib and --store-map-mib, in MiB; the map's default is sized
// for the file (SqliteSettings).
bool StoreMemoryOptions(const Args& args, SqliteSettings* store, std::string* error) {
  size_t cacheMib = size_t(store->cacheBytes >> 20), mapMib = 0;
  if (!PositiveOption(args, "store-cache-mib", &cacheMib, error) ||
      !NumberOption(args, "store-map-mib", 0, &mapMib, error))
    return false;
  store->cacheBytes = int64_t(cacheMib) << 20;
  if (args.Has("store-map-mib")) store->mapBytes = int64_t(mapMib) << 20;
  return true;
}

bool ReadLimits(const Args& args, Limits* limits, std::string* error) {
  size_t timeout = 30, threads = 64;
  if (!PositiveOption(args, "max-connections", &limits->connections.total, error) ||
      !PositiveOption(args, "max-connections-per-address", &limits->connections.perAddress,
                      error) ||
      !PositiveOption(args, "max-streams-per-connection", &limits->streams.perConnection, error) ||
      !PositiveOption(args, "max-query-streams", &limits->streams.total, error) ||
      !PositiveOption(args, "stream-write-timeout", &timeout, error) ||
      !PositiveOption(args, "max-threads", &threads, error) ||
      !PositiveOption(args, "store-readers", &limits->store.readers, error) ||
      !StoreMemoryOptions(args, &limits->store, error))
    return false;
  limits->streams.writeTimeout = std::chrono::seconds(timeout);
  limits->threads = int(threads);
  limits->openFiles = RaiseOpenFilesLimit();
  const size_t reserved = kReservedFiles + 2 * limits->store.readers;
  if (limits->openFiles <= reserved + 16) {
    *error = "the open-files limit (" + std::to_string(limits->openFiles) + ") is too low";
    return false;
  }
  limits->connections.total = std::min(limits->connections.total, limits->openFiles - reserved);
  return true;
}

}  // namespace

int RunServe(int argc, char** argv) {
  Args args;
  std::string error;
  if (!ParseArgs(argc, argv, 2,
                 {"db", "listen", "tls-cert", "tls-key", "port-file", "idle-timeout", "max-locks",
                  "max-queued-notices", "max-connections", "max-connections-per-address",
                  "max-streams-per-connection", "max-query-streams", "stream-write-timeout",
                  "max-threads", "store-readers", "store-cache-mib", "store-map-mib"},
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
  if (args.Has("max-queued-notices")) {
    const long long n = std::atoll(args.Value("max-queued-notices").c_str());
    if (n <= 0) return Fail("--max-queued-notices needs a positive number");
    engineOptions.maxQueuedNotices = static_cast<size_t>(n);
  }
  Limits limits;
  if (!ReadLimits(args, &limits, &error)) return Fail(error);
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
  if (s.ok()) s = SqliteStore::Open(dbPath, SqliteStore::Mode::kOpenExisting, &store, limits.store);
  if (s.ok()) s = store->LoadSchema(&loaded);
  if (!s.ok()) return Fail(s.message());
  SchemaIndex schema(std::move(loaded));
  // Held so that they go before the store they use, which closes last.
  auto engine = std::make_unique<Engine>(*store, schema, *SystemClock::Get(), engineOptions);
  auto service = std::make_unique<ObjectDatabaseService>(*engine, "", limits.streams);

  Log log(true);  // before the gate, which writes to it
  // Accepted by our own gate, not by a gRPC listening port: see ConnectionGate.
  const std::string listen = args.Value("listen", kDefaultListen);
  std::unique_ptr<ConnectionGate> gate;
  int port = 0;
  s = ConnectionGate::Listen(listen, &gate, &port);
  if (!s.ok()) return Fail(s.message());
  grpc::ServerBuilder builder;
  ApplyServerSettings(builder);
  grpc::ResourceQuota quota("varnik-server");
  quota.SetMaxThreads(limits.threads);
  builder.SetResourceQuota(quota);
  auto acceptor = builder.experimental().AddExternalConnectionAcceptor(
      grpc::ServerBuilder::experimental_type::ExternalConnectionType::FROM_FD, credentials);
  builder.RegisterService(service.get());
  std::unique_ptr<grpc::Server> server = builder.BuildAndStart();
  if (!server) return Fail("cannot start the service");
  gate->Start(std::move(acceptor), limits.connections, log);
  log.Line("serving " + dbPath + " on " + listen.substr(0, listen.rfind(':')) + ":" +
           std::to_string(port) + (args.Has("tls-cert") ? " with TLS" : " without TLS") +
           (engineOptions.serverReadOnly ? ", read-only" : ""));
  log.Line("limits: " + std::to_string(limits.openFiles) + " open files, " +
           std::to_string(limits.connections.total) + " connections (" +
           std::to_string(limits.connections.perAddress) + " per address), " +
           std::to_string(limits.streams.perConnection) + " streams per connection, " +
           std::to_string(limits.streams.total) + " query streams, " +
           std::to_string(limits.threads) + " call threads, " +
           std::to_string(limits.store.readers) + " store readers");
  if (args.Has("port-file") && !WritePortFile(args.Value("port-file"), port)) {
    gate.reset();
    server->Shutdown();
    return Fail("cannot write " + args.Value("port-file"));
  }

  int signal = 0;
  {
    Sweeper sweeper(*engine);
    sigwait(&stopSignals, &signal);
    log.Line(std::string("stopping on ") + (signal == SIGTERM ? "SIGTERM" : "SIGINT"));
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

}  // namespace varnik::server
