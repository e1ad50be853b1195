// varnik-server init --db FILE --schema DIR [--sample DIR | --generate N]
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "app/Args.h"
#include "app/Commands.h"
#include "core/DatabaseFile.h"
#include "generator/Generator.h"

namespace varnik::server {

namespace {

Status GeneratedObjects(const std::string& schemaDir, uint64_t count, ObjectSource* out) {
  std::string error;
  std::shared_ptr<generator::Generator> gen = generator::Generator::Load(schemaDir, {}, &error);
  if (!gen) return Status(VORN_E_INVALIDARG, "generator: " + error);
  *out = [gen, count](const std::function<Status(const nlohmann::json&)>& add) {
    Status failed;
    auto outcome = gen->GenerateDatabase(count, [&](nlohmann::json&& object) {
      failed = add(object);
      return failed.ok();
    });
    if (!failed.ok()) return Status(failed.code(), "generated object: " + failed.message());
    if (!outcome.ok()) return Status(VORN_E_FAIL, "generator: " + outcome.error);
    return Status::Ok();
  };
  return Status::Ok();
}

}  // namespace

int RunInit(int argc, char** argv) {
  Args args;
  std::string error;
  if (!ParseArgs(argc, argv, 2, {"db", "schema", "sample", "generate"}, {}, &args, &error) ||
      !args.words.empty() || !args.Has("db") || !args.Has("schema") ||
      (args.Has("sample") && args.Has("generate"))) {
    std::fprintf(stderr, "varnik-server init: %s\n",
                 error.empty() ? "wrong arguments" : error.c_str());
    PrintUsage();
    return 2;
  }
  CreateOptions options;
  options.schemaDir = args.Value("schema");
  options.sampleDir = args.Value("sample");
  if (args.Has("generate")) {
    const std::string n = args.Value("generate");
    char* end = nullptr;
    unsigned long long count = std::strtoull(n.c_str(), &end, 10);
    if (n.empty() || *end != '\0' || n[0] == '-') {
      std::fprintf(stderr, "varnik-server init: --generate needs a count\n");
      return 2;
    }
    Status s = GeneratedObjects(options.schemaDir, count, &options.extra);
    if (!s.ok()) {
      std::fprintf(stderr, "varnik-server init: %s\n", s.message().c_str());
      return 1;
    }
  }
  CreateSummary summary;
  Status s = CreateDatabase(args.Value("db"), options, &summary);
  if (!s.ok()) {
    std::fprintf(stderr, "varnik-server init: %s\n", s.message().c_str());
    return 1;
  }
  std::printf("created %s: %zu tables, %zu classes, %llu objects\n", args.Value("db").c_str(),
              summary.tables, summary.classes, static_cast<unsigned long long>(summary.objects));
  return 0;
}

void PrintUsage() {
  std::fprintf(stderr,
               "usage:\n"
               "  varnik-server init --db FILE --schema DIR [--sample DIR | --generate N]\n"
               "  varnik-server serve --db FILE [--listen 127.0.0.1:18190] [--tls-cert F "
               "--tls-key F]\n"
               "                      [--port-file F] [--idle-timeout SECONDS] [--max-locks N]\n"
               "                      [--max-queued-notices N] [--read-only]\n"
               "                      [--max-connections N] [--max-connections-per-address N]\n"
               "                      [--max-streams-per-connection N] [--max-query-streams N]\n"
               "                      [--stream-write-timeout SECONDS] [--max-threads N]\n"
               "                      [--store-readers N] [--store-cache-mib N] "
               "[--store-map-mib N]\n"
               "  varnik-server user add|passwd NAME --db FILE [--read-only]\n"
               "  varnik-server user remove NAME --db FILE\n"
               "  varnik-server user list --db FILE\n"
               "  varnik-server backup --db FILE --to FILE\n"
               "  varnik-server check --db FILE\n"
               "  varnik-server export --db FILE [--table T]... [--query Q] --to FILE.jsonl\n"
               "  varnik-server import --db FILE --from FILE.jsonl [--replace]\n"
               "Passwords are read from the terminal (not echoed) or as one line of standard "
               "input.\n");
}

}  // namespace varnik::server
