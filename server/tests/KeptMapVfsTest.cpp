#include <gtest/gtest.h>
#include <sqlite3.h>

#include <sys/stat.h>
#include <sys/types.h>

#include <cerrno>

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "Fixture.h"
#include "core/KeptMapVfs.h"
#include "core/SqliteConnection.h"

namespace varnik::server {
namespace {

using test::TempDir;

constexpr int64_t kMapBytes = int64_t(4) << 20;

std::unique_ptr<SqliteConnection> Connect(const std::string& path, bool create,
                                          int64_t cacheBytes = int64_t(1) << 20) {
  std::unique_ptr<SqliteConnection> c;
  Status s = SqliteConnection::Open(path, create, {cacheBytes, kMapBytes, false}, &c);
  EXPECT_TRUE(s.ok()) << s.message();
  return c;
}

void Exec(SqliteConnection& c, const std::string& sql) {
  ASSERT_EQ(sqlite3_exec(c.db(), sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK)
      << sql << ": " << sqlite3_errmsg(c.db());
}

// A new file holding table t, with the connection that made it.
struct NewFile {
  explicit NewFile(int64_t cacheBytes = int64_t(1) << 20)
      : path(dir.File("db.sqlite")), writer(Connect(path, true, cacheBytes)) {
    Exec(*writer, "CREATE TABLE t(k INTEGER PRIMARY KEY, v BLOB NOT NULL)");
  }
  TempDir dir;
  std::string path;
  std::unique_ptr<SqliteConnection> writer;
};

// Rows from..from+count-1 of 1000 bytes each, every byte telling the row
// and round, in one transaction that ends with `end`.
void Put(SqliteConnection& c, int from, int count, int round, const char* end = "COMMIT") {
  Exec(c, "BEGIN");
  for (int k = from; k < from + count; ++k) {
    Stmt s(c, "INSERT OR REPLACE INTO t(k, v) VALUES(?1, ?2)");
    ASSERT_EQ(s.Int(1, k).Blob(2, std::string(1000, static_cast<char>(k * 7 + round))).Step(),
              SQLITE_DONE);
  }
  Exec(c, end);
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

// Commits of one page to more than the log's writes hold at once, before and
// after the log starts again from its beginning (where earlier frames still
// lie past the new ones): a second connection reads each commit right after
// it, and a connection opened afterwards reads the last. A commit that fits
// in what is held is written in one call.
TEST(KeptMapVfs, EachCommitIsReadByAnotherConnectionAndAfterReopening) {
  struct Case {
    const char* name;
    int rows;  // per commit, of 1000 bytes
  };
  const Case cases[] = {{"one page", 1}, {"a few pages", 10}, {"past the bound", 200}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NewFile file;
    auto& writer = file.writer;
    const std::string& path = file.path;
    Put(*writer, 0, c.rows, 0);
    auto reader = Connect(path, false);
    ASSERT_EQ(CheckAll(*reader, 0), c.rows);
    for (int round = 1; round <= 6; ++round) {
      if (round == 4) Exec(*writer, "PRAGMA wal_checkpoint(RESTART)");
      const LogWrites before = LogWritesOf(writer->db());
      Put(*writer, 0, c.rows, round);
      const LogWrites after = LogWritesOf(writer->db());
      ASSERT_EQ(CheckAll(*reader, round), c.rows) << "round " << round;
      const int64_t asked = after.asked - before.asked, made = after.made - before.made;
      EXPECT_EQ(after.writebacks - before.writebacks, 1) << "round " << round;
      if (round != 4 && asked * (4096 + 24) / 2 <= kLogHeldAtMost) {
        EXPECT_EQ(made, 1) << "round " << round << ", " << asked << " writes asked";
      } else {
        EXPECT_GT(made, 1) << "round " << round;
        EXPECT_LT(made, asked) << "round " << round;
      }
    }
    reader.reset();
    writer.reset();
    EXPECT_EQ(CheckAll(*Connect(path, false), 6), c.rows);
  }
}

// A reader that starts its transactions while another connection commits
// sees each commit as soon as it is published, and so reads its frames
// then: they must be in the file already.
TEST(KeptMapVfs, AReaderRacingTheWriterReadsEveryCommitWhole) {
  NewFile file;
  auto& writer = file.writer;
  Put(*writer, 0, 3, 0);
  auto reader = Connect(file.path, false);
  std::atomic<bool> done{false};
  std::thread reading([&] {
    while (!done.load()) {
      Stmt s(*reader, "SELECT v FROM t WHERE k = 2");
      ASSERT_EQ(s.Step(), SQLITE_ROW) << sqlite3_errmsg(reader->db());
      const std::string_view v = s.ColView(0);
      ASSERT_EQ(v.size(), 1000u);
      ASSERT_EQ(v.find_first_not_of(v[0]), std::string_view::npos);
    }
  });
  for (int round = 1; round <= 2000; ++round) Put(*writer, 0, 3, round);
  done = true;
  reading.join();
}

// A transaction that wrote frames it could not keep in memory and then rolled
// back leaves nothing held that is written later over another connection's
// commit: the first connection and a new one read the other's rows whole.
TEST(KeptMapVfs, FramesOfARolledBackTransactionAreNeverWrittenOverALaterCommit) {
  NewFile file(64 << 10);
  auto& first = file.writer;
  Put(*first, 0, 10, 0);
  // So that the rollback reads its pages back from the main file, not the log.
  Exec(*first, "PRAGMA wal_checkpoint(TRUNCATE)");
  const LogWrites before = LogWritesOf(first->db());
  Put(*first, 0, 300, 1, "ROLLBACK");
  ASSERT_GT(LogWritesOf(first->db()).asked, before.asked);  // it spilled pages into the log
  EXPECT_EQ(LogWritesOf(first->db()).writebacks, before.writebacks);  // and committed none
  auto second = Connect(file.path, false);
  Put(*second, 0, 300, 2);
  EXPECT_EQ(CheckAll(*first, 2), 300);
  EXPECT_EQ(CheckAll(*Connect(file.path, false), 2), 300);
}

ssize_t FailingWrite(int, const void*, size_t, off_t) {
  errno = EIO;
  return -1;
}

// A commit whose frames cannot be written fails, and leaves the last
// commit's rows to be read; once writes work again, the next commit is read.
TEST(KeptMapVfs, ACommitWhoseFramesCannotBeWrittenFails) {
  NewFile file;
  auto& writer = file.writer;
  Put(*writer, 0, 3, 0);
  auto reader = Connect(file.path, false);
  ASSERT_EQ(CheckAll(*reader, 0), 3);

  sqlite3_vfs* vfs = sqlite3_vfs_find(KeptMapVfsName());
  const char* const calls[] = {"pwrite", "pwrite64"};
  sqlite3_syscall_ptr kept[2];
  for (int i = 0; i < 2; ++i) kept[i] = vfs->xGetSystemCall(vfs, calls[i]);
  Exec(*writer, "BEGIN");
  Stmt(*writer, "UPDATE t SET v = zeroblob(1000)").Step();
  for (const char* call : calls)
    vfs->xSetSystemCall(vfs, call, reinterpret_cast<sqlite3_syscall_ptr>(FailingWrite));
  const int rc = sqlite3_exec(writer->db(), "COMMIT", nullptr, nullptr, nullptr);
  for (int i = 0; i < 2; ++i) vfs->xSetSystemCall(vfs, calls[i], kept[i]);
  EXPECT_NE(rc, SQLITE_OK);
  sqlite3_exec(writer->db(), "ROLLBACK", nullptr, nullptr, nullptr);

  EXPECT_EQ(CheckAll(*reader, 0), 3);
  Put(*writer, 0, 3, 1);
  EXPECT_EQ(CheckAll(*reader, 1), 3);
  EXPECT_EQ(CheckAll(*Connect(file.path, false), 1), 3);
}

}  // namespace
}  // namespace varnik::server
