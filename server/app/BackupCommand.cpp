// varnik-server backup --db FILE --to FILE
#include <cstdio>

#include "app/TransferCommands.h"
#include "core/Backup.h"

namespace varnik::server {

// Exit code 0 or 1, with the error on standard error.
int Backup(const BackupCommandOptions& options) {
  int64_t pages = 0;
  BackupOptions backup;
  // Each call overwrites the count, so the last one gives the total printed below; it stays 0 if
  // progress is never reported.
  backup.progress = [&](int64_t copied, int64_t) { pages = copied; };
  Status s = BackupDatabase(options.db, options.to, backup);
  if (!s.ok()) {
    std::fprintf(stderr, "varnik-server backup: %s\n", s.message().c_str());
    return 1;
  }
  std::printf("backed up %s to %s: %lld pages\n", options.db.c_str(), options.to.c_str(),
              static_cast<long long>(pages));
  return 0;
}

}  // namespace varnik::server
