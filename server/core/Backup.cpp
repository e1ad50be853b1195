#include "core/Backup.h"

#include <sqlite3.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

namespace varnik::server {

namespace {

struct CloseDb {
  void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using DbPtr = std::unique_ptr<sqlite3, CloseDb>;

Status Failed(sqlite3* db, const std::string& what) {
  return Status(VORN_E_FAIL, what + ": " + (db ? sqlite3_errmsg(db) : "out of memory"));
}

Status OpenDb(const std::string& path, int flags, DbPtr* out) {
  sqlite3* db = nullptr;
  const int rc = sqlite3_open_v2(path.c_str(), &db, flags | SQLITE_OPEN_NOMUTEX, nullptr);
  out->reset(db);
  if (rc != SQLITE_OK) return Failed(db, "cannot open " + path);
  sqlite3_busy_timeout(db, 10000);
  return Status::Ok();
}

Status Exec(sqlite3* db, const char* sql, const std::string& what) {
  return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK ? Status::Ok()
                                                                       : Failed(db, what);
}

// Copies every page of source's open snapshot into the file at path.
Status CopyPages(sqlite3* source, const std::string& path, const BackupOptions& options) {
  DbPtr dest;
  VARNIK_RETURN_IF_ERROR(OpenDb(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, &dest));
  sqlite3_backup* backup = sqlite3_backup_init(dest.get(), "main", source, "main");
  if (!backup) return Failed(dest.get(), "cannot start the backup");
  int rc;
  do {
    rc = sqlite3_backup_step(backup, options.pagesPerStep);
    if (options.progress && (rc == SQLITE_OK || rc == SQLITE_DONE)) {
      const int total = sqlite3_backup_pagecount(backup);
      options.progress(total - sqlite3_backup_remaining(backup), total);
    }
  } while (rc == SQLITE_OK || rc == SQLITE_BUSY || rc == SQLITE_LOCKED);
  sqlite3_backup_finish(backup);
  if (rc != SQLITE_DONE) return Failed(dest.get(), "backup into " + path);
  // The copy is a file of its own now: fold its log in, so that it travels
  // as one file.
  return Exec(dest.get(), "PRAGMA wal_checkpoint(TRUNCATE)", path);
}

void RemoveFiles(const std::string& path) {
  for (const char* suffix : {"", "-wal", "-shm", "-journal"}) ::unlink((path + suffix).c_str());
}

}  // namespace

Status BackupDatabase(const std::string& from, const std::string& to,
                      const BackupOptions& options) {
  if (::access(from.c_str(), F_OK) != 0) return Status(VORN_E_NOT_FOUND, from + " does not exist");
  if (::access(to.c_str(), F_OK) == 0) return Status(VORN_E_OBJECT_EXISTS, to + " already exists");
  DbPtr source;
  VARNIK_RETURN_IF_ERROR(OpenDb(from, SQLITE_OPEN_READWRITE, &source));
  // One snapshot for every step: without it each step would read the
  // latest commit, and a write between steps would start the copy again.
  VARNIK_RETURN_IF_ERROR(Exec(source.get(), "BEGIN; SELECT count(*) FROM meta;", from));
  const std::string tmp = to + ".new-" + std::to_string(::getpid());
  RemoveFiles(tmp);
  Status s = CopyPages(source.get(), tmp, options);
  Exec(source.get(), "COMMIT", from);
  if (s.ok() && ::link(tmp.c_str(), to.c_str()) != 0) {
    s = Status(errno == EEXIST ? VORN_E_OBJECT_EXISTS : VORN_E_FAIL,
               to + ": " + std::strerror(errno));
  }
  RemoveFiles(tmp);
  return s;
}

}  // namespace varnik::server
