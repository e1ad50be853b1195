// One SQLite connection of the store, with its settings (WAL, the sync of
// its commits, its page cache and memory map) and the statements
// prepared on it: each SQL text is prepared once per connection and reused,
// so that a read, or a write's BEGIN and COMMIT, pays no parse.
//
// Threads: one thread at a time (the store hands a connection to one user).
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "core/Status.h"
#include "core/TextMap.h"

namespace varnik::server {

// How long a statement waits for a lock another process holds before it
// fails with SQLITE_BUSY.
constexpr int kBusyWaitMs = 10000;

struct ConnectionSettings {
  int64_t cacheBytes = 0;  // the page cache's bound
  int64_t mapBytes = 0;    // the memory map's bound; 0: none
  // true: each commit syncs the log (synchronous=FULL); false: the caller
  // syncs it (synchronous=NORMAL, see SqliteStore).
  bool syncCommits = true;
};

class SqliteConnection {
 public:
  static Status Open(const std::string& path, bool create, const ConnectionSettings& settings,
                     std::unique_ptr<SqliteConnection>* out);
  ~SqliteConnection();
  SqliteConnection(const SqliteConnection&) = delete;
  SqliteConnection& operator=(const SqliteConnection&) = delete;

  sqlite3* db() const { return m_db; }
  // The path of the main database's write-ahead log.
  std::string LogPath() const;

 private:
  friend class Stmt;
  explicit SqliteConnection(sqlite3* db) : m_db(db) {}
  struct Kept {
    sqlite3_stmt* stmt = nullptr;
    bool taken = false;
  };

  // The prepared statement of sql, and in *kept its entry; a statement of
  // its own (*kept null) when the kept one is in use (the same text run
  // inside itself). Null when it does not prepare.
  sqlite3_stmt* Take(std::string_view sql, Kept** kept);
  // Resets the statement (ending its read) and clears its bindings.
  void GiveBack(sqlite3_stmt* stmt, Kept* kept);

  sqlite3* const m_db;
  TextMap<Kept> m_kept;  // by SQL text
};

// A statement of a connection for one use; when it goes out of scope it is
// reset, which also ends the read transaction it opened.
class Stmt {
 public:
  Stmt(SqliteConnection& connection, std::string_view sql)
      : m_connection(connection), m_stmt(connection.Take(sql, &m_kept)) {}
  ~Stmt() {
    if (m_stmt) m_connection.GiveBack(m_stmt, m_kept);
  }
  Stmt(const Stmt&) = delete;
  Stmt& operator=(const Stmt&) = delete;

  bool ok() const { return m_stmt != nullptr; }
  Stmt& Text(int i, std::string_view s) {
    sqlite3_bind_text(m_stmt, i, s.data(), static_cast<int>(s.size()), SQLITE_STATIC);
    return *this;
  }
  Stmt& Blob(int i, std::string_view s) {
    sqlite3_bind_blob(m_stmt, i, s.data(), static_cast<int>(s.size()), SQLITE_STATIC);
    return *this;
  }
  Stmt& Int(int i, int64_t v) {
    sqlite3_bind_int64(m_stmt, i, v);
    return *this;
  }
  // SQLITE_ROW, SQLITE_DONE or an error code (SQLITE_MISUSE when not ok).
  int Step() { return m_stmt ? sqlite3_step(m_stmt) : SQLITE_MISUSE; }
  // The column's bytes in place, valid until the next Step.
  std::string_view ColView(int i) const {
    const void* p = sqlite3_column_blob(m_stmt, i);
    const int n = sqlite3_column_bytes(m_stmt, i);
    return p ? std::string_view(static_cast<const char*>(p), static_cast<size_t>(n))
             : std::string_view();
  }
  std::string ColText(int i) const { return std::string(ColView(i)); }
  int64_t ColInt(int i) const { return sqlite3_column_int64(m_stmt, i); }
  sqlite3* db() const { return m_connection.db(); }

 private:
  SqliteConnection& m_connection;
  SqliteConnection::Kept* m_kept = nullptr;
  sqlite3_stmt* const m_stmt;
};

}  // namespace varnik::server
