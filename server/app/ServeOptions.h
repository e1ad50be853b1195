// The options of `varnik-server serve`, from the command line and the
// configuration file it names.
#pragma once

#include <string>

#include "core/Engine.h"
#include "core/Log.h"
#include "core/SqliteStore.h"
#include "service/ConnectionGate.h"
#include "service/StreamLimits.h"

namespace CLI {
class App;
}

namespace varnik::server {

struct ServeOptions {
  std::string db;
  std::string listen = "127.0.0.1:18190";
  std::string tlsCert, tlsKey;
  std::string portFile;
  EngineOptions engine;
  ConnectionBounds connections;
  StreamBounds streams;
  size_t streamWriteTimeoutSeconds = 30;
  size_t threads = 64;  // for the short calls; streams need none
  SqliteSettings store;
  LogFormat logFormat = LogFormat::kText;
};

// Declares every serve option on `serve`, bound to *options, and the
// --config FILE that gives any of them as `name = value` lines.
void DeclareServeOptions(CLI::App& serve, ServeOptions* options);

}  // namespace varnik::server
