/*
 * Runs the whole server inside the calling process: Open builds an Impl whose Start locks the
 * database file, creates the database if it is missing, and stacks store, schema, engine, service
 * and gRPC server on it. Channel then gives clients an in-process gRPC channel, with a direct port
 * for object calls registered beside it. Stop takes the parts out of use in a fixed order, both
 * after a failed start and on destruction.
 */
#include "server/EmbeddedServer.h"

#include <grpcpp/server.h>
#include <grpcpp/server_builder.h>

#include <chrono>
#include <filesystem>

#include "core/DatabaseFile.h"
#include "core/Engine.h"
#include "core/SqliteStore.h"
#include "service/InProcessCalls.h"
#include "service/ObjectDatabaseService.h"
#include "service/ServerSettings.h"

namespace varnik::server {

struct EmbeddedServer::Impl {
  // Declared in the order of building; destroyed in reverse.
  std::unique_ptr<FileLock> lock;
  std::unique_ptr<SqliteStore> store;
  std::unique_ptr<SchemaIndex> schema;
  // Built on references to *store and *schema, so both must outlive it.
  std::unique_ptr<Engine> engine;
  std::unique_ptr<ObjectDatabaseService> service;
  std::shared_ptr<InProcessCalls> calls;  // the object calls of its channels
  std::unique_ptr<grpc::Server> server;

  Status Start(const EmbeddedOptions& options);
  void Stop();
};

Status EmbeddedServer::Impl::Start(const EmbeddedOptions& options) {
  const std::string& path = options.databasePath;
  if (path.empty()) return Status(VORN_E_INVALIDARG, "No local database file given.");
  std::error_code ec;
  const auto parent = std::filesystem::path(path).parent_path();
  if (!parent.empty()) std::filesystem::create_directories(parent, ec);
  // Taken before the existence check, so that two processes opening the same new path cannot both
  // find it missing and create it.
  VARNIK_RETURN_IF_ERROR(FileLock::Acquire(path, &lock));
  if (!std::filesystem::exists(path, ec)) {
    CreateSummary summary;
    // The schema and sample folders are read only here; for an existing file the options' folders
    // have no effect, as the schema comes from the store.
    Status s = CreateDatabase(path, {options.schemaDir, options.sampleDir, {}}, &summary);
    if (!s.ok()) return Status(s.code(), "Cannot create the local database: " + s.message());
  }
  VARNIK_RETURN_IF_ERROR(SqliteStore::Open(path, SqliteStore::Mode::kOpenExisting, &store));
  varnik::v1::Schema loaded;
  VARNIK_RETURN_IF_ERROR(store->LoadSchema(&loaded));
  schema = std::make_unique<SchemaIndex>(std::move(loaded));
  EngineOptions engineOptions;
  engineOptions.trustLocalUser = true;
  engineOptions.serverName = "*localdb";
  engineOptions.log = false;
  engine = std::make_unique<Engine>(*store, *schema, *SystemClock::Get(), engineOptions);
  service = std::make_unique<ObjectDatabaseService>(*engine, "localhost");
  calls = std::make_shared<InProcessCalls>(*engine);
  grpc::ServerBuilder builder;
  ApplyServerSettings(builder);
  builder.RegisterService(service.get());
  server = builder.BuildAndStart();
  if (!server) return Status(VORN_E_FAIL, "Cannot start the embedded server.");
  return Status::Ok();
}

// Each part is tested for null because Start may have failed at any step, leaving the later ones
// unset.
void EmbeddedServer::Impl::Stop() {
  if (calls) calls->Close();       // before the engine goes; databases may keep the port
  if (engine) engine->Shutdown();  // ends notice streams
  if (server) {
    // Calls still running after two seconds are cancelled, so a stuck one cannot hold up Wait
    // indefinitely.
    server->Shutdown(std::chrono::system_clock::now() + std::chrono::seconds(2));
    server->Wait();
  }
}

// On failure *out stays null and any server it held before is already destroyed; message may be
// null.
VORNSTATUS EmbeddedServer::Open(const EmbeddedOptions& options,
                                std::unique_ptr<EmbeddedServer>* out, std::string* message) {
  out->reset();
  auto impl = std::make_unique<Impl>();
  Status s = impl->Start(options);
  if (!s.ok()) {
    impl->Stop();
    if (message) *message = s.message();
    return s.code();
  }
  if (message) message->clear();
  out->reset(new EmbeddedServer(std::move(impl)));
  return VORN_S_OK;
}

EmbeddedServer::EmbeddedServer(std::unique_ptr<Impl> impl) : m_pImpl(std::move(impl)) {}

std::shared_ptr<grpc::Channel> EmbeddedServer::Channel() {
  auto args = InProcessChannelArguments();
  std::shared_ptr<grpc::Channel> channel = m_pImpl->server->InProcessChannel(args);
  inprocess::RegisterPort(channel, m_pImpl->calls);
  return channel;
}

// Stop runs while all members still exist; they are then destroyed in reverse, the file lock last.
EmbeddedServer::~EmbeddedServer() { m_pImpl->Stop(); }

}  // namespace varnik::server
