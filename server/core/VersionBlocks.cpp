/*
 * Gives out version numbers from memory and raises the stored row a block at a time: Load sets the
 * counter from the row, and Next counts on from there within a writer's transaction.
 */
#include "core/VersionBlocks.h"

#include <sqlite3.h>

#include "core/SqliteConnection.h"

namespace varnik::server {

namespace {

Status CannotGive(sqlite3* db) {
  return Status(VORN_E_FAIL, std::string("cannot give a version: ") + sqlite3_errmsg(db));
}

}  // namespace

Status VersionCounter::Load(SqliteConnection& c) {
  Stmt s(c, "SELECT value FROM meta WHERE key = 'last_version'");
  if (!s.ok()) return CannotGive(c.db());
  const int rc = s.Step();
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) return CannotGive(c.db());
  given = reserved = rc == SQLITE_ROW ? static_cast<uint64_t>(s.ColInt(0)) : 0;
  return Status::Ok();
}

Status VersionReservation::Next(SqliteConnection& c, uint64_t* version) {
  const uint64_t next = m_counter.given + 1;
  if (next > m_reserved) {
    // With 1024 both given and reserved, next is 1025 and the row is raised to 2048; the following
    // 1023 versions need no update.
    const uint64_t end = next + VersionCounter::kBlock - 1;
    Stmt s(c, "UPDATE meta SET value = ?1 WHERE key = 'last_version'");
    // An update that finds no row is a failure too, as nothing would then be reserved.
    if (!s.ok() || s.Int(1, static_cast<int64_t>(end)).Step() != SQLITE_DONE ||
        sqlite3_changes(c.db()) != 1)
      return CannotGive(c.db());
    m_reserved = end;
  }
  m_counter.given = next;
  *version = next;
  return Status::Ok();
}

}  // namespace varnik::server
