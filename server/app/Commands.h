// The sub-commands of varnik-server. Each Add...Command declares its options
// on the program's parser and gives the command's parser and what runs it
// once its arguments are parsed. Running gives the process exit code: 0
// success, 1 failure (message on standard error); wrong usage (2) is found
// by the parser before anything runs.
#pragma once

#include <functional>

namespace CLI {
class App;
}

namespace varnik::server {

struct Command {
  CLI::App* parser = nullptr;
  std::function<int()> run;
};

Command AddInitCommand(CLI::App& app);
Command AddServeCommand(CLI::App& app);
Command AddUserCommand(CLI::App& app);
Command AddBackupCommand(CLI::App& app);
Command AddCheckCommand(CLI::App& app);
Command AddExportCommand(CLI::App& app);
Command AddImportCommand(CLI::App& app);

}  // namespace varnik::server
