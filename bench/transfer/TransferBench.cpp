// varnik_transfer_bench: export and import against raw SQLite in the same
// run, and a backup while sessions write (bench/README.md).
#include <grpcpp/client_context.h>
#include <grpcpp/create_channel.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "../client/ServerProcess.h"
#include "core/Backup.h"
#include "core/DatabaseFile.h"
#include "core/ObjectTransfer.h"
#include "core/SqliteStore.h"
#include "generator/Generator.h"
#include "varnik.grpc.pb.h"
#include "wire/WireConstants.h"

namespace varnik::bench {
namespace {

using Clock = std::chrono::steady_clock;
using server::Status;

struct Options {
  // Also part of the source database's file name, so each size gets a file of its own and a run
  // with another count never picks up the wrong one.
  uint64_t objects = 100000;  // exported and imported
  uint64_t backupObjects = 1000000;
  int writers = 8;
  int runs = 3;
  std::string dir;  // where the databases are kept (and reused); empty: a temporary folder
  std::string schemaDir = VARNIK_BENCH_SCHEMA_DIR;
};

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

bool Exists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

// A database of n generated objects over every table, references checked.
bool MakeDatabase(const std::string& path, const Options& o, uint64_t n) {
  // A file already at path is taken as it is, without a look at its content. This is what makes a
  // second run in the same --dir start quickly.
  if (Exists(path)) return true;
  std::string error;
  std::shared_ptr<generator::Generator> gen = generator::Generator::Load(o.schemaDir, {}, &error);
  if (!gen) return std::fprintf(stderr, "%s\n", error.c_str()), false;
  server::CreateOptions options;
  options.schemaDir = o.schemaDir;
  // With n of 0 no extra step is set, and the database holds only what CreateDatabase itself puts
  // there. MeasureTransfer gets its empty target this way.
  if (n > 0) {
    // The generator is captured as a shared pointer by value, so it lives as long as the options
    // hold this function.
    options.extra = [gen, n](const std::function<Status(const nlohmann::json&)>& add) {
      // The generator's callback can only answer go on or stop, so the status of a refused add is
      // kept here. It is looked at before the generator's own outcome, so that the reason for the
      // refusal is what gets reported.
      Status failed;
      auto outcome = gen->GenerateDatabase(n, [&](nlohmann::json&& object) {
        failed = add(object);
        return failed.ok();
      });
      if (!failed.ok()) return failed;
      return outcome.ok() ? Status::Ok() : Status(VORN_E_FAIL, outcome.error);
    };
  }
  std::fprintf(stderr, "making %s (%llu objects)...\n", path.c_str(),
               static_cast<unsigned long long>(n));
  server::CreateSummary summary;
  Status s = server::CreateDatabase(path, options, &summary);
  if (!s.ok()) std::fprintf(stderr, "%s\n", s.message().c_str());
  return s.ok();
}

void RemoveDb(const std::string& path) {
  // The side files go with the database: a -wal left behind would lie beside the next file made
  // under the same name. A name that doesn't exist is simply passed over.
  for (const char* suffix : {"", "-wal", "-shm", ".lock"}) ::unlink((path + suffix).c_str());
}

struct Row {
  // RawRead fills this by position, the strings first and then the two numbers, so a change of the
  // order here must be made there too.
  std::string table, name, className, modifier, host, body;
  int64_t mtime = 0, version = 0;
};

// The raw read: every row of the objects table, every column copied out, in
// the order an export writes them.
std::vector<Row> RawRead(const std::string& path) {
  std::vector<Row> rows;
  sqlite3* db = nullptr;
  sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db,
                     "SELECT tbl, name, class, mtime, modifier, host, body, version FROM objects "
                     "ORDER BY tbl, name",
                     -1, &st, nullptr);
  // The length comes from SQLite, not from a terminating zero, so a body with zero bytes in it is
  // copied whole. SQLite returns a null pointer for NULL and for an empty blob; both become an
  // empty string.
  auto text = [st](int i) {
    const void* p = sqlite3_column_blob(st, i);
    return p ? std::string(static_cast<const char*>(p), sqlite3_column_bytes(st, i))
             : std::string();
  };
  while (sqlite3_step(st) == SQLITE_ROW) {
    // Columns 3 and 7, mtime and version, come last because Row declares its numbers after its
    // strings.
    rows.push_back({text(0), text(1), text(2), text(4), text(5), text(6),
                    sqlite3_column_int64(st, 3), sqlite3_column_int64(st, 7)});
  }
  sqlite3_finalize(st);
  sqlite3_close(db);
  return rows;
}

// The raw durable insert: the same rows into an empty store's file in one
// transaction, with the server's settings (WAL, synchronous=FULL).
double RawInsert(const std::string& emptyDb, const std::vector<Row>& rows) {
  sqlite3* db = nullptr;
  sqlite3_open_v2(emptyDb.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
  sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;", nullptr, nullptr, nullptr);
  const auto start = Clock::now();
  sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db,
                     "INSERT INTO objects(tbl, name, class, mtime, modifier, host, body, version) "
                     "VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)",
                     -1, &st, nullptr);
  for (const Row& r : rows) {
    // SQLITE_STATIC makes SQLite use the row's own memory without a copy. That holds because rows
    // stays unchanged until the statement has been stepped, and the next pass binds every
    // parameter anew.
    sqlite3_bind_text(st, 1, r.table.data(), int(r.table.size()), SQLITE_STATIC);
    sqlite3_bind_text(st, 2, r.name.data(), int(r.name.size()), SQLITE_STATIC);
    sqlite3_bind_text(st, 3, r.className.data(), int(r.className.size()), SQLITE_STATIC);
    sqlite3_bind_int64(st, 4, r.mtime);
    sqlite3_bind_text(st, 5, r.modifier.data(), int(r.modifier.size()), SQLITE_STATIC);
    sqlite3_bind_text(st, 6, r.host.data(), int(r.host.size()), SQLITE_STATIC);
    sqlite3_bind_blob(st, 7, r.body.data(), int(r.body.size()), SQLITE_STATIC);
    sqlite3_bind_int64(st, 8, r.version);
    if (sqlite3_step(st) != SQLITE_DONE)
      std::fprintf(stderr, "raw insert: %s\n", sqlite3_errmsg(db));
    sqlite3_reset(st);
  }
  sqlite3_finalize(st);
  // The commit belongs inside the measured time: with synchronous=FULL this is where the log is
  // synced to disk, which is what makes the insert durable.
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  const double seconds = Seconds(Clock::now() - start);
  sqlite3_close(db);
  return seconds;
}

struct Opened {
  std::unique_ptr<server::SqliteStore> store;
  std::unique_ptr<server::SchemaIndex> schema;
};

// The schema index is built from the schema stored in the database itself, not from the schema
// folder. Callers start their clock after this, so opening and loading are not measured.
Opened Open(const std::string& path) {
  Opened o;
  server::SqliteStore::Open(path, server::SqliteStore::Mode::kOpenExisting, &o.store);
  varnik::v1::Schema schema;
  o.store->LoadSchema(&schema);
  o.schema = std::make_unique<server::SchemaIndex>(schema);
  return o;
}

// The fastest run, as the one least disturbed by other load. v must not be empty; --runs is held
// to at least 1 and a failed run returns before the figures are printed.
double Best(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

bool MeasureTransfer(const Options& o, const std::string& dir) {
  const std::string source = dir + "/transfer-" + std::to_string(o.objects) + ".sqlite";
  const std::string empty = dir + "/transfer-empty.sqlite";
  if (!MakeDatabase(source, o, o.objects) || !MakeDatabase(empty, o, 0)) return false;
  const std::string file = dir + "/transfer.jsonl";
  const std::string target = dir + "/transfer-target.sqlite";
  std::vector<double> raw, storeRead, exported, rawInsert, imported;
  size_t rows = 0, fileBytes = 0;
  // Interleaved, so that the machine's load falls on both sides alike.
  for (int run = 0; run < o.runs; ++run) {
    auto start = Clock::now();
    // The rows are kept beyond the read because the raw insert further down writes the same ones.
    std::vector<Row> all = RawRead(source);
    raw.push_back(Seconds(Clock::now() - start));
    rows = all.size();

    {
      // The export's reading alone: the store's listing, page by page.
      Opened db = Open(source);
      start = Clock::now();
      uint64_t n = 0;
      for (const std::string& table : db.schema->schema().tables()) {
        server::PageRequest request;
        request.table = table;
        // Each page is asked for with two bounds, 4000 objects and 16 << 20 = 16777216 bytes. By
        // the count alone, a table of 10000 objects takes three pages: 4000, 4000 and 2000.
        request.maxCount = 4000;
        request.maxBytes = 16 << 20;
        std::string after;
        server::Page page;
        do {
          db.store->ScanPage(request, &page);
          n += page.objects.size();
          // The request holds only a pointer to the key to go on after, so the key is copied out
          // of the page, which the next call fills again. Both are declared anew for each table,
          // so every table starts at its beginning.
          after = page.lastRead;
          request.after = &after;
        } while (page.more);
      }
      if (n != rows) std::fprintf(stderr, "paged read: %llu rows\n", (unsigned long long)n);
      storeRead.push_back(Seconds(Clock::now() - start));
    }
    {
      Opened db = Open(source);
      std::ofstream out(file, std::ios::binary | std::ios::trunc);
      uint64_t count = 0;
      start = Clock::now();
      Status s = server::ExportObjects(*db.store, *db.schema, {}, out, &count);
      // Flushed before the clock is read, so that text still in the stream's buffer counts as
      // export time and the file's size below is complete.
      out.flush();
      exported.push_back(Seconds(Clock::now() - start));
      if (!s.ok()) return std::fprintf(stderr, "export: %s\n", s.message().c_str()), false;
    }
    struct stat st {};
    ::stat(file.c_str(), &st);
    fileBytes = size_t(st.st_size);

    RemoveDb(target);
    std::ifstream copyIn(empty, std::ios::binary);
    // The unnamed stream is closed at the end of this statement, so the copy is complete before
    // RawInsert opens it.
    std::ofstream(target, std::ios::binary) << copyIn.rdbuf();
    rawInsert.push_back(RawInsert(target, all));

    // The raw insert has filled the target, so it is made afresh: the import must start from the
    // same empty database to be comparable.
    RemoveDb(target);
    std::ifstream copyAgain(empty, std::ios::binary);
    std::ofstream(target, std::ios::binary) << copyAgain.rdbuf();
    {
      Opened db = Open(target);
      std::ifstream in(file, std::ios::binary);
      server::ImportSummary summary;
      start = Clock::now();
      Status s = server::ImportObjects(*db.store, *db.schema, in, {}, &summary);
      imported.push_back(Seconds(Clock::now() - start));
      if (!s.ok()) return std::fprintf(stderr, "import: %s\n", s.message().c_str()), false;
    }
  }
  RemoveDb(target);
  std::printf("objects: %zu, file %.1f MB\n", rows, fileBytes / 1e6);
  // Each ratio sets best against best: a raw read of 0.200 s and an export of 0.500 s print as
  // 2.50x. The targets are only printed; missing one doesn't change the result returned.
  std::printf("raw read            %.3f s\n", Best(raw));
  std::printf("store's paged read  %.3f s  (%.2fx raw read)\n", Best(storeRead),
              Best(storeRead) / Best(raw));
  std::printf("export              %.3f s  (%.2fx raw read; target at most 3x)\n", Best(exported),
              Best(exported) / Best(raw));
  std::printf("raw durable insert  %.3f s\n", Best(rawInsert));
  std::printf("import              %.3f s  (%.2fx raw insert; target at most 3x)\n", Best(imported),
              Best(imported) / Best(rawInsert));
  return true;
}

// One session creating objects one after another, recording each write's time.
class Writer {
 public:
  // gRPC lets channels with the same address and arguments share a connection. The id makes the
  // arguments differ, so each writer talks over its own, as separate clients would.
  Writer(const std::string& address, int id)
      : m_stub(varnik::v1::ObjectDatabase::NewStub(grpc::CreateCustomChannel(
            address, grpc::InsecureChannelCredentials(),
            [id] {
              grpc::ChannelArguments args;
              args.SetInt("varnik-writer", id);  // a connection of its own
              return args;
            }()))),
        m_id(id) {}

  // Must succeed before Run, which sends the token kept here with every write.
  bool Login(const std::string& user, const std::string& password) {
    varnik::v1::LoginRequest request;
    request.set_user(user);
    request.set_password(password);
    varnik::v1::LoginReply reply;
    grpc::ClientContext context;
    if (!m_stub->Login(&context, request, &reply).ok()) return false;
    m_token = reply.token();
    return true;
  }

  void Run(const std::atomic<bool>& stop, const std::atomic<bool>& backingUp) {
    // The stop flag is looked at only between writes, so a write under way is finished first,
    // which its deadline limits to 30 seconds.
    for (uint64_t i = 0; !stop; ++i) {
      varnik::v1::UpdateRequest request;
      request.set_create(true);
      auto* o = request.mutable_object();
      o->set_table("tracking_options");
      o->set_class_name("tracking_option");
      // Writer id, counter and process id together keep names apart between writers and between
      // runs on a kept database. Writer 3's twelfth write in process 4321 creates
      // bench-writer-3-11-4321.
      o->set_name("bench-writer-" + std::to_string(m_id) + "-" + std::to_string(i) + "-" +
                  std::to_string(::getpid()));
      grpc::ClientContext context;
      context.AddMetadata(wire::kSessionMetadataKey, m_token);
      context.set_deadline(std::chrono::system_clock::now() + std::chrono::seconds(30));
      varnik::v1::ObjectRecord stored;
      const auto start = Clock::now();
      const bool ok = m_stub->UpdateObject(&context, request, &stored).ok();
      const double seconds = Seconds(Clock::now() - start);
      // The flag is read when the write returns, so one that began before the backup and ended
      // within it counts as during it, with its full time.
      if (!backingUp) {
        m_maxBefore = std::max(m_maxBefore, seconds);
        continue;
      }
      ++m_during;
      // Any status but OK counts, a passed deadline included. Such a write is in m_during as well,
      // and its time in the maximum.
      if (!ok) ++m_refused;
      m_maxDuring = std::max(m_maxDuring, seconds);
      if (seconds > 1.0) ++m_overOneSecond;
    }
  }

  // Plain numbers, not atomics: the writer's own thread changes them, and MeasureBackup reads them
  // only after joining it.
  uint64_t m_during = 0, m_refused = 0, m_overOneSecond = 0;
  double m_maxDuring = 0, m_maxBefore = 0;

 private:
  std::unique_ptr<varnik::v1::ObjectDatabase::Stub> m_stub;
  const int m_id;
  std::string m_token;
};

bool MeasureBackup(const Options& o, const std::string& dir) {
  const std::string source = dir + "/backup-" + std::to_string(o.backupObjects) + ".sqlite";
  if (!MakeDatabase(source, o, o.backupObjects)) return false;
  std::string error;
  auto server =
      ServerProcess::Start(VARNIK_BENCH_SERVER_BINARY, source, "bench", "bench-pw", &error);
  if (!server) return std::fprintf(stderr, "%s\n", error.c_str()), false;
  std::vector<std::unique_ptr<Writer>> writers;
  for (int i = 0; i < o.writers; ++i) {
    writers.push_back(std::make_unique<Writer>(server->Address(), i));
    // All logins are done before the first thread starts, so this return leaves no running thread
    // behind.
    if (!writers.back()->Login("bench", "bench-pw")) return std::fprintf(stderr, "login\n"), false;
  }
  std::atomic<bool> stop{false}, backingUp{false};
  std::vector<std::thread> threads;
  // The writer is captured as a pointer by value, because the loop variable changes with each
  // pass. The two flags are captured by reference and outlive the threads, which are joined below.
  for (auto& w : writers) threads.emplace_back([&, w = w.get()] { w->Run(stop, backingUp); });
  std::this_thread::sleep_for(std::chrono::seconds(2));  // the writers' pace without a backup

  const std::string copy = dir + "/backup-copy.sqlite";
  RemoveDb(copy);
  backingUp = true;
  const auto start = Clock::now();
  // The backup runs in this process, on the file the server process has open and is writing to.
  Status s = server::BackupDatabase(source, copy);
  const double seconds = Seconds(Clock::now() - start);
  backingUp = false;
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  stop = true;
  // Joined before the backup's status is checked: returning with a thread still joinable would end
  // the program.
  for (auto& t : threads) t.join();
  if (!s.ok()) return std::fprintf(stderr, "backup: %s\n", s.message().c_str()), false;

  struct stat st {};
  ::stat(copy.c_str(), &st);
  uint64_t during = 0, refused = 0, slow = 0;
  double maxDuring = 0, maxBefore = 0;
  for (auto& w : writers) {
    during += w->m_during;
    refused += w->m_refused;
    slow += w->m_overOneSecond;
    maxDuring = std::max(maxDuring, w->m_maxDuring);
    maxBefore = std::max(maxBefore, w->m_maxBefore);
  }
  std::printf("backup of %llu objects (%.0f MB) while %d sessions write: %.2f s\n",
              static_cast<unsigned long long>(o.backupObjects), st.st_size / 1e6, o.writers,
              seconds);
  // Counts are summed over the writers, while times are the worst of any one. The rate is writes
  // by backup time, 5000 in 2.5 s giving 2000/s, and the lower bound on the time avoids a division
  // by zero.
  std::printf(
      "  writes during it %llu (%.0f/s), refused %llu, over 1 s %llu; "
      "slowest write %.3f s (before it: %.3f s)\n",
      static_cast<unsigned long long>(during), during / std::max(seconds, 1e-9),
      static_cast<unsigned long long>(refused), static_cast<unsigned long long>(slow), maxDuring,
      maxBefore);
  RemoveDb(copy);
  return true;
}

int Main(int argc, char** argv) {
  Options o;
  bool transfer = true, backup = true;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // Takes the following argument and moves i past it. At the end of the line it gives an empty
    // string, so a bare --runs means 1 run and a bare --dir the temporary folder.
    auto next = [&] { return i + 1 < argc ? std::string(argv[++i]) : std::string(); };
    if (a == "--small") {
      o.objects /= 10;
      o.backupObjects /= 10;
    } else if (a == "--dir") {
      o.dir = next();
    } else if (a == "--runs") {
      o.runs = std::max(1, std::atoi(next().c_str()));
    } else if (a == "--schema") {
      o.schemaDir = next();
    } else if (a == "--only-transfer") {
      backup = false;
    } else if (a == "--only-backup") {
      transfer = false;
    } else {
      std::fprintf(stderr,
                   "usage: varnik_transfer_bench [--small] [--dir DIR] [--runs N] [--schema DIR]\n"
                   "                             [--only-transfer | --only-backup]\n");
      return 2;
    }
  }
  std::string dir = o.dir;
  // An array, not a pointer to a literal, because mkdtemp writes the chosen name over the X's.
  char tmpl[] = "/tmp/varnik-transfer-bench-XXXXXX";
  if (dir.empty()) dir = ::mkdtemp(tmpl);
  ::mkdir(dir.c_str(), 0700);
  bool ok = true;
  if (transfer) ok = MeasureTransfer(o, dir) && ok;
  // The call stands before && ok so that the backup is measured even when the transfer failed.
  if (backup) ok = MeasureBackup(o, dir) && ok;
  // Only the temporary folder is deleted; one named with --dir keeps its databases for the next
  // run.
  if (o.dir.empty()) std::filesystem::remove_all(dir);
  return ok ? 0 : 1;
}

}  // namespace
}  // namespace varnik::bench

int main(int argc, char** argv) { return varnik::bench::Main(argc, argv); }
