// varnik_client_bench: the client interface against the store it reads, on
// a generated database. Prints one table of figures and the ratios against
// the targets. See bench/README.md.
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "Database.h"
#include "Listing.h"
#include "Memory.h"
#include "Report.h"
#include "SaveCycle.h"
#include "ServerProcess.h"
#include "server/EmbeddedServer.h"

namespace fs = std::filesystem;
using namespace varnik::bench;

namespace {

using Clock = std::chrono::steady_clock;
constexpr const char* kUser = "bench";
constexpr const char* kPassword = "bench-password";
constexpr const char* kPattern = "name='host-00012*'";

// A non-empty listingsDb or savesDb switches the program to that single measurement, and main
// looks at listingsDb first. The two defaults written in capitals are macros set by the build.
struct Options {
  bool small = false;
  std::string dir;  // empty: a temporary folder, removed at the end
  std::string schemaDir = VARNIK_BENCH_SCHEMA_DIR;
  int runs = 3;
  double seconds = 3;
  std::string listingsDb;  // --listings: only the name listings of this database
  std::string savesDb;     // --saves: only the saves over TCP, on this database
  // The server started for the TCP figures: another build's, to set it
  // beside this one with the same client.
  std::string server = VARNIK_BENCH_SERVER_BINARY;
};

// An option that needs a value but stands last makes next() false, falls through the remaining
// tests and ends at the usage text. "--small --runs" therefore returns false, and main exits with
// 2.
bool ParseOptions(int argc, char** argv, Options* o) {
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto next = [&](std::string* out) {
      if (i + 1 >= argc) return false;
      *out = argv[++i];
      return true;
    };
    std::string v;
    if (a == "--small") {
      o->small = true;
    } else if (a == "--dir" && next(&v)) {
      o->dir = v;
    } else if (a == "--schema" && next(&v)) {
      o->schemaDir = v;
    } else if (a == "--runs" && next(&v)) {
      // atoi gives 0 for text that is no number, so "--runs abc" becomes one run. Best needs at
      // least one, or it would return its 1e99 start value.
      o->runs = std::max(1, std::atoi(v.c_str()));
    } else if (a == "--seconds" && next(&v)) {
      o->seconds = std::max(0.2, std::atof(v.c_str()));
    } else if (a == "--listings" && next(&v)) {
      o->listingsDb = v;
    } else if (a == "--saves" && next(&v)) {
      o->savesDb = v;
    } else if (a == "--server" && next(&v)) {
      o->server = v;
    } else {
      std::fprintf(stderr,
                   "usage: varnik_client_bench [--small] [--dir DIR] [--schema DIR] [--runs N]"
                   " [--seconds S] [--listings DB] [--saves DB] [--server BINARY]\n");
      return false;
    }
  }
  return true;
}

double Seconds(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// The best of `runs` timings of f (the least disturbed run).
double Best(int runs, const std::function<double()>& f) {
  double best = 1e99;
  for (int i = 0; i < runs; ++i) best = std::min(best, f());
  return best;
}

// Returns false so that a bool function can report and leave in one statement, as in "return
// Fail(...)".
bool Fail(const std::string& what) {
  std::fprintf(stderr, "varnik_client_bench: %s\n", what.c_str());
  return false;
}

// A file already at path is taken as it is, without comparing its object counts with table and
// total. A folder passed with --dir thus skips generation on later runs, and has to be reused with
// the same --small choice for the sizes to hold.
bool EnsureDatabase(const std::string& path, const Options& o, uint64_t table, uint64_t total) {
  if (fs::exists(path)) return true;
  std::fprintf(stderr, "generating %s (%llu objects in %s, %llu in all)...\n", path.c_str(),
               static_cast<unsigned long long>(table), kBigTable,
               static_cast<unsigned long long>(total));
  std::string error;
  const auto start = Clock::now();
  if (!BuildDatabase(path, o.schemaDir, table, total, &error)) return Fail(path + ": " + error);
  std::fprintf(stderr, "  done in %.1f s\n", Seconds(start));
  return true;
}

// Reads the store file directly, not through a server. The order by name makes the choice
// repeatable for a given database. A short table gives fewer than n names, so callers check the
// size: the saves need one object for each of eight sessions.
std::vector<std::string> FirstNames(const std::string& dbPath, int n) {
  std::vector<std::string> names;
  sqlite3* db = nullptr;
  sqlite3_open_v2(dbPath.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_stmt* s = nullptr;
  sqlite3_prepare_v2(db, "SELECT name FROM objects WHERE tbl = ?1 ORDER BY name LIMIT ?2", -1, &s,
                     nullptr);
  // SQLITE_STATIC makes SQLite keep the pointer without copying the text, which works because
  // kBigTable lives as long as the program.
  sqlite3_bind_text(s, 1, kBigTable, -1, SQLITE_STATIC);
  sqlite3_bind_int(s, 2, n);
  while (sqlite3_step(s) == SQLITE_ROW) {
    names.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)));
  }
  sqlite3_finalize(s);
  sqlite3_close(db);
  return names;
}

// Query and full read of the big table; the time of both, or -1.
double TimedListing(HVORNDB db, uint64_t* objects, bool headersOnly = false) {
  const auto start = Clock::now();
  HVORNRESULT result = nullptr;
  if ((headersOnly ? QueryHeaders : QueryTable)(db, kBigTable, nullptr, &result) != VORN_S_OK)
    return -1;
  // A header listing carries no bodies, so field values are read only when whole objects were
  // queried.
  ListingCount count = ReadResult(result, !headersOnly);
  // Released before the clock is read, so the time covers query, read and release.
  VORNHandleRelease(result);
  if (count.status != VORN_S_OK) return -1;
  *objects = count.objects;
  return Seconds(start);
}

// Query of the big table reading names, classes and times only; its time.
double TimedNames(HVORNDB db, uint64_t* objects, bool headersOnly) {
  const auto start = Clock::now();
  HVORNRESULT result = nullptr;
  if ((headersOnly ? QueryHeaders : QueryTable)(db, kBigTable, nullptr, &result) != VORN_S_OK)
    return -1;
  *objects = ReadResult(result, false).objects;
  VORNHandleRelease(result);
  return Seconds(start);
}

// The pattern query over every table, one stream per table; its time.
double TimedPatternQuery(HVORNDB db, uint64_t* found) {
  const auto start = Clock::now();
  HVORNITER it = nullptr;
  VORNDbIterTables(db, &it);
  *found = 0;
  while (VORNIterTblIsDone(it)) {
    HVORNTBL tbl = nullptr;
    VORNIterTblGetNext(it, &tbl);
    HVORNRESULT result = nullptr;
    // A table whose query fails adds nothing to *found, and the loop goes on to the next one.
    // Since *found restarts at zero on each call, repeated runs under Best leave the matches of
    // the last run, not a sum.
    if (VORNTblSyncQueryObj(tbl, kPattern, &result) == VORN_S_OK) {
      int32_t n = 0;
      VORNResultGetCount(result, &n);
      *found += n;
    }
    VORNHandleRelease(result);
    VORNHandleRelease(tbl);
  }
  VORNHandleRelease(it);
  return Seconds(start);
}

// What the client holds for the whole big table: listed as headers, after
// the names; listed whole, after the names and after every field value.
bool MeasureMemory(HVORNDB db, Report* report) {
  // Freed heap goes back first, so that the peak starts from what is held.
  MemorySample before = SampleMemory();
  ResetPeak();
  HVORNRESULT result = nullptr;
  if (QueryHeaders(db, kBigTable, nullptr, &result) != VORN_S_OK) return Fail("header query");
  // The names are read before sampling, so that memory the client takes up while handing them out
  // is counted too.
  ReadResult(result, false);
  MemorySample headers = SampleMemory();
  VORNHandleRelease(result);
  result = nullptr;
  // The peak is set against the resident size before the query, because ResetPeak restarted it
  // from there. With 50 MB resident before, 80 MB after and a high mark of 95 MB, the figures are
  // 30 MB held and 45 MB peak.
  report->memHeaders = {headers.rssBytes - before.rssBytes, headers.heapBytes - before.heapBytes,
                        headers.peakBytes - before.rssBytes};
  // A fresh baseline, taken after the header result is released, keeps the first listing out of
  // the figures for the second.
  before = SampleMemory();
  ResetPeak();
  if (QueryTable(db, kBigTable, nullptr, &result) != VORN_S_OK) return Fail("memory query");
  ReadResult(result, false);
  MemorySample names = SampleMemory();
  // Reads the same result again, now with fields, so memFull minus memNames is what reading the
  // values adds. The peak is not reset in between, so the one in memFull spans both reads.
  ReadResult(result, true);
  MemorySample full = SampleMemory();
  // The result has to stay alive until the last sample, or the figures would show memory already
  // given up.
  VORNHandleRelease(result);
  report->memNames = {names.rssBytes - before.rssBytes, names.heapBytes - before.heapBytes,
                      names.peakBytes - before.rssBytes};
  report->memFull = {full.rssBytes - before.rssBytes, full.heapBytes - before.heapBytes,
                     full.peakBytes - before.rssBytes};
  return true;
}

// Saves with 1 and with 8 sessions, each made by open(): the cycle and the
// save in one call.
bool MeasureSaves(const std::function<std::unique_ptr<Session>()>& open,
                  const std::vector<std::string>& names, const Options& o, TransportFigures* out) {
  // The sessions own the handles that dbs only borrows, so this vector must live until the last
  // SaveCycles call has returned.
  std::vector<std::unique_ptr<Session>> sessions;
  std::vector<HVORNDB> dbs;
  for (int i = 0; i < 8; ++i) {
    sessions.push_back(open());
    if (!sessions.back()) return Fail("session for the save cycle");
    dbs.push_back(sessions.back()->Db());
  }
  // The time is meant to end the loop, not the cap: at the default 3 seconds a session would need
  // over 333,000 saves a second to reach 1000000. The single-session figure is taken with the
  // other seven sessions logged in but idle.
  out->saveOne = SaveCycles({dbs[0]}, kBigTable, names, o.seconds, 1000000);
  out->saveEight = SaveCycles(dbs, kBigTable, names, o.seconds, 1000000);
  out->saveCallOne = SaveCycles({dbs[0]}, kBigTable, names, o.seconds, 1000000, SaveKind::kOneCall);
  out->saveCallEight = SaveCycles(dbs, kBigTable, names, o.seconds, 1000000, SaveKind::kOneCall);
  // Checked once all four measurements have run, so an early failure still costs the time of the
  // later ones.
  for (const Rate* rate : {&out->saveOne, &out->saveEight, &out->saveCallOne, &out->saveCallEight})
    if (rate->status != VORN_S_OK) return Fail("save failed");
  return true;
}

// Everything measured through one transport; open() logs a session in.
bool MeasureTransport(const std::function<std::unique_ptr<Session>()>& open,
                      const std::vector<std::string>& names, const Options& o,
                      TransportFigures* out) {
  // This session stays logged in to the end of the function, so MeasureSaves opens its eight
  // sessions beside it.
  std::unique_ptr<Session> session = open();
  if (!session) return Fail("login");
  uint64_t objects = 0;
  out->listing = Best(o.runs, [&] { return TimedListing(session->Db(), &objects); });
  // Copied now because the header listing below writes its own count into the same variable.
  out->listedObjects = objects;
  out->headerListing = Best(o.runs, [&] { return TimedListing(session->Db(), &objects, true); });
  out->query = Best(o.runs, [&] { return TimedPatternQuery(session->Db(), &out->queryFound); });
  return MeasureSaves(open, names, o, out);
}

// The address is captured by value, since callers pass the temporary string from Address(). Each
// call makes a new channel, and so a connection of its own. The login error is printed here
// because the caller sees only a null session.
std::function<std::unique_ptr<Session>()> TcpLogin(const std::string& address) {
  return [address] {
    std::string error;
    auto s = Session::Open(OwnTcpChannel(address), kUser, kPassword, &error);
    if (!s) Fail("login over TCP: " + error);
    return s;
  };
}

// Captures the bare pointer, so the server must outlive the returned function and be there for
// each login made with it.
std::function<std::unique_ptr<Session>()> EmbeddedLogin(varnik::server::EmbeddedServer* server) {
  return [server] {
    std::string error;
    auto s = Session::Open(server->Channel(), kUser, "", &error);
    if (!s) Fail("login in-process: " + error);
    return s;
  };
}

// Takes a copy because it sorts. An even count gives the upper of the two middle values: 1, 2, 3,
// 4 picks index 2, which is 3. The vector must not be empty; callers here pass at least five
// turns.
double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// The big table of an existing database (with the bench account) listed
// over TCP for names and times, whole and as headers, in alternating turns.
bool MeasureNameListings(const Options& o) {
  std::string error;
  // Declared before the session, so that the session is destroyed first and logs out while the
  // server still runs.
  auto server = ServerProcess::Start(o.server, o.listingsDb, kUser, kPassword, &error);
  if (!server) return Fail(error);
  auto session = TcpLogin(server->Address())();
  if (!session) return false;
  std::vector<double> whole, headers;
  uint64_t n = 0, h = 0;
  // At least five turns, even with the default of three runs. Taking both kinds in each turn
  // spreads a slow drift of the machine over both medians.
  for (int run = 0; run < std::max(o.runs, 5); ++run) {
    whole.push_back(TimedNames(session->Db(), &n, false));
    headers.push_back(TimedNames(session->Db(), &h, true));
  }
  std::printf("names and times of %llu objects over TCP, median of %zu turns each\n",
              static_cast<unsigned long long>(n), whole.size());
  std::printf("  whole objects %9.3f s\n  headers only  %9.3f s\n", Median(whole), Median(headers));
  // The comparison means something only if both kinds listed the same, non-zero number of objects;
  // otherwise the program exits with 1 although the figures are printed.
  return n == h && n > 0;
}

// The saves of an existing database (with the bench account) over TCP, the
// cycle and the save in one call with 1 and 8 sessions, in alternating turns.
bool MeasureSavesOnly(const Options& o) {
  std::string error;
  auto server = ServerProcess::Start(o.server, o.savesDb, kUser, kPassword, &error);
  if (!server) return Fail(error);
  const std::vector<std::string> names = FirstNames(o.savesDb, 8);
  if (names.size() < 8) return Fail("the big table has fewer than 8 objects");
  std::vector<double> one, eight, callOne, callEight;
  // Each turn logs in eight new sessions and runs four timed measurements. With the defaults that
  // is 5 turns of 4 times 3 seconds, about a minute.
  for (int run = 0; run < std::max(o.runs, 5); ++run) {
    TransportFigures turn;
    if (!MeasureSaves(TcpLogin(server->Address()), names, o, &turn)) return false;
    one.push_back(turn.saveOne.PerSecond());
    eight.push_back(turn.saveEight.PerSecond());
    callOne.push_back(turn.saveCallOne.PerSecond());
    callEight.push_back(turn.saveCallEight.PerSecond());
  }
  std::printf("saves over TCP, 1 / 8 sessions, median of %zu turns of %.1f s each\n", one.size(),
              o.seconds);
  std::printf("  save cycle        %7.0f / %7.0f /s\n", Median(one), Median(eight));
  std::printf("  save in one call  %7.0f / %7.0f /s\n", Median(callOne), Median(callEight));
  return true;
}

// The listing time of the big table of dbPath over TCP and in-process.
bool MeasureScale(const std::string& dbPath, const Options& o, ScalePoint* point) {
  std::string error;
  {
    // The inner block ends the session and then the server process, so the file is no longer
    // served over TCP when the embedded server opens it.
    auto server = ServerProcess::Start(o.server, dbPath, kUser, kPassword, &error);
    if (!server) return Fail(error);
    auto session = TcpLogin(server->Address())();
    if (!session) return false;
    uint64_t n = 0;
    point->tcp = Best(o.runs, [&] { return TimedListing(session->Db(), &n); });
  }
  std::unique_ptr<varnik::server::EmbeddedServer> embedded;
  if (varnik::server::EmbeddedServer::Open({dbPath, o.schemaDir, ""}, &embedded, &error) !=
      VORN_S_OK) {
    return Fail(error);
  }
  auto session = EmbeddedLogin(embedded.get())();
  if (!session) return false;
  uint64_t n = 0;
  point->inProcess = Best(o.runs, [&] { return TimedListing(session->Db(), &n); });
  point->raw = Best(o.runs, [&] {
    const auto start = Clock::now();
    RawListing(dbPath, kBigTable);
    return Seconds(start);
  });
  return true;
}

bool Run(const Options& o, const std::string& dir) {
  const uint64_t table = o.small ? 10000 : 100000;
  const uint64_t total = o.small ? 100000 : 1000000;
  const std::string mainDb = dir + "/bench.sqlite";
  // Gives 25000 and 50000 objects, or 2500 and 5000 with --small. These databases hold the big
  // table alone, since their total equals the table size.
  const std::vector<uint64_t> scales = {table / 4, table / 2};
  if (!EnsureDatabase(mainDb, o, table, total)) return false;
  for (uint64_t n : scales) {
    if (!EnsureDatabase(dir + "/table-" + std::to_string(n) + ".sqlite", o, n, n)) return false;
  }
  const std::vector<std::string> names = FirstNames(mainDb, 8);
  if (names.size() < 8) return Fail("the big table has fewer than 8 objects");

  Report report;
  report.machine = std::to_string(std::thread::hardware_concurrency()) + " cores";
  ListingCount raw;
  report.raw = Best(o.runs, [&] {
    const auto start = Clock::now();
    // Assigned on each run, so the status and counts used below are those of the last one, while
    // report.raw keeps the shortest time.
    raw = RawListing(mainDb, kBigTable);
    return Seconds(start);
  });
  if (raw.status != VORN_S_OK) return Fail("raw listing");
  report.rawObjects = raw.objects;
  report.encodedBytes = raw.encodedBytes;

  std::string error;
  {
    auto server = ServerProcess::Start(o.server, mainDb, kUser, kPassword, &error);
    if (!server) return Fail(error);
    auto session = TcpLogin(server->Address())();
    // Memory is measured ahead of the timed listings, on the only session open. The reset that
    // follows logs it out before MeasureTransport opens its own.
    if (!session || !MeasureMemory(session->Db(), &report)) return false;
    session.reset();
    if (!MeasureTransport(TcpLogin(server->Address()), names, o, &report.tcp)) return false;
  }
  {
    std::unique_ptr<varnik::server::EmbeddedServer> embedded;
    if (varnik::server::EmbeddedServer::Open({mainDb, o.schemaDir, ""}, &embedded, &error) !=
        VORN_S_OK) {
      return Fail(error);
    }
    if (!MeasureTransport(EmbeddedLogin(embedded.get()), names, o, &report.inProcess)) {
      return false;
    }
  }
  // Runs after both servers have gone out of scope, so no server of this run shares the file with
  // the raw updates.
  report.rawUpdate = RawUpdates(mainDb, kBigTable, names, o.seconds, 10000000);
  if (report.rawUpdate.status != VORN_S_OK) return Fail("raw updates");

  for (uint64_t n : scales) {
    ScalePoint point{n};
    if (!MeasureScale(dir + "/table-" + std::to_string(n) + ".sqlite", o, &point)) return false;
    report.scale.push_back(point);
  }
  // The full-size point reuses the times already measured on the main database. Added last, it
  // keeps the points in rising order of size.
  report.scale.push_back({table, report.tcp.listing, report.inProcess.listing, report.raw});
  PrintReport(report);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (!ParseOptions(argc, argv, &o)) return 2;
  if (!o.listingsDb.empty()) return MeasureNameListings(o) ? 0 : 1;
  if (!o.savesDb.empty()) return MeasureSavesOnly(o) ? 0 : 1;
  std::string dir = o.dir;
  bool temporary = dir.empty();
  if (temporary) {
    // mkdtemp replaces the six X characters in place, which is why the pattern is a writable
    // string and becomes the folder's name.
    std::string pattern = (fs::temp_directory_path() / "varnik-bench-XXXXXX").string();
    // The comma expression prints the message and then yields 1, the exit code; the false from
    // Fail is dropped.
    if (!mkdtemp(pattern.data())) return Fail("cannot make a temporary folder"), 1;
    dir = pattern;
  } else {
    fs::create_directories(dir);
  }
  bool ok = Run(o, dir);
  // Done after a failed run as well. Run has returned by now, so its servers are stopped and no
  // longer use the files. A folder given with --dir is kept.
  if (temporary) fs::remove_all(dir);
  return ok ? 0 : 1;
}
