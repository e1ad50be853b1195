#include "core/SqliteStore.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <utility>

#include "core/LogSync.h"
#include "core/SqliteConnection.h"
#include "core/VersionBlocks.h"

namespace varnik::server {

namespace {

constexpr const char* kFormatKey = "format";
// varnik-2: objects carry a version; meta 'last_version' is at least the
// highest given (the end of the block reserved, VersionBlocks.h).
constexpr const char* kFormatValue = "varnik-2";
constexpr const char* kFormatWithoutVersions = "varnik-1";
// A read holds a reader for milliseconds; waiting this long means the
// server is overwhelmed.
constexpr auto kReaderWait = std::chrono::seconds(10);
// The memory map sized for the file gets at least this much.
constexpr int64_t kLeastMapBytes = int64_t(256) << 20;
// The columns of an object, in the order ReadObject reads them.
#define OBJECT_COLUMNS "tbl, name, class, mtime, modifier, host, body, version"
#define HEADER_COLUMNS "tbl, name, class, mtime, modifier, host, '', version"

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

// Everything of an object but its body, in key order: a header listing
// reads this index alone, a tenth of the rows' bytes. Made on the first open
// of a file that lacks it (a few seconds for a million objects); servers
// without it keep it up to date all the same.
const char* kHeaderIndexSql =
    "CREATE INDEX IF NOT EXISTS objects_headers"
    " ON objects(tbl, name, class, mtime, modifier, host, version);";

Status DbError(sqlite3* db, const std::string& what) {
  return Status(VORN_E_FAIL, what + ": " + (db ? sqlite3_errmsg(db) : "out of memory"));
}

Status StepDone(Stmt& stmt, const char* what) {
  if (!stmt.ok()) return DbError(stmt.db(), what);
  int rc = stmt.Step();
  if (rc != SQLITE_DONE) return DbError(stmt.db(), what);
  return Status::Ok();
}

StoredObject ReadObject(const Stmt& s) {
  StoredObject o;
  o.table = s.ColView(0);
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

// One statement of transaction control (BEGIN, COMMIT, a savepoint's end),
// kept prepared on the connection: a write pays no parse for them.
Status Control(SqliteConnection& c, const char* sql) {
  Stmt s(c, sql);
  if (!s.ok() || s.Step() != SQLITE_DONE)
    return Status(VORN_E_FAIL, std::string("database error: ") + sqlite3_errmsg(c.db()));
  return Status::Ok();
}

Status GetFrom(SqliteConnection& c, const std::string& table, const std::string& name,
               StoredObject* out, bool* found) {
  sqlite3* db = c.db();
  Stmt s(c, "SELECT " OBJECT_COLUMNS " FROM objects WHERE tbl = ?1 AND name = ?2");
  if (!s.ok()) return DbError(db, "cannot read object");
  int rc = s.Text(1, table).Text(2, name).Step();
  *found = rc == SQLITE_ROW;
  if (*found) *out = ReadObject(s);
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) return DbError(db, "cannot read object");
  return Status::Ok();
}

// Reads no body: the header index answers (Open makes it), whose entries are
// a tenth of the rows', so the seek passes fewer and hotter pages (about
// 0.9 us against 1.3 us by the key on a file of a million objects).
Status ExistsIn(SqliteConnection& c, const std::string& table, const std::string& name,
                bool* found) {
  Stmt s(c, "SELECT 1 FROM objects INDEXED BY objects_headers WHERE tbl = ?1 AND name = ?2");
  if (!s.ok()) return DbError(c.db(), "cannot read object");
  int rc = s.Text(1, table).Text(2, name).Step();
  *found = rc == SQLITE_ROW;
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) return DbError(c.db(), "cannot read object");
  return Status::Ok();
}

// In a transaction of the caller's, whose versions come from versions.
Status PutTo(SqliteConnection& c, VersionReservation& versions, const StoredObject& o,
             uint64_t* version) {
  uint64_t next = 0;
  VARNIK_RETURN_IF_ERROR(versions.Next(c, &next));
  // An existing row is updated, not deleted and inserted again: a row whose
  // body spills to overflow pages then keeps them (rewritten in place when
  // its size stays), instead of giving them to the free list and taking
  // them back, which writes the free list's page and the file's first page
  // to the log on every commit.
  Stmt s(c,
         "INSERT INTO objects(tbl, name, class, mtime, modifier, host, body, version)"
         " VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8) ON CONFLICT(tbl, name) DO UPDATE SET"
         " class = excluded.class, mtime = excluded.mtime, modifier = excluded.modifier,"
         " host = excluded.host, body = excluded.body, version = excluded.version");
  s.Text(1, o.table).Text(2, o.name).Text(3, o.className).Int(4, o.modifiedTime);
  s.Text(5, o.modifier).Text(6, o.modifierHost).Blob(7, o.body).Int(8, static_cast<int64_t>(next));
  VARNIK_RETURN_IF_ERROR(StepDone(s, "cannot write object"));
  if (version) *version = next;
  return Status::Ok();
}

Status DeleteFrom(SqliteConnection& c, const std::string& table, const std::string& name,
                  bool* found) {
  Stmt s(c, "DELETE FROM objects WHERE tbl = ?1 AND name = ?2");
  VARNIK_RETURN_IF_ERROR(StepDone(s.Text(1, table).Text(2, name), "cannot delete object"));
  *found = sqlite3_changes(c.db()) > 0;
  return Status::Ok();
}

}  // namespace

// Holds the writer mutex from Begin to its end. Once the database has rolled
// the transaction back by itself (some I/O errors do), m_failure is set and
// nothing more runs: a write after that would commit on its own.
class SqliteStore::Transaction final : public StoreTransaction {
 public:
  Transaction(SqliteConnection& c, LogSync& log, VersionCounter& versions,
              std::unique_lock<std::mutex> lock)
      : m_connection(c), m_db(c.db()), m_log(log), m_versions(versions), m_lock(std::move(lock)) {}
  ~Transaction() override {
    if (!sqlite3_get_autocommit(m_db)) Control(m_connection, "ROLLBACK");
  }

  Status Get(const std::string& table, const std::string& name, StoredObject* out,
             bool* found) override {
    VARNIK_RETURN_IF_ERROR(Usable());
    return GetFrom(m_connection, table, name, out, found);
  }
  Status Exists(const std::string& table, const std::string& name, bool* found) override {
    VARNIK_RETURN_IF_ERROR(Usable());
    return ExistsIn(m_connection, table, name, found);
  }
  Status Put(const StoredObject& object, uint64_t* version) override {
    VARNIK_RETURN_IF_ERROR(Usable());
    return PutTo(m_connection, m_versions, object, version);
  }
  Status Delete(const std::string& table, const std::string& name, bool* found) override {
    VARNIK_RETURN_IF_ERROR(Usable());
    return DeleteFrom(m_connection, table, name, found);
  }
  Status Savepoint(const std::function<Status()>& step) override {
    VARNIK_RETURN_IF_ERROR(Usable());
    VARNIK_RETURN_IF_ERROR(Control(m_connection, "SAVEPOINT step"));
    const uint64_t reserved = m_versions.Mark();
    Status result = step();
    if (!Usable().ok()) return result.ok() ? m_failure : result;
    Status end = result.ok() ? Status::Ok() : Control(m_connection, "ROLLBACK TO step");
    if (!result.ok() && end.ok()) m_versions.RolledBackTo(reserved);
    if (end.ok()) end = Control(m_connection, "RELEASE step");
    if (!end.ok()) m_failure = end;
    return result.ok() ? end : result;
  }
  Status Commit() override {
    VARNIK_RETURN_IF_ERROR(CommitUnsynced());
    return m_log.Sync();
  }
  Status CommitUnsynced() override {
    VARNIK_RETURN_IF_ERROR(Usable());
    VARNIK_RETURN_IF_ERROR(Control(m_connection, "COMMIT"));
    m_versions.Committed();
    return Status::Ok();
  }

 private:
  Status Usable() {
    if (m_failure.ok() && sqlite3_get_autocommit(m_db))
      m_failure = Status(VORN_E_FAIL, "database error: the transaction was rolled back");
    return m_failure;
  }

  SqliteConnection& m_connection;
  sqlite3* const m_db;
  LogSync& m_log;
  VersionReservation m_versions;
  std::unique_lock<std::mutex> m_lock;
  Status m_failure;
};

// A reader connection taken from the pool for one read.
class SqliteStore::Reader {
 public:
  explicit Reader(SqliteStore& store) : m_store(store), m_reader(store.TakeReader(&m_status)) {}
  ~Reader() {
    if (m_reader) m_store.GiveBackReader(std::move(m_reader));
  }
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;

  // Null when none could be had (see status).
  SqliteConnection* connection() const { return m_reader.get(); }
  const Status& status() const { return m_status; }

 private:
  SqliteStore& m_store;
  Status m_status;
  std::unique_ptr<SqliteConnection> m_reader;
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
  if (m_writer) EndPrepared();
  m_idleReaders.clear();
  // The last connection to close checkpoints the log into the main file.
  m_writer.reset();
}

Status SqliteStore::OpenConnection(bool create, bool writer,
                                   std::unique_ptr<SqliteConnection>* out) {
  return SqliteConnection::Open(m_path, create,
                                {m_settings.cacheBytes, m_settings.mapBytes, !writer}, out);
}

Status SqliteStore::Open(const std::string& path, Mode mode, std::unique_ptr<SqliteStore>* out,
                         const SqliteSettings& settings) {
  struct stat st;
  const bool exists = ::stat(path.c_str(), &st) == 0;
  if (mode == Mode::kCreate && exists)
    return Status(VORN_E_OBJECT_EXISTS, path + " already exists");
  if (mode == Mode::kOpenExisting && !exists)
    return Status(VORN_E_NOT_FOUND, path + " does not exist");
  std::unique_ptr<SqliteStore> store(new SqliteStore(path, settings.readers));
  store->m_settings = settings;
  if (settings.mapBytes == SqliteSettings::kMapForFile)
    store->m_settings.mapBytes = std::max<int64_t>(2 * (exists ? st.st_size : 0), kLeastMapBytes);
  VARNIK_RETURN_IF_ERROR(store->OpenConnection(mode == Mode::kCreate, true, &store->m_writer));
  SqliteConnection& writer = *store->m_writer;
  store->m_log = std::make_unique<LogSync>(writer.LogPath());
  if (mode == Mode::kCreate) {
    VARNIK_RETURN_IF_ERROR(Exec(writer.db(), kCreateSql));
    Stmt s(writer, "INSERT INTO meta(key, value) VALUES(?1, ?2)");
    VARNIK_RETURN_IF_ERROR(
        StepDone(s.Text(1, kFormatKey).Blob(2, kFormatValue), "cannot create database"));
  } else {
    std::string format;
    {
      Stmt s(writer, "SELECT value FROM meta WHERE key = ?1");
      if (s.ok() && s.Text(1, kFormatKey).Step() == SQLITE_ROW) format = s.ColText(0);
    }
    if (format == kFormatWithoutVersions) {
      VARNIK_RETURN_IF_ERROR(store->InTransaction(
          [&](VersionReservation&) { return Exec(writer.db(), kAddVersionsSql); }));
    } else if (format != kFormatValue) {
      return Status(VORN_E_INVALIDARG, path + " is not a Varnik database");
    }
  }
  VARNIK_RETURN_IF_ERROR(Exec(writer.db(), kHeaderIndexSql));
  VARNIK_RETURN_IF_ERROR(store->m_versions.Load(writer));
  VARNIK_RETURN_IF_ERROR(store->m_log->Sync());
  *out = std::move(store);
  return Status::Ok();
}

Status SqliteStore::InTransaction(const std::function<Status(VersionReservation&)>& work) {
  sqlite3* db = m_writer->db();
  VARNIK_RETURN_IF_ERROR(Writable());
  VARNIK_RETURN_IF_ERROR(Control(*m_writer, "BEGIN IMMEDIATE"));
  VersionReservation versions(m_versions);
  Status s = work(versions);
  if (s.ok()) s = Control(*m_writer, "COMMIT");
  if (s.ok()) versions.Committed();
  if (!s.ok() && !sqlite3_get_autocommit(db)) Control(*m_writer, "ROLLBACK");
  return Durable(s);
}

Status SqliteStore::Durable(Status written) {
  if (!written.ok()) return written;
  return m_log->Sync();
}

Status SqliteStore::Writable() const { return m_log->Failure(); }

Status SqliteStore::SyncLog() { return m_log->Sync(); }

Status SqliteStore::SaveSchema(const varnik::v1::Schema& schema) {
  const auto lock = TakeWriter();
  VARNIK_RETURN_IF_ERROR(Writable());
  Stmt s(*m_writer, "INSERT OR REPLACE INTO meta(key, value) VALUES('schema', ?1)");
  return Durable(StepDone(s.Blob(1, schema.SerializeAsString()), "cannot store the schema"));
}

Status SqliteStore::LoadSchema(varnik::v1::Schema* schema) {
  const auto lock = TakeWriter();
  Stmt s(*m_writer, "SELECT value FROM meta WHERE key = 'schema'");
  if (!s.ok()) return DbError(m_writer->db(), "cannot read the schema");
  if (s.Step() != SQLITE_ROW) return Status(VORN_E_FAIL, m_path + " holds no schema");
  if (!schema->ParseFromString(s.ColText(0)))
    return Status(VORN_E_FAIL, m_path + ": the stored schema cannot be decoded");
  return Status::Ok();
}

std::unique_ptr<SqliteConnection> SqliteStore::TakeReader(Status* status) {
  std::unique_lock lock(m_poolMutex);
  if (!m_readerFree.wait_for(lock, kReaderWait, [this] {
        return !m_idleReaders.empty() || m_openReaders < m_maxReaders;
      })) {
    *status = Status(VORN_E_TIMEOUT, "The server is too busy to read the database: try again.");
    return nullptr;
  }
  if (!m_idleReaders.empty()) {
    std::unique_ptr<SqliteConnection> reader = std::move(m_idleReaders.back());
    m_idleReaders.pop_back();
    return reader;
  }
  ++m_openReaders;
  lock.unlock();
  std::unique_ptr<SqliteConnection> reader;
  *status = OpenConnection(false, false, &reader);
  if (!reader) {
    lock.lock();
    --m_openReaders;
    m_readerFree.notify_one();
  }
  return reader;
}

void SqliteStore::GiveBackReader(std::unique_ptr<SqliteConnection> reader) {
  {
    std::lock_guard lock(m_poolMutex);
    m_idleReaders.push_back(std::move(reader));
  }
  m_readerFree.notify_one();
}

Status SqliteStore::Get(const std::string& table, const std::string& name, StoredObject* out,
                        bool* found) {
  Reader reader(*this);
  if (!reader.connection()) return reader.status();
  return GetFrom(*reader.connection(), table, name, out, found);
}

Status SqliteStore::Put(const StoredObject& object) {
  const auto lock = TakeWriter();
  return InTransaction(
      [&](VersionReservation& versions) { return PutTo(*m_writer, versions, object, nullptr); });
}

Status SqliteStore::PutAll(const std::vector<StoredObject>& objects) {
  const auto lock = TakeWriter();
  return InTransaction([&](VersionReservation& versions) {
    for (const auto& o : objects) VARNIK_RETURN_IF_ERROR(PutTo(*m_writer, versions, o, nullptr));
    return Status::Ok();
  });
}

Status SqliteStore::Delete(const std::string& table, const std::string& name, bool* found) {
  const auto lock = TakeWriter();
  VARNIK_RETURN_IF_ERROR(Writable());
  return Durable(DeleteFrom(*m_writer, table, name, found));
}

Status SqliteStore::Begin(std::unique_ptr<StoreTransaction>* out) {
  std::unique_lock lock(m_writeMutex);
  Status writable = Writable();
  if (!writable.ok()) {
    EndPrepared();
    return writable;
  }
  // The transaction started ahead is still open unless SQLite ended it.
  const bool started = std::exchange(m_prepared, false) && !sqlite3_get_autocommit(m_writer->db());
  if (!started) VARNIK_RETURN_IF_ERROR(Control(*m_writer, "BEGIN IMMEDIATE"));
  *out = std::make_unique<Transaction>(*m_writer, *m_log, m_versions, std::move(lock));
  return Status::Ok();
}

void SqliteStore::PrepareWrite() {
  std::unique_lock lock(m_writeMutex, std::try_to_lock);
  if (!lock.owns_lock() || m_prepared || !Writable().ok()) return;  // in use: its Begin is coming
  // Ahead of a write, a lock that another process holds is not waited for.
  sqlite3* db = m_writer->db();
  sqlite3_busy_timeout(db, 0);
  m_prepared = Control(*m_writer, "BEGIN IMMEDIATE").ok();
  sqlite3_busy_timeout(db, kBusyWaitMs);
}

void SqliteStore::ReleasePrepared() {
  std::lock_guard lock(m_writeMutex);
  EndPrepared();
}

std::unique_lock<std::mutex> SqliteStore::TakeWriter() {
  std::unique_lock lock(m_writeMutex);
  EndPrepared();
  return lock;
}

void SqliteStore::EndPrepared() {
  if (!std::exchange(m_prepared, false)) return;
  if (!sqlite3_get_autocommit(m_writer->db())) Control(*m_writer, "ROLLBACK");
}

Status SqliteStore::IntegrityCheck(std::vector<std::string>* problems) {
  problems->clear();
  Reader reader(*this);
  if (!reader.connection()) return reader.status();
  Stmt s(*reader.connection(), "PRAGMA integrity_check");
  if (!s.ok()) return DbError(s.db(), "cannot check " + m_path);
  int rc;
  while ((rc = s.Step()) == SQLITE_ROW) {
    std::string line = s.ColText(0);
    if (line != "ok") problems->push_back(std::move(line));
  }
  return rc == SQLITE_DONE ? Status::Ok() : DbError(s.db(), "cannot check " + m_path);
}

Status SqliteStore::ScanPage(const PageRequest& request, Page* out) {
  out->objects.clear();
  out->more = false;
  Reader reader(*this);
  if (!reader.connection()) return reader.status();
  // The name range [lower, upper) (upper empty: none), narrowed by after on
  // the side the page goes on from.
  const std::string prefix(request.namePrefix);
  std::string lower = std::max(prefix, std::string(request.lowest));
  std::string upper = PrefixUpperBound(prefix);
  if (!request.below.empty() && (upper.empty() || request.below < upper))
    upper = std::string(request.below);
  bool lowerOpen = false;
  if (request.after && !request.descending && *request.after >= lower) {
    lower = *request.after;
    lowerOpen = true;
  } else if (request.after && request.descending && (upper.empty() || *request.after < upper)) {
    upper = *request.after;
  }
  // The bounds are parameters, so the name range uses the primary key; one
  // text for each combination, so each is prepared once. Without bodies the
  // column is not even read (unless the filter needs it): a header listing
  // then reads the header index alone (objects_headers), not the rows. The
  // statement ends (and with it the read transaction) before returning.
  const bool readBodies = request.bodies || (request.filter && request.filterReadsBodies);
  std::string sql = "SELECT ";
  sql += readBodies ? OBJECT_COLUMNS : HEADER_COLUMNS;
  sql += " FROM objects WHERE tbl = ?1";
  sql += lowerOpen ? " AND name > ?2" : " AND name >= ?2";
  if (!upper.empty()) sql += " AND name < ?3";
  sql += request.descending ? " ORDER BY name DESC" : " ORDER BY name";
  Stmt s(*reader.connection(), sql);
  if (!s.ok()) return DbError(s.db(), "cannot list objects");
  s.Text(1, request.table).Text(2, lower);
  if (!upper.empty()) s.Text(3, upper);
  std::vector<StoredObject>& objects = out->objects;
  size_t bytes = 0, rows = 0;
  int rc;
  while ((rc = s.Step()) == SQLITE_ROW) {
    if (rows > 0 &&
        (rows >= request.maxRows ||
         (!objects.empty() && (objects.size() >= request.maxCount || bytes >= request.maxBytes)))) {
      out->more = true;  // a row beyond the page
      break;
    }
    ++rows;
    // Looked at in place: a refused row is never copied.
    if (request.filter && !(*request.filter)(s.ColView(1), s.ColView(2), s.ColView(6))) {
      out->lastRead = s.ColView(1);
      continue;
    }
    objects.push_back(ReadObject(s));
    if (!request.bodies) std::string().swap(objects.back().body);  // read for the filter only
    out->lastRead = objects.back().name;
    bytes += objects.back().name.size() + objects.back().body.size();
  }
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) return DbError(s.db(), "cannot list objects");
  return Status::Ok();
}

Status SqliteStore::GetAccount(const std::string& name, Account* out, bool* found) {
  const auto lock = TakeWriter();
  Stmt s(*m_writer, "SELECT name, hash, read_only FROM accounts WHERE name = ?1");
  if (!s.ok()) return DbError(m_writer->db(), "cannot read account");
  int rc = s.Text(1, name).Step();
  *found = rc == SQLITE_ROW;
  if (*found) *out = Account{s.ColText(0), s.ColText(1), s.ColInt(2) != 0};
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) return DbError(m_writer->db(), "cannot read account");
  return Status::Ok();
}

Status SqliteStore::PutAccount(const Account& a) {
  const auto lock = TakeWriter();
  VARNIK_RETURN_IF_ERROR(Writable());
  Stmt s(*m_writer, "INSERT OR REPLACE INTO accounts(name, hash, read_only) VALUES(?1, ?2, ?3)");
  return Durable(StepDone(s.Text(1, a.name).Text(2, a.passwordHash).Int(3, a.readOnly ? 1 : 0),
                          "cannot write account"));
}

Status SqliteStore::DeleteAccount(const std::string& name, bool* found) {
  const auto lock = TakeWriter();
  VARNIK_RETURN_IF_ERROR(Writable());
  Stmt s(*m_writer, "DELETE FROM accounts WHERE name = ?1");
  VARNIK_RETURN_IF_ERROR(StepDone(s.Text(1, name), "cannot delete account"));
  *found = sqlite3_changes(m_writer->db()) > 0;
  return Durable(Status::Ok());
}

Status SqliteStore::ListAccounts(std::vector<Account>* out) {
  const auto lock = TakeWriter();
  Stmt s(*m_writer, "SELECT name, hash, read_only FROM accounts ORDER BY name");
  if (!s.ok()) return DbError(m_writer->db(), "cannot list accounts");
  out->clear();
  int rc;
  while ((rc = s.Step()) == SQLITE_ROW)
    out->push_back(Account{s.ColText(0), s.ColText(1), s.ColInt(2) != 0});
  if (rc != SQLITE_DONE) return DbError(m_writer->db(), "cannot list accounts");
  return Status::Ok();
}

}  // namespace varnik::server
