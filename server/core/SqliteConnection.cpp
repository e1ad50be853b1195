#include "core/SqliteConnection.h"

#include <algorithm>

#include "core/KeptMapVfs.h"

namespace varnik::server {

namespace {

Status Apply(sqlite3* db, const std::string& sql) {
  char* error = nullptr;
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
    Status s(VORN_E_FAIL, std::string("database error: ") + (error ? error : "unknown"));
    sqlite3_free(error);
    return s;
  }
  return Status::Ok();
}

}  // namespace

Status SqliteConnection::Open(const std::string& path, bool create,
                              const ConnectionSettings& settings,
                              std::unique_ptr<SqliteConnection>* out) {
  int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | (create ? SQLITE_OPEN_CREATE : 0);
  sqlite3* db = nullptr;
  // The layer keeps a reader's memory map across other connections' commits.
  if (sqlite3_open_v2(path.c_str(), &db, flags, KeptMapVfsName()) != SQLITE_OK) {
    Status s(VORN_E_FAIL,
             "cannot open database " + path + ": " + (db ? sqlite3_errmsg(db) : "out of memory"));
    // A failed open can still leave a handle that must be closed, and its message is copied first
    // because it belongs to the handle.
    sqlite3_close_v2(db);
    return s;
  }
  std::unique_ptr<SqliteConnection> connection(new SqliteConnection(db));
  sqlite3_busy_timeout(db, kBusyWaitMs);
  sqlite3_extended_result_codes(db, 1);
  // A negative cache_size is in KiB. The map only serves reads: writes still
  // go through the file and its log, with the same syncs.
  Status s = Apply(db, std::string("PRAGMA journal_mode=WAL; PRAGMA synchronous=") +
                           (settings.syncCommits ? "FULL" : "NORMAL") + "; PRAGMA cache_size=-" +
                           std::to_string(std::max<int64_t>(settings.cacheBytes >> 10, 64)) +
                           "; PRAGMA mmap_size=" + std::to_string(settings.mapBytes) + ";");
  if (!s.ok()) return Status(VORN_E_FAIL, path + ": " + s.message());
  *out = std::move(connection);
  return Status::Ok();
}

std::string SqliteConnection::LogPath() const {
  const char* wal = sqlite3_filename_wal(sqlite3_db_filename(m_db, "main"));
  return wal ? wal : "";
}

SqliteConnection::~SqliteConnection() {
  // Finalized first: sqlite3_close_v2 would otherwise put off the real close until the last
  // statement is gone.
  for (auto& [sql, kept] : m_kept) sqlite3_finalize(kept.stmt);
  sqlite3_close_v2(m_db);
}

sqlite3_stmt* SqliteConnection::Take(std::string_view sql, Kept** kept) {
  *kept = nullptr;
  auto it = m_kept.find(sql);
  if (it != m_kept.end() && !it->second.taken) {
    it->second.taken = true;
    *kept = &it->second;
    return it->second.stmt;
  }
  sqlite3_stmt* stmt = nullptr;
  // False when the text has an entry in use: the new statement then stays out of the map and *kept
  // stays null.
  const bool keep = it == m_kept.end();
  if (sqlite3_prepare_v3(m_db, sql.data(), static_cast<int>(sql.size()),
                         keep ? SQLITE_PREPARE_PERSISTENT : 0, &stmt, nullptr) != SQLITE_OK) {
    sqlite3_finalize(stmt);
    return nullptr;
  }
  if (keep) {
    *kept = &m_kept.emplace(std::string(sql), Kept{stmt, true}).first->second;
  }
  return stmt;
}

void SqliteConnection::GiveBack(sqlite3_stmt* stmt, Kept* kept) {
  sqlite3_reset(stmt);
  // A reset keeps the bindings, and Stmt binds text and blobs without copying, so they would point
  // at the caller's memory after it may be gone.
  sqlite3_clear_bindings(stmt);
  if (kept) {
    kept->taken = false;
  } else {
    sqlite3_finalize(stmt);  // made while the kept one was in use
  }
}

}  // namespace varnik::server
