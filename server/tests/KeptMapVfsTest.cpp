#include <gtest/gtest.h>
#include <sqlite3.h>

#include <sys/stat.h>

#include <algorithm>
#include <memory>
#include <string>

#include "Fixture.h"
#include "core/KeptMapVfs.h"
#include "core/SqliteConnection.h"

namespace varnik::server {
namespace {

using test::TempDir;

constexpr int64_t kMapBytes = int64_t(4) << 20;

std::unique_ptr<SqliteConnection> Connect(const std::string& path, bool create) {
  std::unique_ptr<SqliteConnection> c;
  Status s = SqliteConnection::Open(path, create, {int64_t(1) << 20, kMapBytes, false}, &c);
  EXPECT_TRUE(s.ok()) << s.message();
  return c;
}

void Exec(SqliteConnection& c, const std::string& sql) {
  ASSERT_EQ(sqlite3_exec(c.db(), sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK)
      << sql << ": " << sqlite3_errmsg(c.db());
}

// Rows 0..count-1 of 1000 bytes each, every byte telling the row and round.
void Put(SqliteConnection& c, int from, int count, int round) {
  Exec(c, "BEGIN");
  for (int k = from; k < from + count; ++k) {
    Stmt s(c, "INSERT OR REPLACE INTO t(k, v) VALUES(?1, ?2)");
    ASSERT_EQ(s.Int(1, k).Blob(2, std::string(1000, static_cast<char>(k * 7 + round))).Step(),
              SQLITE_DONE);
  }
  Exec(c, "COMMIT");
}

// Checks every row's bytes against its round; returns how many there are.
int CheckAll(SqliteConnection& c, int round) {
  int rows = 0;
  Stmt s(c, "SELECT k, v FROM t ORDER BY k");
  while (s.Step() == SQLITE_ROW) {
    const int k = static_cast<int>(s.ColInt(0));
    EXPECT_EQ(s.ColView(1), std::string(1000, static_cast<char>(k * 7 + round))) << "row " << k;
    ++rows;
  }
  return rows;
}

int64_t FileSize(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_size : -1;
}

// A writer commits and checkpoints, so that the pages it changed are back in
// the file and a reader takes them from its map; the reader sees each new
// value while the file's size stays, and its map is dropped only once in
// every kMapKeptAtMost + 1 requests.
TEST(KeptMapVfs, AReaderKeepsItsMapAcrossCommitsAndReadsTheNewestValue) {
  ASSERT_NE(KeptMapVfsName(), nullptr);
  TempDir dir;
  const std::string path = dir.File("db.sqlite");
  auto writer = Connect(path, true);
  Exec(*writer, "CREATE TABLE t(k INTEGER PRIMARY KEY, v BLOB NOT NULL)");
  Put(*writer, 0, 200, 0);
  Exec(*writer, "PRAGMA wal_checkpoint(TRUNCATE)");
  auto reader = Connect(path, false);
  ASSERT_EQ(CheckAll(*reader, 0), 200);
  const MapDrops before = MapDropsOf(reader->db());
  const int64_t size = FileSize(path);
  constexpr int kRounds = kMapKeptAtMost + 10;  // one drop each
  for (int round = 1; round <= kRounds; ++round) {
    Put(*writer, 0, 200, round);
    Exec(*writer, "PRAGMA wal_checkpoint(PASSIVE)");
    ASSERT_EQ(CheckAll(*reader, round), 200) << "round " << round;
  }
  ASSERT_EQ(FileSize(path), size);
  const MapDrops after = MapDropsOf(reader->db());
  EXPECT_EQ(after.passed - before.passed, 1);
  EXPECT_GE(after.kept - before.kept, kRounds - 1);
}

// The file's size changes under a reader's map: the map is dropped (and made
// again) and every row is read, those past the first map's end and past the
// map's bound as well.
TEST(KeptMapVfs, AFileThatGrowsOrShrinksIsMappedAgainAndReadWhole) {
  struct Case {
    const char* name;
    int rowsAfter;
    const char* change;  // SQL run after the new rows are written
  };
  const Case cases[] = {
      {"grows past the map's bound", 6000, ""},
      {"shrinks", 50, "DELETE FROM t WHERE k >= 50; VACUUM;"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string path = dir.File("db.sqlite");
    auto writer = Connect(path, true);
    Exec(*writer, "CREATE TABLE t(k INTEGER PRIMARY KEY, v BLOB NOT NULL)");
    Put(*writer, 0, 1000, 0);
    Exec(*writer, "PRAGMA wal_checkpoint(TRUNCATE)");
    auto reader = Connect(path, false);
    ASSERT_EQ(CheckAll(*reader, 0), 1000);
    const int64_t firstSize = FileSize(path);
    const MapDrops before = MapDropsOf(reader->db());

    Put(*writer, 0, std::max(c.rowsAfter, 1000), 1);
    Exec(*writer, c.change);
    Exec(*writer, "PRAGMA wal_checkpoint(TRUNCATE)");
    ASSERT_NE(FileSize(path), firstSize);
    if (c.rowsAfter > 1000) {
      ASSERT_GT(FileSize(path), kMapBytes);
    }
    EXPECT_EQ(CheckAll(*reader, 1), c.rowsAfter);
    EXPECT_GT(MapDropsOf(reader->db()).passed, before.passed);

    // The next commit leaves the size alone: the new map is kept.
    const MapDrops remade = MapDropsOf(reader->db());
    Put(*writer, 0, 10, 2);
    Exec(*writer, "PRAGMA wal_checkpoint(PASSIVE)");
    Stmt s(*reader, "SELECT v FROM t WHERE k = 3");
    ASSERT_EQ(s.Step(), SQLITE_ROW);
    EXPECT_EQ(s.ColView(0), std::string(1000, static_cast<char>(3 * 7 + 2)));
    EXPECT_EQ(MapDropsOf(reader->db()).passed, remade.passed);
    EXPECT_GT(MapDropsOf(reader->db()).kept, remade.kept);
  }
}

}  // namespace
}  // namespace varnik::server
