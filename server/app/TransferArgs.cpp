// Parsing of backup, check, export and import into their options.
#include <cstdio>

#include "app/Args.h"
#include "app/Commands.h"
#include "app/TransferCommands.h"

namespace varnik::server {

namespace {

bool Parse(int argc, char** argv, const char* command, const std::set<std::string>& valued,
           const std::set<std::string>& flags, const std::vector<std::string>& required,
           Args* args) {
  std::string error;
  bool ok = ParseArgs(argc, argv, 2, valued, flags, args, &error) && args->words.empty();
  for (const std::string& name : required) {
    if (ok && !args->Has(name)) error = "--" + name + " is required";
  }
  if (ok && error.empty()) return true;
  std::fprintf(stderr, "varnik-server %s: %s\n", command,
               error.empty() ? "wrong arguments" : error.c_str());
  PrintUsage();
  return false;
}

}  // namespace

int RunBackup(int argc, char** argv) {
  Args args;
  if (!Parse(argc, argv, "backup", {"db", "to"}, {}, {"db", "to"}, &args)) return 2;
  return Backup({args.Value("db"), args.Value("to")});
}

int RunCheck(int argc, char** argv) {
  Args args;
  if (!Parse(argc, argv, "check", {"db"}, {}, {"db"}, &args)) return 2;
  return Check({args.Value("db")});
}

int RunExport(int argc, char** argv) {
  Args args;
  if (!Parse(argc, argv, "export", {"db", "table", "query", "to"}, {}, {"db", "to"}, &args))
    return 2;
  return Export({args.Value("db"), args.Values("table"), args.Value("query"), args.Value("to")});
}

int RunImport(int argc, char** argv) {
  Args args;
  if (!Parse(argc, argv, "import", {"db", "from"}, {"replace"}, {"db", "from"}, &args)) return 2;
  return Import({args.Value("db"), args.Value("from"), args.Has("replace")});
}

}  // namespace varnik::server
