// varnik-server check --db FILE
#include <cstdio>
#include <memory>

#include "app/TransferCommands.h"
#include "core/DatabaseCheck.h"
#include "core/SqliteStore.h"

namespace varnik::server {

// A store that does not open and a check that breaks off share one error exit; problems found in
// the data are not an error Status but are counted in the summary.
int Check(const CheckCommandOptions& options) {
  std::unique_ptr<SqliteStore> store;
  CheckSummary summary;
  SqliteSettings settings;
  settings.readers = 1;
  Status s = SqliteStore::Open(options.db, SqliteStore::Mode::kOpenExisting, &store, settings);
  if (s.ok()) {
    s = CheckDatabase(
        *store, [](const std::string& line) { std::printf("%s\n", line.c_str()); }, &summary);
  }
  if (!s.ok()) {
    std::fprintf(stderr, "varnik-server check: %s\n", s.message().c_str());
    return 1;
  }
  std::printf("checked %s: %llu objects, %llu problems\n", options.db.c_str(),
              static_cast<unsigned long long>(summary.objects),
              static_cast<unsigned long long>(summary.problems));
  // Problems found also give 1, so a script can rely on the exit code alone.
  return summary.problems == 0 ? 0 : 1;
}

}  // namespace varnik::server
