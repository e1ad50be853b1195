// varnik-server: the management server of the Varnik object database.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <vector>

#include "app/Commands.h"

// Exits with 2 on a usage error, otherwise with the chosen command's own code.
int main(int argc, char** argv) {
  using namespace varnik::server;
  CLI::App app("The management server of the Varnik object database.", "varnik-server");
  app.set_version_flag("--version", "varnik-server " VARNIK_VERSION);
  app.require_subcommand(1);
  const std::vector<Command> commands = {
      AddInitCommand(app),  AddServeCommand(app),  AddUserCommand(app),  AddBackupCommand(app),
      AddCheckCommand(app), AddExportCommand(app), AddImportCommand(app)};
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // CLI11 reports these by throwing too, with exit code 0; exit() prints the text.
    if (e.get_exit_code() == 0) return app.exit(e);  // --help, --version
    // A mistyped command is otherwise reported as a missing one.
    const std::vector<std::string> unparsed = app.remaining(true);
    // For `varnik-server srve` the parser misses a subcommand and leaves "srve" over, which gives
    // "unknown command srve".
    const std::string text = dynamic_cast<const CLI::RequiredError*>(&e) && !unparsed.empty()
                                 ? "unknown command " + unparsed.front()
                                 : e.what();
    std::fprintf(stderr, "varnik-server: %s\nRun with --help for more information.\n",
                 text.c_str());
    return 2;
  }
  // Parsing has ensured that one subcommand was given, so the loop finds its entry and runs it
  // after the whole command line is known to be valid.
  for (const Command& command : commands) {
    if (command.parser->parsed()) return command.run();
  }
  return 2;
}
