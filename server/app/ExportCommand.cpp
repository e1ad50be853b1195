// varnik-server export --db FILE [--table T]... [--query Q] --to FILE.jsonl
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <memory>

#include "app/TransferCommands.h"
#include "core/ObjectTransfer.h"
#include "core/SqliteStore.h"

namespace varnik::server {

namespace {

// Written beside and moved in, so that a failed export leaves no half file.
Status ExportToFile(const ExportCommandOptions& options, uint64_t* count) {
  // The early returns before the temporary file is opened have nothing to clean up.
  std::unique_ptr<SqliteStore> store;
  VARNIK_RETURN_IF_ERROR(SqliteStore::Open(options.db, SqliteStore::Mode::kOpenExisting, &store));
  varnik::v1::Schema schemaMessage;
  VARNIK_RETURN_IF_ERROR(store->LoadSchema(&schemaMessage));
  const SchemaIndex schema(std::move(schemaMessage));
  // The process id keeps two exports to the same target from writing into one temporary file. It
  // lies in the target's own folder, so the rename does not have to cross file systems.
  const std::string tmp = options.to + ".new-" + std::to_string(::getpid());
  Status s;
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    if (!out) return Status(VORN_E_FAIL, "cannot write " + options.to);
    s = ExportObjects(*store, schema, {options.tables, options.query}, out, count);
  }
  // The block above has closed the stream before the file takes its final name.
  if (s.ok() && std::rename(tmp.c_str(), options.to.c_str()) != 0)
    s = Status(VORN_E_FAIL, "cannot write " + options.to);
  // Covers a failed export as well as a failed rename; a file already at the target stays as it
  // was.
  if (!s.ok()) ::unlink(tmp.c_str());
  return s;
}

}  // namespace

int Export(const ExportCommandOptions& options) {
  uint64_t count = 0;
  Status s = ExportToFile(options, &count);
  if (!s.ok()) {
    std::fprintf(stderr, "varnik-server export: %s\n", s.message().c_str());
    return 1;
  }
  std::printf("exported %llu objects to %s\n", static_cast<unsigned long long>(count),
              options.to.c_str());
  return 0;
}

}  // namespace varnik::server
