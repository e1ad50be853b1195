// varnik-server init --db FILE --schema DIR [--sample DIR | --generate N]
#include <CLI/CLI.hpp>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "app/Commands.h"
#include "core/DatabaseFile.h"
#include "generator/Generator.h"

namespace varnik::server {

namespace {

// Loads the generator at once, so that a bad schema folder is reported before CreateDatabase
// starts, but makes no objects yet. That happens when the function put in *out is called; it
// shares ownership of the generator, which therefore outlives this call.
Status GeneratedObjects(const std::string& schemaDir, uint64_t count, ObjectSource* out) {
  std::string error;
  std::shared_ptr<generator::Generator> gen = generator::Generator::Load(schemaDir, {}, &error);
  if (!gen) return Status(VORN_E_INVALIDARG, "generator: " + error);
  *out = [gen, count](const std::function<Status(const nlohmann::json&)>& add) {
    // The generator's callback can only answer true or false, so add's Status is kept here, and
    // false asks the generator to stop. It is tested before outcome because it holds the actual
    // cause.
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

// Unsigned numbers would otherwise take "-3" and "" too.
std::string Digits(const std::string& text) {
  // A CLI11 check returns an empty text to accept and a message to refuse: "12" gives "", "-3"
  // gives the message.
  const bool digits = !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
  return digits ? "" : "needs a count";
}

struct InitArgs {
  std::string db, schema, sample;
  uint64_t generate = 0;
};

int RunInit(const InitArgs& args, bool generate) {
  CreateOptions options;
  options.schemaDir = args.schema;
  options.sampleDir = args.sample;
  // Goes by whether the option was given, not by its number: --generate 0 still loads the
  // generator and asks for no objects.
  if (generate) {
    Status s = GeneratedObjects(options.schemaDir, args.generate, &options.extra);
    if (!s.ok()) {
      std::fprintf(stderr, "varnik-server init: %s\n", s.message().c_str());
      return 1;
    }
  }
  CreateSummary summary;
  Status s = CreateDatabase(args.db, options, &summary);
  if (!s.ok()) {
    std::fprintf(stderr, "varnik-server init: %s\n", s.message().c_str());
    return 1;
  }
  std::printf("created %s: %zu tables, %zu classes, %llu objects\n", args.db.c_str(),
              summary.tables, summary.classes, static_cast<unsigned long long>(summary.objects));
  return 0;
}

}  // namespace

Command AddInitCommand(CLI::App& app) {
  // The parser writes into these fields after this function has returned. The run function below
  // owns them, so the returned Command must be kept until parsing is done.
  auto args = std::make_shared<InitArgs>();
  CLI::App* init = app.add_subcommand("init", "Create a database file from a schema folder.");
  init->add_option("--db", args->db, "the database file to create")->required()->type_name("FILE");
  init->add_option("--schema", args->schema, "the schema folder")->required()->type_name("DIR");
  CLI::Option* sample =
      init->add_option("--sample", args->sample, "objects to load from DIR")->type_name("DIR");
  CLI::Option* generate =
      init->add_option("--generate", args->generate, "generate N objects (for benchmarks)")
          ->type_name("N")
          ->check(Digits);
  sample->excludes(generate);
  return {init, [args, generate] { return RunInit(*args, generate->count() > 0); }};
}

}  // namespace varnik::server
