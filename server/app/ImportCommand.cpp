// varnik-server import --db FILE --from FILE.jsonl [--replace]
#include <cstdio>
#include <fstream>
#include <memory>

#include "app/TransferCommands.h"
#include "core/DatabaseFile.h"
#include "core/ObjectTransfer.h"
#include "core/SqliteStore.h"

namespace varnik::server {

namespace {

Status ImportFile(const ImportCommandOptions& options, ImportSummary* summary) {
  std::ifstream in(options.from, std::ios::binary);
  if (!in) return Status(VORN_E_NOT_FOUND, "cannot read " + options.from);
  // A serving server keeps sessions, locks and versions of its own: it
  // must not find its file changed under it.
  std::unique_ptr<FileLock> lock;
  VARNIK_RETURN_IF_ERROR(FileLock::Acquire(options.db, &lock));
  std::unique_ptr<SqliteStore> store;
  VARNIK_RETURN_IF_ERROR(SqliteStore::Open(options.db, SqliteStore::Mode::kOpenExisting, &store));
  varnik::v1::Schema schemaMessage;
  VARNIK_RETURN_IF_ERROR(store->LoadSchema(&schemaMessage));
  const SchemaIndex schema(std::move(schemaMessage));
  return ImportObjects(*store, schema, in, {options.replace}, summary);
}

}  // namespace

int Import(const ImportCommandOptions& options) {
  ImportSummary summary;
  Status s = ImportFile(options, &summary);
  if (!s.ok()) {
    std::fprintf(stderr, "varnik-server import: %s (nothing was imported)\n", s.message().c_str());
    return 1;
  }
  std::printf("imported %s: %llu created, %llu replaced\n", options.from.c_str(),
              static_cast<unsigned long long>(summary.created),
              static_cast<unsigned long long>(summary.replaced));
  return 0;
}

}  // namespace varnik::server
