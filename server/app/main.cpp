// varnik-server: the management server of the Varnik object database.
#include <cstring>

#include "app/Commands.h"

int main(int argc, char** argv) {
  using namespace varnik::server;
  if (argc < 2) {
    PrintUsage();
    return 2;
  }
  if (std::strcmp(argv[1], "init") == 0) return RunInit(argc, argv);
  if (std::strcmp(argv[1], "serve") == 0) return RunServe(argc, argv);
  if (std::strcmp(argv[1], "user") == 0) return RunUser(argc, argv);
  if (std::strcmp(argv[1], "backup") == 0) return RunBackup(argc, argv);
  if (std::strcmp(argv[1], "check") == 0) return RunCheck(argc, argv);
  if (std::strcmp(argv[1], "export") == 0) return RunExport(argc, argv);
  if (std::strcmp(argv[1], "import") == 0) return RunImport(argc, argv);
  PrintUsage();
  return std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "help") == 0 ? 0 : 2;
}
