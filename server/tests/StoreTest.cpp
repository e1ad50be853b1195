/*
 * Exercises SqliteStore directly, without an engine, on database files in temporary directories.
 * Most of the tests write rows, read them back singly or in pages, and compare them; those about
 * lasting state close the store and open the same file again, as what matters there is what
 * reached the file. Names walks a paged listing to its end the way a caller has to, carrying the
 * last row read from one page into the next request. OtherConnection looks at the same file
 * through plain SQLite, to see which writes are committed and whether the write lock is free.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <unistd.h>

#include <functional>
#include <set>
#include <tuple>
#include <utility>

#include "Fixture.h"
#include "core/SqliteStore.h"

namespace varnik::server {
namespace {

using test::TempDir;

// The fixed class, time, modifier and host are checked by value in the reopening test, so change
// them together. The version is left at its default, as the store assigns it.
StoredObject Obj(const std::string& table, const std::string& name, const std::string& body = "b") {
  return StoredObject{table, name, "host", 42, "alice", "ws1", body};
}

// Every name of the listing, read in pages of two, each continuing after
// the last row the one before looked at; *pages counts the reads.
std::vector<std::string> Names(Store& store, const std::string& table, const std::string& prefix,
                               size_t pageBytes = 1 << 20, const RowFilter* filter = nullptr,
                               size_t maxRows = 4096, int* pages = nullptr) {
  std::vector<std::string> names;
  PageRequest request;
  request.table = table;
  request.namePrefix = prefix;
  // Two to a page makes even a listing of three names cross a page boundary, so the tests cover
  // continuing as well as reading.
  request.maxCount = 2;
  request.maxBytes = pageBytes;
  request.filter = filter;
  request.maxRows = maxRows;
  // Lives outside the loop because request.after points at it through all the later reads. It is
  // not set for the first read, which starts at the beginning of the listing.
  std::string after;
  Page page;
  // The bound ends the test should a page keep saying there is more without getting any further.
  for (int read = 1; read < 100; ++read) {
    Status s = store.ScanPage(request, &page);
    EXPECT_TRUE(s.ok()) << s.message();
    EXPECT_LE(page.objects.size(), 2u);
    for (const auto& o : page.objects) names.push_back(o.name);
    if (pages) *pages = read;
    // The end is told by more and not by an empty page: with a filter, a page can hold no objects
    // while rows still follow.
    if (!page.more) break;
    // Takes the last row looked at, not the last one accepted, or refused rows at the end of a
    // page would be read again. It is a copy, since the next ScanPage writes into the same page.
    after = page.lastRead;
    request.after = &after;
  }
  return names;
}

TEST(SqliteStore, KeepsObjectsAccountsAndSchemaAcrossReopen) {
  TempDir dir;
  const std::string path = dir.File("db.sqlite");
  varnik::v1::Schema schema;
  schema.add_tables("hosts");
  {
    // The block closes the store before the file is opened again, so everything checked below has
    // come from the file.
    std::unique_ptr<SqliteStore> store;
    ASSERT_TRUE(SqliteStore::Open(path, SqliteStore::Mode::kCreate, &store).ok());
    ASSERT_TRUE(store->SaveSchema(schema).ok());
    // The length is given because the body starts with a NUL byte, at which a plain literal would
    // end. Together with 0xff, which is not valid UTF-8, it shows that bodies are kept as bytes.
    ASSERT_TRUE(store->Put(Obj("hosts", "web-01", std::string("\0\x01\xff", 3))).ok());
    ASSERT_TRUE(store->PutAll({Obj("hosts", "web-02"), Obj("groups", "web-03")}).ok());
    ASSERT_TRUE(store->PutAccount({"alice", "$argon2id$x", true}).ok());
  }
  std::unique_ptr<SqliteStore> store;
  ASSERT_TRUE(SqliteStore::Open(path, SqliteStore::Mode::kOpenExisting, &store).ok());
  varnik::v1::Schema loaded;
  ASSERT_TRUE(store->LoadSchema(&loaded).ok());
  EXPECT_EQ(loaded.tables(0), "hosts");
  StoredObject o;
  bool found = false;
  ASSERT_TRUE(store->Get("hosts", "web-01", &o, &found).ok());
  ASSERT_TRUE(found);
  EXPECT_EQ(o.body, std::string("\0\x01\xff", 3));
  EXPECT_EQ(o.modifiedTime, 42);
  EXPECT_EQ(o.modifier, "alice");
  EXPECT_EQ(o.modifierHost, "ws1");
  EXPECT_EQ(Names(*store, "hosts", ""), (std::vector<std::string>{"web-01", "web-02"}));
  Account a;
  ASSERT_TRUE(store->GetAccount("alice", &a, &found).ok());
  EXPECT_TRUE(found && a.readOnly && a.passwordHash == "$argon2id$x");
  ASSERT_TRUE(store->Delete("hosts", "web-01", &found).ok());
  EXPECT_TRUE(found);
  // Deleting an object that is not there succeeds and reports found as false, so callers have to
  // look at found and not only at the status.
  ASSERT_TRUE(store->Delete("hosts", "web-01", &found).ok());
  EXPECT_FALSE(found);
  ASSERT_TRUE(store->Get("hosts", "web-01", &o, &found).ok());
  EXPECT_FALSE(found);
}

TEST(SqliteStore, ScanReadsOnlyTheNamePrefix) {
  TempDir dir;
  std::unique_ptr<SqliteStore> store;
  ASSERT_TRUE(SqliteStore::Open(dir.File("db"), SqliteStore::Mode::kCreate, &store).ok());
  // 0xff is the highest byte, so this prefix cannot be closed off by raising its last byte by one.
  // Names starting with it still sort below "b", which is stored to check that the range ends
  // there.
  const std::string ff = "a\xff";
  ASSERT_TRUE(
      store
          ->PutAll({Obj("t", "a"), Obj("t", "ab"), Obj("t", "abc"), Obj("t", "ac"), Obj("t", ff),
                    Obj("t", ff + "\xff" + "z"), Obj("t", "b"), Obj("u", "ab")})
          .ok());
  EXPECT_EQ(Names(*store, "t", "ab"), (std::vector<std::string>{"ab", "abc"}));
  EXPECT_EQ(Names(*store, "t", ff), (std::vector<std::string>{ff, ff + "\xff" + "z"}));
  EXPECT_EQ(Names(*store, "t", "a*"), std::vector<std::string>{});  // no pattern: a literal
  EXPECT_EQ(Names(*store, "t", "").size(), 7u);
  // A budget of one byte is smaller than any row, yet each page has to give at least one object,
  // or the listing could never get past it.
  EXPECT_EQ(Names(*store, "t", "", 1).size(), 7u);  // one object a page
  // The bound itself is excluded: "abc" sorts below "ac" and is listed under the prefix "ab",
  // while the stored name "ac" is not.
  EXPECT_EQ(PrefixUpperBound("ab"), "ac");
  EXPECT_EQ(PrefixUpperBound("\xff\xff"), "");
}

TEST(SqliteStore, AFilteredScanCopiesOnlyAcceptedRowsAndGoesOnAfterRefusedOnes) {
  TempDir dir;
  std::unique_ptr<SqliteStore> store;
  ASSERT_TRUE(SqliteStore::Open(dir.File("db"), SqliteStore::Mode::kCreate, &store).ok());
  std::vector<StoredObject> objects;
  for (int i = 0; i < 10; ++i) {
    // The rows n0, n3, n6 and n9 are kept. The class differs in each row, so the filter's log
    // shows whether name, class and body came from the same row.
    StoredObject o = Obj("t", "n" + std::to_string(i), i % 3 == 0 ? "keep" : "drop");
    o.className = "c" + std::to_string(i);
    objects.push_back(o);
  }
  ASSERT_TRUE(store->PutAll(objects).ok());
  std::vector<std::string> seen;  // what the filter was shown, row by row
  const RowFilter keep = [&](std::string_view name, std::string_view className,
                             std::string_view body) {
    // The views do not own their text, so it is copied to be compared after the scan.
    seen.push_back(std::string(name) + "/" + std::string(className) + "/" + std::string(body));
    return body == "keep";
  };
  const std::vector<std::string> kept{"n0", "n3", "n6", "n9"};
  EXPECT_EQ(Names(*store, "t", "", 1 << 20, &keep), kept);
  EXPECT_EQ(seen.size(), 10u);  // every row once, though pages ended on refused ones
  EXPECT_EQ(seen[4], "n4/c4/drop");
  // Few rows a page: pages with nothing accepted still go on.
  int pages = 0;
  seen.clear();
  EXPECT_EQ(Names(*store, "t", "", 1 << 20, &keep, 2, &pages), kept);
  EXPECT_EQ(seen.size(), 10u);
  // Ten rows at two a page take five reads. The third looks at n4 and n5 and accepts neither, yet
  // the listing goes on. The fifth reaches the row limit exactly at the last row and must still
  // report that nothing follows, or there would be a sixth read.
  EXPECT_EQ(pages, 5);
  const RowFilter none = [](std::string_view, std::string_view, std::string_view) { return false; };
  EXPECT_EQ(Names(*store, "t", "n", 1 << 20, &none), std::vector<std::string>{});
}

TEST(SqliteStore, AHeaderPageIsTheFullPageWithoutBodies) {
  TempDir dir;
  std::unique_ptr<SqliteStore> store;
  ASSERT_TRUE(SqliteStore::Open(dir.File("db"), SqliteStore::Mode::kCreate, &store).ok());
  ASSERT_TRUE(store->PutAll({Obj("t", "a", "body-a"), Obj("t", "b", "body-b")}).ok());
  // Rewrites a row, so that the two kinds of page also have to agree on a version and body that
  // have changed since the first write.
  ASSERT_TRUE(store->Put(Obj("t", "a", "newer")).ok());
  Page fullPage, headerPage;
  PageRequest request{"t", ""};
  ASSERT_TRUE(store->ScanPage(request, &fullPage).ok());
  request.bodies = false;
  ASSERT_TRUE(store->ScanPage(request, &headerPage).ok());
  std::vector<StoredObject>& full = fullPage.objects;
  std::vector<StoredObject>& headers = headerPage.objects;
  ASSERT_EQ(full.size(), 2u);
  ASSERT_EQ(headers.size(), 2u);
  EXPECT_EQ(full[0].body, "newer");
  for (size_t i = 0; i < full.size(); ++i) {
    EXPECT_TRUE(headers[i].body.empty());
    // Once the header is known to have come without a body, it is filled in from the full row, so
    // that the comparison can cover every column in one go.
    headers[i].body = full[i].body;
    EXPECT_EQ(
        std::tie(headers[i].table, headers[i].name, headers[i].className, headers[i].modifiedTime,
                 headers[i].modifier, headers[i].modifierHost, headers[i].body, headers[i].version),
        std::tie(full[i].table, full[i].name, full[i].className, full[i].modifiedTime,
                 full[i].modifier, full[i].modifierHost, full[i].body, full[i].version));
  }
}

TEST(SqliteStore, ARewrittenObjectTakesEveryColumnOfTheNewOneAtAnySize) {
  TempDir dir;
  std::unique_ptr<SqliteStore> store;
  ASSERT_TRUE(SqliteStore::Open(dir.File("db"), SqliteStore::Mode::kCreate, &store).ok());
  // It sorts after "a", so the rewritten object stays at index 0 of the header page below.
  ASSERT_TRUE(store->Put(Obj("t", "z")).ok());  // a neighbour that stays as it is
  // Bodies past about 1 KB spill to overflow pages: grown, rewritten at the
  // same size, shrunk back into the row.
  const std::string bodies[] = {"small", std::string(3000, 'a'), std::string(3000, 'b'),
                                std::string(9000, 'c'), "x"};
  int64_t time = 100;
  for (const auto& body : bodies) {
    // The time runs from 100 to 104 and goes into the class, modifier and host as well, so each
    // write changes every column and one left over from the write before would show.
    const auto n = std::to_string(time);
    StoredObject next{"t", "a", "class" + n, time, "user" + n, "host" + n, body};
    ASSERT_TRUE(store->Put(next).ok());
    StoredObject o;
    bool found = false;
    ASSERT_TRUE(store->Get("t", "a", &o, &found).ok() && found);
    EXPECT_EQ(
        std::tie(o.className, o.modifiedTime, o.modifier, o.modifierHost, o.body),
        std::tie(next.className, next.modifiedTime, next.modifier, next.modifierHost, next.body))
        << body.size() << " bytes";
    Page headers;
    PageRequest request{"t", ""};
    request.bodies = false;
    ASSERT_TRUE(store->ScanPage(request, &headers).ok());
    ASSERT_EQ(headers.objects.size(), 2u);
    EXPECT_EQ(std::tie(headers.objects[0].className, headers.objects[0].version),
              std::tie(o.className, o.version));
    ++time;
  }
  std::vector<std::string> problems;
  // Looks for damage that reading the rows would not reveal, such as overflow pages lost while the
  // body grew and shrank. The message is built only on failure, so front() is not called on an
  // empty list.
  ASSERT_TRUE(store->IntegrityCheck(&problems).ok());
  EXPECT_TRUE(problems.empty()) << problems.front();
}

TEST(SqliteStore, EveryWriteGetsAVersionNeverGivenBefore) {
  TempDir dir;
  std::unique_ptr<SqliteStore> store;
  ASSERT_TRUE(SqliteStore::Open(dir.File("db"), SqliteStore::Mode::kCreate, &store).ok());
  std::set<uint64_t> seen;
  // Reads the stored version and records it; insert reports a repeat, so each call also checks
  // that the number has not been seen before.
  auto versionOf = [&](const std::string& name) {
    StoredObject o;
    bool found = false;
    EXPECT_TRUE(store->Get("t", name, &o, &found).ok() && found) << name;
    EXPECT_TRUE(seen.insert(o.version).second) << name << " got " << o.version << " again";
    return o.version;
  };
  StoredObject forged = Obj("t", "a");
  forged.version = 77;
  ASSERT_TRUE(store->Put(forged).ok());
  const uint64_t first = versionOf("a");
  EXPECT_GT(first, 0u);
  ASSERT_TRUE(store->PutAll({Obj("t", "a"), Obj("t", "b")}).ok());
  versionOf("a");
  versionOf("b");
  {
    std::unique_ptr<StoreTransaction> tx;
    ASSERT_TRUE(store->Begin(&tx).ok());
    uint64_t given = 0;
    ASSERT_TRUE(tx->Put(Obj("t", "c"), &given).ok());
    ASSERT_TRUE(tx->Commit().ok());
    // The version handed out inside the transaction, before the commit, is the one that is read
    // back afterwards.
    EXPECT_EQ(versionOf("c"), given);
  }
  bool found = false;
  ASSERT_TRUE(store->Delete("t", "c", &found).ok());
  const uint64_t before = *seen.rbegin();
  // The single Put took first, PutAll took first + 1 for "a" and first + 2 for "b", and the
  // transaction took first + 3 for "c". Every row written takes one number, also within a batch.
  EXPECT_EQ(before, first + 3);  // one counter over every write
  store.reset();                 // what was given is kept in the file
  ASSERT_TRUE(SqliteStore::Open(dir.File("db"), SqliteStore::Mode::kOpenExisting, &store).ok());
  // "c" was deleted, so the highest version still stored is b's, first + 2. A counter worked out
  // from the rows would give first + 3 a second time; the one kept in the file goes beyond it.
  ASSERT_TRUE(store->Put(Obj("t", "c")).ok());
  EXPECT_GT(versionOf("c"), before);
}

// A write refused in its savepoint takes back what it recorded of the
// counter; the write after it in the same transaction must record it again,
// or a reopened store would give that write's version once more.
TEST(SqliteStore, AVersionCommittedAfterARefusedWriteIsNotGivenAgainAfterReopening) {
  TempDir dir;
  std::unique_ptr<SqliteStore> store;
  ASSERT_TRUE(SqliteStore::Open(dir.File("db"), SqliteStore::Mode::kCreate, &store).ok());
  uint64_t kept = 0;
  {
    std::unique_ptr<StoreTransaction> tx;
    ASSERT_TRUE(store->Begin(&tx).ok());
    // Savepoint undoes what its callback wrote when the callback returns a failure, and hands that
    // status on. The Put itself succeeds here; the refusal is only in the status returned after
    // it. The transaction stays usable for the next write.
    Status refused = tx->Savepoint([&] {
      uint64_t given = 0;
      EXPECT_TRUE(tx->Put(Obj("t", "refused"), &given).ok());
      return Status(VORN_E_INVALID_OBJECT, "refused");
    });
    EXPECT_EQ(refused.code(), VORN_E_INVALID_OBJECT);
    ASSERT_TRUE(tx->Savepoint([&] { return tx->Put(Obj("t", "kept"), &kept); }).ok());
    ASSERT_TRUE(tx->Commit().ok());
  }
  store.reset();
  ASSERT_TRUE(SqliteStore::Open(dir.File("db"), SqliteStore::Mode::kOpenExisting, &store).ok());
  // Both writes after the reopening have to lie above kept, not just the first, since a counter
  // that is one step behind could reach that number with the second.
  for (const char* name : {"a", "b"}) {
    ASSERT_TRUE(store->Put(Obj("t", name)).ok());
    StoredObject o;
    bool found = false;
    ASSERT_TRUE(store->Get("t", name, &o, &found).ok() && found);
    EXPECT_GT(o.version, kept) << name;
  }
  bool found = false;
  StoredObject refused;
  ASSERT_TRUE(store->Get("t", "refused", &refused, &found).ok());
  EXPECT_FALSE(found);
}

TEST(SqliteStore, AFileWithoutVersionsOpensAndGivesEachObjectOne) {
  TempDir dir;
  const std::string path = dir.File("old.sqlite");
  {
    // The file as the previous format made it.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    const char* sql =
        "PRAGMA journal_mode=WAL;"
        "CREATE TABLE meta(key TEXT PRIMARY KEY, value BLOB NOT NULL) WITHOUT ROWID;"
        "CREATE TABLE objects(tbl TEXT NOT NULL, name TEXT NOT NULL, class TEXT NOT NULL,"
        " mtime INTEGER NOT NULL, modifier TEXT NOT NULL, host TEXT NOT NULL, body BLOB NOT NULL,"
        " PRIMARY KEY(tbl, name)) WITHOUT ROWID;"
        "CREATE TABLE accounts(name TEXT PRIMARY KEY, hash TEXT NOT NULL,"
        " read_only INTEGER NOT NULL) WITHOUT ROWID;"
        "INSERT INTO meta VALUES('format', 'varnik-1');"
        "INSERT INTO objects VALUES('hosts', 'a', 'host', 42, 'alice', 'ws1', x'01');"
        "INSERT INTO objects VALUES('hosts', 'b', 'host', 43, 'bob', 'ws2', x'02');"
        "INSERT INTO objects VALUES('groups', 'a', 'group', 44, 'bob', 'ws2', x'03');";
    // The objects table here has no version column, and meta names the format varnik-1. The
    // connection is closed before the store opens the file, so the store finds it at rest.
    ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
  }
  std::set<uint64_t> versions;
  for (int open = 0; open < 2; ++open) {  // the second open finds the new format
    std::unique_ptr<SqliteStore> store;
    Status s = SqliteStore::Open(path, SqliteStore::Mode::kOpenExisting, &store);
    ASSERT_TRUE(s.ok()) << s.message();
    // The first entry spells out std::pair because the type of the list is deduced from it; the
    // others are converted to that type. hosts/a and groups/a share a name but are separate
    // objects, each with a version of its own.
    for (const auto& [table, name] : {std::pair{"hosts", "a"}, {"hosts", "b"}, {"groups", "a"}}) {
      StoredObject o;
      bool found = false;
      ASSERT_TRUE(store->Get(table, name, &o, &found).ok() && found);
      EXPECT_GT(o.version, 0u);
      // Versions are gathered during the first open only, and three different ones are expected
      // for the three rows.
      if (open == 0) versions.insert(o.version);
      if (open == 0 && std::string(table) == "hosts" && std::string(name) == "a") {
        EXPECT_EQ(o.modifiedTime, 42);
        EXPECT_EQ(o.body, "\x01");
      }
    }
    EXPECT_EQ(versions.size(), 3u);
    if (open == 1) {
      ASSERT_TRUE(store->Put(Obj("hosts", "c")).ok());
      StoredObject c;
      bool found = false;
      ASSERT_TRUE(store->Get("hosts", "c", &c, &found).ok());
      // A write after the second open has to go beyond all versions given out by the first, so the
      // counter must have been stored along with them.
      EXPECT_GT(c.version, *versions.rbegin());
    }
  }
}

TEST(SqliteStore, OpenModesRefuseTheWrongFile) {
  TempDir dir;
  std::unique_ptr<SqliteStore> store;
  EXPECT_EQ(SqliteStore::Open(dir.File("none"), SqliteStore::Mode::kOpenExisting, &store).code(),
            VORN_E_NOT_FOUND);
  // The file exists but is no database. Opening refuses it for its content, and creating refuses
  // it because the path is taken, so a mistaken path never gets overwritten.
  dir.Write("other", "not a database at all, just text that is long enough............");
  EXPECT_FALSE(SqliteStore::Open(dir.File("other"), SqliteStore::Mode::kOpenExisting, &store).ok());
  EXPECT_EQ(SqliteStore::Open(dir.File("other"), SqliteStore::Mode::kCreate, &store).code(),
            VORN_E_OBJECT_EXISTS);
}

// A connection of its own to the store's file, as another process's would
// be: it waits for no lock.
class OtherConnection {
 public:
  explicit OtherConnection(const std::string& path) {
    EXPECT_EQ(sqlite3_open(path.c_str(), &m_db), SQLITE_OK);
    // With no waiting time, a lock held by the store shows up as an immediate failure, which is
    // what CanWrite reports. Waiting would also stall the test, as store and connection are used
    // from the same thread.
    sqlite3_busy_timeout(m_db, 0);
  }
  ~OtherConnection() { sqlite3_close(m_db); }
  // The object owns its database handle; a copy would close it a second time.
  OtherConnection(const OtherConnection&) = delete;
  OtherConnection& operator=(const OtherConnection&) = delete;

  // Whether it could start writing now (nothing is written).
  bool CanWrite() {
    // BEGIN IMMEDIATE takes the write lock at once, where a plain BEGIN would wait for the first
    // write. The rollback gives it back, so the question does not itself get in the store's way.
    if (sqlite3_exec(m_db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) return false;
    sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    return true;
  }
  void Exec(const char* sql) {
    EXPECT_EQ(sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sql;
  }
  // The first column of the first row of sql, -1 when there is none.
  int64_t Number(const char* sql) {
    sqlite3_stmt* stmt = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(m_db, sql, -1, &stmt, nullptr), SQLITE_OK) << sql;
    const int64_t n = sqlite3_step(stmt) == SQLITE_ROW ? sqlite3_column_int64(stmt, 0) : -1;
    // A statement left open would keep sqlite3_close from closing the connection.
    sqlite3_finalize(stmt);
    return n;
  }

 private:
  sqlite3* m_db = nullptr;
};

TEST(SqliteStore, ACommitIsReadBeforeItsSyncAndALostLogStopsEveryWrite) {
  // The log the writer still writes is no longer the file at its path: a
  // sync of that path would not cover its commits.
  const std::vector<std::pair<const char*, std::function<void(TempDir&)>>> losses = {
      {"removed", [](TempDir& dir) { ::unlink(dir.File("db-wal").c_str()); }},
      {"replaced",
       [](TempDir& dir) {
         // An empty file is moved over the log, so the path exists but leads to another file than
         // the one the store has open. Checking only that the path exists would miss this.
         dir.Write("other", "");
         ::rename(dir.File("other").c_str(), dir.File("db-wal").c_str());
       }},
  };
  for (const auto& [how, lose] : losses) {
    SCOPED_TRACE(how);
    TempDir dir;
    std::unique_ptr<SqliteStore> store;
    ASSERT_TRUE(SqliteStore::Open(dir.File("db"), SqliteStore::Mode::kCreate, &store).ok());
    {
      std::unique_ptr<StoreTransaction> tx;
      ASSERT_TRUE(store->Begin(&tx).ok());
      ASSERT_TRUE(tx->Put(Obj("t", "a"), nullptr).ok());
      ASSERT_TRUE(tx->CommitUnsynced().ok());
    }
    StoredObject o;
    bool found = false;
    ASSERT_TRUE(store->Get("t", "a", &o, &found).ok());
    EXPECT_TRUE(found);
    // The sync works before the log is lost, so the failure that follows comes from the loss
    // alone.
    ASSERT_TRUE(store->SyncLog().ok());

    lose(dir);
    // Kept for comparison: the first failure stays in force, and every later write has to return
    // this same code and message instead of trying again.
    const Status failed = store->SyncLog();
    ASSERT_FALSE(failed.ok());
    EXPECT_NE(failed.message().find("could not be made durable"), std::string::npos);
    EXPECT_NE(failed.message().find("restart the server"), std::string::npos);
    std::unique_ptr<StoreTransaction> tx;
    const std::vector<std::pair<const char*, std::function<Status()>>> writes = {
        {"sync", [&] { return store->SyncLog(); }},
        {"begin", [&] { return store->Begin(&tx); }},
        {"put", [&] { return store->Put(Obj("t", "b")); }},
        {"put all", [&] { return store->PutAll({Obj("t", "b")}); }},
        {"delete", [&] { return store->Delete("t", "a", &found); }},
        {"account",
         [&] {
           return store->PutAccount(Account{"bob", "hash", false});
         }},
        {"schema", [&] { return store->SaveSchema(varnik::v1::Schema()); }},
    };
    for (const auto& [what, write] : writes) {
      const Status s = write();
      EXPECT_EQ(s.code(), failed.code()) << what;
      EXPECT_EQ(s.message(), failed.message()) << what;
    }
    // "a" is still there, so the refused delete had no effect either, and "b" was stored by
    // neither of the two puts.
    ASSERT_TRUE(store->Get("t", "a", &o, &found).ok());
    EXPECT_TRUE(found);  // reads go on
    ASSERT_TRUE(store->Get("t", "b", &o, &found).ok());
    EXPECT_FALSE(found);
  }
}

TEST(SqliteStore, ATransactionStartedAheadGoesToTheNextBeginAndEndsBeforeAnyOtherWrite) {
  TempDir dir;
  std::unique_ptr<SqliteStore> store;
  ASSERT_TRUE(SqliteStore::Open(dir.File("db"), SqliteStore::Mode::kCreate, &store).ok());
  OtherConnection other(dir.File("db"));
  // Starts a transaction before there is anything to write, which takes the write lock, as the
  // other connection finds out next.
  store->PrepareWrite();
  EXPECT_FALSE(other.CanWrite());  // it holds the write lock
  {
    std::unique_ptr<StoreTransaction> tx;
    // Begin takes over the transaction started ahead. Its commit ends it and frees the lock, as
    // the two checks after the block show.
    ASSERT_TRUE(store->Begin(&tx).ok());
    ASSERT_TRUE(tx->Put(Obj("t", "a"), nullptr).ok());
    ASSERT_TRUE(tx->CommitUnsynced().ok());
  }
  EXPECT_EQ(other.Number("SELECT COUNT(*) FROM objects WHERE name = 'a'"), 1);
  EXPECT_TRUE(other.CanWrite());

  // Each other write of the store is committed on its own, not left in the
  // transaction started ahead; each is seen by another connection at once.
  bool found = false;
  const std::vector<std::tuple<const char*, std::function<Status()>, const char*, int64_t>> writes =
      {
          {"put", [&] { return store->Put(Obj("t", "b")); },
           "SELECT COUNT(*) FROM objects WHERE name = 'b'", 1},
          {"put all",
           [&] {
             return store->PutAll({Obj("t", "c"), Obj("t", "d")});
           },
           "SELECT COUNT(*) FROM objects WHERE name IN ('c', 'd')", 2},
          {"delete", [&] { return store->Delete("t", "a", &found); },
           "SELECT COUNT(*) FROM objects WHERE name = 'a'", 0},
          {"account",
           [&] {
             return store->PutAccount(Account{"bob", "hash", false});
           },
           "SELECT COUNT(*) FROM accounts WHERE name = 'bob'", 1},
          {"account removed", [&] { return store->DeleteAccount("bob", &found); },
           "SELECT COUNT(*) FROM accounts WHERE name = 'bob'", 0},
          {"schema", [&] { return store->SaveSchema(varnik::v1::Schema()); },
           "SELECT COUNT(*) FROM meta WHERE key = 'schema'", 1},
      };
  // The order of the entries matters: the delete needs the "a" written above, and the account is
  // removed after the entry that adds it.
  for (const auto& [what, write, check, expected] : writes) {
    SCOPED_TRACE(what);
    // Opens a transaction ahead each time, so that the write has one to get caught in. Were "b"
    // left in it uncommitted, the other connection would count 0 and not 1, and would find the
    // lock still held.
    store->PrepareWrite();
    ASSERT_TRUE(write().ok());
    EXPECT_EQ(other.Number(check), expected);
    EXPECT_TRUE(other.CanWrite());
  }

  store->PrepareWrite();
  // Ends the transaction started ahead when no write follows; until then it would keep other
  // connections from writing.
  store->ReleasePrepared();
  EXPECT_TRUE(other.CanWrite());

  // Asked while another connection writes, it is not started (and does not
  // wait for that one), and the next Begin starts a transaction of its own.
  other.Exec("BEGIN IMMEDIATE");
  // The lock is held by this same thread through the other connection, so a call that waited for
  // it could not be helped by the rollback on the next line.
  store->PrepareWrite();
  other.Exec("ROLLBACK");
  {
    std::unique_ptr<StoreTransaction> tx;
    ASSERT_TRUE(store->Begin(&tx).ok());
    ASSERT_TRUE(tx->Put(Obj("t", "e"), nullptr).ok());
    ASSERT_TRUE(tx->CommitUnsynced().ok());
  }
  EXPECT_EQ(other.Number("SELECT COUNT(*) FROM objects WHERE name = 'e'"), 1);
}

}  // namespace
}  // namespace varnik::server
