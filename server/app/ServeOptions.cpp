/*
 * Binds the options of serve to the fields of a ServeOptions, with their ranges, help and
 * defaults. Values reach the fields while CLI11 parses, from the command line or from the file
 * named by --config, and both ways go through the same checks. Defaults are whatever the struct
 * holds when the options are declared.
 */
#include "app/ServeOptions.h"

#include <CLI/CLI.hpp>
#include <map>

namespace varnik::server {

namespace {

// Larger bounds are typing mistakes, not plans.
const CLI::Range kPositive(int64_t(1), int64_t(1) << 30);

// For counts that must be at least 1. The help shows the value held at declaration as the default,
// so value must be initialized before this call.
template <typename T>
void AddCount(CLI::App& serve, const char* name, T& value, const char* help) {
  serve.add_option(name, value, help)->type_name("N")->check(kPositive)->capture_default_str();
}

// Gives the options that the command line left out the values of the
// `name = value` lines of path. Runs while the command line is parsed,
// before required options are checked, so that --db may come from the file.
void ReadConfigFile(CLI::App& serve, const std::string& path) {
  CLI::ConfigTOML format;
  for (const CLI::ConfigItem& item : format.from_file(path)) {
    // An item inside a [section] has parents and matches no option here, so it is refused like an
    // unknown name.
    CLI::Option* option =
        item.parents.empty() ? serve.get_option_no_throw("--" + item.name) : nullptr;
    // --config itself is marked as not configurable, so one file cannot name another.
    if (!option || !option->get_configurable())
      throw CLI::ConfigError::Extras(path + ": " + item.fullname());
    if (option->count() > 0) continue;  // the command line wins
    // A flag such as --read-only expects no value of its own, so its item is first turned into a
    // single flag text.
    if (option->get_expected_min() == 0)
      option->add_result(format.to_flag(item));
    else
      option->add_result(item.inputs);
    // Checks and converts the text and stores it in the bound field right away, so a count of 0 in
    // the file fails just as it does on the command line.
    option->run_callback();
  }
}

}  // namespace

// The options keep references to *o and to serve, so both must live until parsing has ended.
void DeclareServeOptions(CLI::App& serve, ServeOptions* o) {
  // First, so that its callback runs before those of the options it fills.
  serve
      .add_option_function<std::string>(
          "--config", [&serve](const std::string& path) { ReadConfigFile(serve, path); },
          "read options from FILE, one `name = value` a line (names without the dashes); the "
          "command line wins")
      ->type_name("FILE")
      ->configurable(false);
  serve.add_option("--db", o->db, "the database file")->required()->type_name("FILE");
  serve.add_option("--listen", o->listen, "the address to serve on; 0.0.0.0:PORT for others")
      ->type_name("ADDR:PORT")
      ->capture_default_str();
  CLI::Option* cert =
      serve.add_option("--tls-cert", o->tlsCert, "PEM certificate chain; SIGHUP reads it again")
          ->type_name("FILE");
  CLI::Option* key = serve.add_option("--tls-key", o->tlsKey, "PEM private key of the certificate")
                         ->type_name("FILE");
  // Needed in both directions: either option alone is a usage error. RunServe can therefore test
  // the certificate path alone to decide on TLS.
  cert->needs(key);
  key->needs(cert);
  serve.add_option("--port-file", o->portFile, "write the port bound to FILE")->type_name("FILE");
  AddCount(serve, "--idle-timeout", o->engine.idleTimeoutSeconds,
           "end a session without a call or notice stream for this many seconds");
  AddCount(serve, "--max-locks", o->engine.maxLocksPerSession,
           "the most object locks one session holds");
  AddCount(serve, "--search-threads", o->engine.searchThreads,
           "threads one search reads its tables with (at most 4 searches at once use more than "
           "one)");
  AddCount(serve, "--max-queued-notices", o->engine.maxQueuedNotices,
           "change notices waiting for one session before they give way to one resync");
  const std::map<std::string, LogFormat> formats = {{"text", LogFormat::kText},
                                                    {"json", LogFormat::kJson}};
  // The transformer accepts only the names in the map and turns them into the enum. default_str
  // sets just the text in the help; without the option, logFormat keeps the value it came with.
  serve.add_option("--log-format", o->logFormat, "the log's lines on standard error")
      ->transform(CLI::CheckedTransformer(formats))
      ->type_name("text|json")
      ->default_str("text");
  serve.add_flag("--read-only", o->engine.serverReadOnly, "nobody writes");
  AddCount(serve, "--max-connections", o->connections.total, "connections in all");
  AddCount(serve, "--max-connections-per-address", o->connections.perAddress,
           "connections from one client address");
  AddCount(serve, "--max-streams-per-connection", o->streams.perConnection,
           "query streams, and as many notice streams, on one connection");
  AddCount(serve, "--max-query-streams", o->streams.total, "query streams in all");
  AddCount(serve, "--stream-write-timeout", o->streamWriteTimeoutSeconds,
           "cancel a stream whose client takes no message for this many seconds");
  AddCount(serve, "--max-threads", o->threads,
           "threads for the calls on synchronous threads (Find's candidate scan)");
  AddCount(serve, "--store-readers", o->store.readers, "SQLite reader connections");
  // The option counts MiB but the field counts bytes, so the value is shifted by 20 bits: 64
  // becomes 67108864. The largest value allowed, 2^30, becomes 2^50, which still fits in int64_t.
  // The default is shifted back for the help.
  serve
      .add_option_function<int64_t>(
          "--store-cache-mib", [o](int64_t mib) { o->store.cacheBytes = mib << 20; },
          "the page cache of each store connection, in MiB")
      ->type_name("N")
      ->check(kPositive)
      ->default_str(std::to_string(o->store.cacheBytes >> 20));
  // Has a range of its own because 0 is a valid choice here, which kPositive would refuse. Without
  // the option the callback does not run and mapBytes stays as it was.
  serve
      .add_option_function<int64_t>(
          "--store-map-mib", [o](int64_t mib) { o->store.mapBytes = mib << 20; },
          "the memory map of each store connection, in MiB; 0: none (default: twice the file)")
      ->type_name("N")
      ->check(CLI::Range(int64_t(0), int64_t(1) << 30));
}

}  // namespace varnik::server
