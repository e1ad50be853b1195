#include "core/SqliteStore.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <chrono>

namespace varnik::server {

namespace {

constexpr const char* kFormatKey = "format";
// varnik-2: objects carry a version, meta 'last_version' the highest given.
constexpr const char* kFormatValue = "varnik-2";
constexpr const char* kFormatWithoutVersions = "varnik-1";
// A read holds a reader for milliseconds; waiting this long means the
// server is overwhelmed.
constexpr auto kReaderWait = std::chrono::seconds(10);

const char* kCreateSql =
    "CREATE TABLE meta(key TEXT PRIMARY KEY, value BLOB NOT NULL) WITHOUT ROWID;"
    "CREATE TABLE objects(tbl TEXT NOT NULL, name TEXT NOT NULL, class TEXT NOT NULL,"
    " mtime INTEGER NOT NULL, modifier TEXT NOT NULL, host TEXT NOT NULL, body BLOB NOT NULL,"
    " version INTEGER NOT NULL DEFAULT 0, PRIMARY KEY(tbl, name)) WITHOUT ROWID;"
    "CREATE TABLE accounts(name TEXT PRIMARY KEY, hash TEXT NOT NULL,"
    " read_only INTEGER NOT NULL) WITHOUT ROWID;"
    "INSERT INTO meta(key, value) VALUES('last_version', 0);";

// A varnik-1 file gets the version column; its objects get versions 1..n in
// key order, and the counter goes on from n.
const char* kAddVersionsSql =
    "ALTER TABLE objects ADD COLUMN version INTEGER NOT NULL DEFAULT 0;"
    "UPDATE objects SET version = numbered.v FROM"
    " (SELECT tbl, name, ROW_NUMBER() OVER (ORDER BY tbl, name) AS v FROM objects) AS numbered"
    " WHERE objects.tbl = numbered.tbl AND objects.name = numbered.name;"
    "INSERT OR REPLACE INTO meta(key, value)"
    " VALUES('last_version', (SELECT COUNT(*) FROM objects));"
    "UPDATE meta SET value = 'varnik-2' WHERE key = 'format';";

Status DbError(sqlite3* db, const std::string& what) {
  return Status(VORN_E_FAIL, what + ": " + (db ? sqlite3_errmsg(db) : "out of memory"));
}

// A prepared statement, finalised on scope exit.
class Stmt {
 public:
  Stmt(sqlite3* db, const char* sql) : m_db(db) {
    m_rc = sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr);
  }
  ~Stmt() { sqlite3_finalize(m_stmt); }
  Stmt(const Stmt&) = delete;
  Stmt& operator=(const Stmt&) = delete;

  bool ok() const { return m_rc == SQLITE_OK; }
  Stmt& Text(int i, const std::string& s) {
    sqlite3_bind_text(m_stmt, i, s.data(), static_cast<int>(s.size()), SQLITE_STATIC);
    return *this;
  }
  Stmt& Blob(int i, const std::string& s) {
    sqlite3_bind_blob(m_stmt, i, s.data(), static_cast<int>(s.size()), SQLITE_STATIC);
    return *this;
  }
  Stmt& Int(int i, int64_t v) {
    sqlite3_bind_int64(m_stmt, i, v);
    return *this;
  }
  // SQLITE_ROW, SQLITE_DONE or an error code.
  int Step() { return sqlite3_step(m_stmt); }
  std::string ColText(int i) const {
    const void* p = sqlite3_column_blob(m_stmt, i);
    int n = sqlite3_column_bytes(m_stmt, i);
    return p ? std::string(static_cast<const char*>(p), n) : std::string();
  }
  int64_t ColInt(int i) const { return sqlite3_column_int64(m_stmt, i); }
  sqlite3* db() const { return m_db; }

 private:
  sqlite3* m_db;
  sqlite3_stmt* m_stmt = nullptr;
  int m_rc;
};

Status StepDone(Stmt& stmt, const char* what) {
  if (!stmt.ok()) return DbError(stmt.db(), what);
  int rc = stmt.Step();
  if (rc != SQLITE_DONE) return DbError(stmt.db(), what);
  return Status::Ok();
}

StoredObject ReadObject(const Stmt& s) {
  StoredObject o;
  o.table = s.ColText(0);
  o.name = s.ColText(1);
  o.className = s.ColText(2);
  o.modifiedTime = s.ColInt(3);
  o.modifier = s.ColText(4);
  o.modifierHost = s.ColText(5);
  o.body = s.ColText(6);
  o.version = static_cast<uint64_t>(s.ColInt(7));
  return o;
}

Status Exec(sqlite3* db, const char* sql) {
  char* error = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
    Status s(VORN_E_FAIL, std::string("database error: ") + (error ? error : "unknown"));
    sqlite3_free(error);
    return s;
  }
  return Status::Ok();
}

Status GetFrom(sqlite3* db, const std::string& table, const std::string& name, StoredObject* out,
               bool* found) {
  Stmt s(db,
         "SELECT tbl, name, class, mtime, modifier, host, body, version FROM objects"
         " WHERE tbl = ?1 AND name = ?2");
  if (!s.ok()) return DbError(db, "cannot read object");
  int rc = s.Text(1, table).Text(2, name).Step();
  *found = rc == SQLITE_ROW;
  if (*found) *out = ReadObject(s);
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) return DbError(db, "cannot read object");
  return Status::Ok();
}

// Raises the database's version counter; *version receives the new value.
// Inside the caller's transaction, so a write rolled back takes its version
// back with it (nobody has seen it), and a committed one is never given again.
Status NextVersion(sqlite3* db, uint64_t* version) {
  Stmt s(db, "UPDATE meta SET value = value + 1 WHERE key = 'last_version' RETURNING value");
  if (!s.ok() || s.Step() != SQLITE_ROW) return DbError(db, "cannot give a version");
  *version = static_cast<uint64_t>(s.ColInt(0));
  if (s.Step() != SQLITE_DONE) return DbError(db, "cannot give a version");
  return Status::Ok();
}

// In a transaction of the caller's.
Status PutTo(sqlite3* db, const StoredObject& o, uint64_t* version) {
  uint64_t next = 0;
  VARNIK_RETURN_IF_ERROR(NextVersion(db, &next));
  Stmt s(db,
         "INSERT OR REPLACE INTO objects(tbl, name, class, mtime, modifier, host, body, version)"
         " VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)");
  s.Text(1, o.table).Text(2, o.name).Text(3, o.className).Int(4, o.modifiedTime);
  s.Text(5, o.modifier).Text(6, o.modifierHost).Blob(7, o.body).Int(8, static_cast<int64_t>(next));
  VARNIK_RETURN_IF_ERROR(StepDone(s, "cannot write object"));
  if (version) *version = next;
  return Status::Ok();
}

Status DeleteFrom(sqlite3* db, const std::string& table, const std::string& name, bool* found) {
  Stmt s(db, "DELETE FROM objects WHERE tbl = ?1 AND name = ?2");
  VARNIK_RETURN_IF_ERROR(StepDone(s.Text(1, table).Text(2, name), "cannot delete object"));
  *found = sqlite3_changes(db) > 0;
  return Status::Ok();
}

}  // namespace

// Holds the writer mutex from Begin to its end. Once the database has rolled
// the transaction back by itself (some I/O errors do), m_failure is set and
// nothing more runs: a write after that would commit on its own.
class SqliteStore::Transaction final : public StoreTransaction {
 public:
  Transaction(sqlite3* db, std::unique_lock<std::mutex> lock) : m_db(db), m_lock(std::move(lock)) {}
  ~Transaction() override {
    if (!sqlite3_get_autocommit(m_db)) Exec(m_db, "ROLLBACK");
  }

  Status Get(const std::string& table, const std::string& name, StoredObject* out,
             bool* found) override {
    VARNIK_RETURN_IF_ERROR(Usable());
    return GetFrom(m_db, table, name, out, found);
  }
  Status Put(const StoredObject& object, uint64_t* version) override {
    VARNIK_RETURN_IF_ERROR(Usable());
    return PutTo(m_db, object, version);
  }
  Status Delete(const std::string& table, const std::string& name, bool* found) override {
    VARNIK_RETURN_IF_ERROR(Usable());
    return DeleteFrom(m_db, table, name, found);
  }
  Status Savepoint(const std::function<Status()>& step) override {
    VARNIK_RETURN_IF_ERROR(Usable());
    VARNIK_RETURN_IF_ERROR(Exec(m_db, "SAVEPOINT step"));
    Status result = step();
    if (!Usable().ok()) return result.ok() ? m_failure : result;
    Status end = Exec(m_db, result.ok() ? "RELEASE step" : "ROLLBACK TO step; RELEASE step");
    if (!end.ok()) m_failure = end;
    return result.ok() ? end : result;
  }
  Status Commit() override {
    VARNIK_RETURN_IF_ERROR(Usable());
    return Exec(m_db, "COMMIT");
  }

 private:
  Status Usable() {
    if (m_failure.ok() && sqlite3_get_autocommit(m_db))
      m_failure = Status(VORN_E_FAIL, "database error: the transaction was rolled back");
    return m_failure;
  }

  sqlite3* const m_db;
  std::unique_lock<std::mutex> m_lock;
  Status m_failure;
};

// A reader connection taken from the pool for one read.
class SqliteStore::Reader {
 public:
  explicit Reader(SqliteStore& store) : m_store(store), m_db(store.TakeReader(&m_status)) {}
  ~Reader() {
    if (m_db) m_store.GiveBackReader(m_db);
  }
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;

  sqlite3* db() const { return m_db; }
  const Status& status() const { return m_status; }

 private:
  SqliteStore& m_store;
  Status m_status;
  sqlite3* m_db;
};

std::string PrefixUpperBound(const std::string& prefix) {
  std::string bound = prefix;
  while (!bound.empty() && static_cast<unsigned char>(bound.back()) == 0xFF) bound.pop_back();
  if (!bound.empty())
    bound.back() = static_cast<char>(static_cast<unsigned char>(bound.back()) + 1);
  return bound;
}

SqliteStore::SqliteStore(std::string path, size_t readers)
    : m_path(std::move(path)), m_maxReaders(readers > 0 ? readers : 1) {}

SqliteStore::~SqliteStore() {
  for (sqlite3* db : m_idleReaders) sqlite3_close_v2(db);
  // The last connection to close checkpoints the log into the main file.
  sqlite3_close_v2(m_writer);
}

Status SqliteStore::OpenConnection(bool create, sqlite3** out) {
  int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | (create ? SQLITE_OPEN_CREATE : 0);
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(m_path.c_str(), &db, flags, nullptr) != SQLITE_OK) {
    Status s = DbError(db, "cannot open database " + m_path);
    sqlite3_close_v2(db);
    return s;
  }
  sqlite3_busy_timeout(db, 10000);
  sqlite3_extended_result_codes(db, 1);
  Status s = Exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;");
  if (!s.ok()) {
    sqlite3_close_v2(db);
    return Status(VORN_E_FAIL, m_path + ": " + s.message());
  }
  *out = db;
  return Status::Ok();
}

Status SqliteStore::Open(const std::string& path, Mode mode, std::unique_ptr<SqliteStore>* out,
                         size_t readers) {
  struct stat st;
  const bool exists = ::stat(path.c_str(), &st) == 0;
  if (mode == Mode::kCreate && exists)
    return Status(VORN_E_OBJECT_EXISTS, path + " already exists");
  if (mode == Mode::kOpenExisting && !exists)
    return Status(VORN_E_NOT_FOUND, path + " does not exist");
  std::unique_ptr<SqliteStore> store(new SqliteStore(path, readers));
  VARNIK_RETURN_IF_ERROR(store->OpenConnection(mode == Mode::kCreate, &store->m_writer));
  if (mode == Mode::kCreate) {
    VARNIK_RETURN_IF_ERROR(Exec(store->m_writer, kCreateSql));
    Stmt s(store->m_writer, "INSERT INTO meta(key, value) VALUES(?1, ?2)");
    VARNIK_RETURN_IF_ERROR(
        StepDone(s.Text(1, kFormatKey).Blob(2, kFormatValue), "cannot create database"));
  } else {
    std::string format;
    {
      Stmt s(store->m_writer, "SELECT value FROM meta WHERE key = ?1");
      if (s.ok() && s.Text(1, kFormatKey).Step() == SQLITE_ROW) format = s.ColText(0);
    }
    if (format == kFormatWithoutVersions) {
      VARNIK_RETURN_IF_ERROR(
          store->InTransaction([&] { return Exec(store->m_writer, kAddVersionsSql); }));
    } else if (format != kFormatValue) {
      return Status(VORN_E_INVALIDARG, path + " is not a Varnik database");
    }
  }
  *out = std::move(store);
  return Status::Ok();
}

Status SqliteStore::InTransaction(const std::function<Status()>& work) {
  VARNIK_RETURN_IF_ERROR(Exec(m_writer, "BEGIN IMMEDIATE"));
  Status s = work();
  if (s.ok()) s = Exec(m_writer, "COMMIT");
  if (!s.ok() && !sqlite3_get_autocommit(m_writer)) Exec(m_writer, "ROLLBACK");
  return s;
}

Status SqliteStore::SaveSchema(const varnik::v1::Schema& schema) {
  std::lock_guard lock(m_writeMutex);
  Stmt s(m_writer, "INSERT OR REPLACE INTO meta(key, value) VALUES('schema', ?1)");
  return StepDone(s.Blob(1, schema.SerializeAsString()), "cannot store the schema");
}

Status SqliteStore::LoadSchema(varnik::v1::Schema* schema) {
  std::lock_guard lock(m_writeMutex);
  Stmt s(m_writer, "SELECT value FROM meta WHERE key = 'schema'");
  if (!s.ok()) return DbError(m_writer, "cannot read the schema");
  if (s.Step() != SQLITE_ROW) return Status(VORN_E_FAIL, m_path + " holds no schema");
  if (!schema->ParseFromString(s.ColText(0)))
    return Status(VORN_E_FAIL, m_path + ": the stored schema cannot be decoded");
  return Status::Ok();
}

sqlite3* SqliteStore::TakeReader(Status* status) {
  std::unique_lock lock(m_poolMutex);
  if (!m_readerFree.wait_for(lock, kReaderWait, [this] {
        return !m_idleReaders.empty() || m_openReaders < m_maxReaders;
      })) {
    *status = Status(VORN_E_TIMEOUT, "The server is too busy to read the database: try again.");
    return nullptr;
  }
  if (!m_idleReaders.empty()) {
    sqlite3* db = m_idleReaders.back();
    m_idleReaders.pop_back();
    return db;
  }
  ++m_openReaders;
  lock.unlock();
  sqlite3* db = nullptr;
  *status = OpenConnection(false, &db);
  if (!db) {
    lock.lock();
    --m_openReaders;
    m_readerFree.notify_one();
  }
  return db;
}

void SqliteStore::GiveBackReader(sqlite3* db) {
  {
    std::lock_guard lock(m_poolMutex);
    m_idleReaders.push_back(db);
  }
  m_readerFree.notify_one();
}

Status SqliteStore::Get(const std::string& table, const std::string& name, StoredObject* out,
                        bool* found) {
  Reader reader(*this);
  if (!reader.db()) return reader.status();
  return GetFrom(reader.db(), table, name, out, found);
}

Status SqliteStore::Put(const StoredObject& object) {
  std::lock_guard lock(m_writeMutex);
  return InTransaction([&] { return PutTo(m_writer, object, nullptr); });
}

Status SqliteStore::PutAll(const std::vector<StoredObject>& objects) {
  std::lock_guard lock(m_writeMutex);
  return InTransaction([&] {
    for (const auto& o : objects) VARNIK_RETURN_IF_ERROR(PutTo(m_writer, o, nullptr));
    return Status::Ok();
  });
}

Status SqliteStore::Delete(const std::string& table, const std::string& name, bool* found) {
  std::lock_guard lock(m_writeMutex);
  return DeleteFrom(m_writer, table, name, found);
}

Status SqliteStore::Begin(std::unique_ptr<StoreTransaction>* out) {
  std::unique_lock lock(m_writeMutex);
  VARNIK_RETURN_IF_ERROR(Exec(m_writer, "BEGIN IMMEDIATE"));
  *out = std::make_unique<Transaction>(m_writer, std::move(lock));
  return Status::Ok();
}

Status SqliteStore::IntegrityCheck(std::vector<std::string>* problems) {
  problems->clear();
  Reader reader(*this);
  if (!reader.db()) return reader.status();
  Stmt s(reader.db(), "PRAGMA integrity_check");
  if (!s.ok()) return DbError(reader.db(), "cannot check " + m_path);
  int rc;
  while ((rc = s.Step()) == SQLITE_ROW) {
    std::string line = s.ColText(0);
    if (line != "ok") problems->push_back(std::move(line));
  }
  return rc == SQLITE_DONE ? Status::Ok() : DbError(reader.db(), "cannot check " + m_path);
}

Status SqliteStore::ScanPage(const std::string& table, const std::string& namePrefix,
                             const std::string* after, size_t maxCount, size_t maxBytes,
                             bool withBodies, std::vector<StoredObject>* out, bool* more) {
  out->clear();
  *more = false;
  Reader reader(*this);
  if (!reader.db()) return reader.status();
  const std::string upper = PrefixUpperBound(namePrefix);
  const bool fromAfter = after && *after >= namePrefix;
  // The bounds are parameters, so the name range uses the primary key. The
  // statement ends (and with it the read transaction) before returning.
  // Without bodies the column is not even read: a header listing then
  // touches only the start of each row.
  std::string sql = withBodies ? "SELECT tbl, name, class, mtime, modifier, host, body, version"
                               : "SELECT tbl, name, class, mtime, modifier, host, '', version";
  sql += " FROM objects WHERE tbl = ?1";
  sql += fromAfter ? " AND name > ?2" : " AND name >= ?2";
  if (!upper.empty()) sql += " AND name < ?3";
  sql += " ORDER BY name";
  Stmt s(reader.db(), sql.c_str());
  if (!s.ok()) return DbError(reader.db(), "cannot list objects");
  s.Text(1, table).Text(2, fromAfter ? *after : namePrefix);
  if (!upper.empty()) s.Text(3, upper);
  size_t bytes = 0;
  int rc;
  while ((rc = s.Step()) == SQLITE_ROW) {
    if (!out->empty() && (out->size() >= maxCount || bytes >= maxBytes)) {
      *more = true;  // a row beyond the page
      break;
    }
    out->push_back(ReadObject(s));
    bytes += out->back().name.size() + out->back().body.size();
  }
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) return DbError(reader.db(), "cannot list objects");
  return Status::Ok();
}

Status SqliteStore::GetAccount(const std::string& name, Account* out, bool* found) {
  std::lock_guard lock(m_writeMutex);
  Stmt s(m_writer, "SELECT name, hash, read_only FROM accounts WHERE name = ?1");
  if (!s.ok()) return DbError(m_writer, "cannot read account");
  int rc = s.Text(1, name).Step();
  *found = rc == SQLITE_ROW;
  if (*found) *out = Account{s.ColText(0), s.ColText(1), s.ColInt(2) != 0};
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) return DbError(m_writer, "cannot read account");
  return Status::Ok();
}

Status SqliteStore::PutAccount(const Account& a) {
  std::lock_guard lock(m_writeMutex);
  Stmt s(m_writer, "INSERT OR REPLACE INTO accounts(name, hash, read_only) VALUES(?1, ?2, ?3)");
  return StepDone(s.Text(1, a.name).Text(2, a.passwordHash).Int(3, a.readOnly ? 1 : 0),
                  "cannot write account");
}

Status SqliteStore::DeleteAccount(const std::string& name, bool* found) {
  std::lock_guard lock(m_writeMutex);
  Stmt s(m_writer, "DELETE FROM accounts WHERE name = ?1");
  VARNIK_RETURN_IF_ERROR(StepDone(s.Text(1, name), "cannot delete account"));
  *found = sqlite3_changes(m_writer) > 0;
  return Status::Ok();
}

Status SqliteStore::ListAccounts(std::vector<Account>* out) {
  std::lock_guard lock(m_writeMutex);
  Stmt s(m_writer, "SELECT name, hash, read_only FROM accounts ORDER BY name");
  if (!s.ok()) return DbError(m_writer, "cannot list accounts");
  out->clear();
  int rc;
  while ((rc = s.Step()) == SQLITE_ROW)
    out->push_back(Account{s.ColText(0), s.ColText(1), s.ColInt(2) != 0});
  if (rc != SQLITE_DONE) return DbError(m_writer, "cannot list accounts");
  return Status::Ok();
}

}  // namespace varnik::server
