/*
 * Measures how many saves per second the server takes from several sessions at once, and how many
 * bare SQLite updates a database file takes. SaveCycles gives each database a thread that fetches
 * its object, waits for a common start and then repeats Cycle or OneCallSave, carrying one object
 * handle from turn to turn. RawUpdates stands apart and drives SQLite directly.
 */
#include "SaveCycle.h"

#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace varnik::bench {

namespace {

using Clock = std::chrono::steady_clock;

double Since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

VORNSTATUS SetComments(HVORNOBJ obj, long n) {
  HVORNCLASS cls = nullptr;
  HVORNFLD field = nullptr;
  VORNSTATUS st = VORNObjGetClass(obj, &cls);
  if (st == VORN_S_OK) st = VORNClassGetField(cls, "comments", &field);
  std::string text = "saved by the benchmark, cycle " + std::to_string(n);
  tagVORN_FIELD_VALUE value{};
  value.type = VORN_VT_STRING;
  // The value borrows the characters of text, which therefore has to live until the set call
  // returns.
  value.u.str = text.data();
  if (st == VORN_S_OK) st = VORNObjSetFieldValue(obj, field, &value);
  VORNHandleRelease(field);
  VORNHandleRelease(cls);
  return st;
}

VORNSTATUS Get(HVORNTBL tbl, const std::string& name, HVORNOBJ* obj) {
  return VORNTblSyncGetObj(tbl, name.c_str(), obj);
}

// One cycle on *held (an earlier copy of the object); *held becomes the
// copy read after the update.
VORNSTATUS Cycle(HVORNTBL tbl, const std::string& name, long n, HVORNOBJ* held) {
  VORNSTATUS st = VORNObjSyncAcquireLock(*held);
  HVORNOBJ edited = nullptr, after = nullptr;
  if (st == VORN_S_OK) st = Get(tbl, name, &edited);
  if (st == VORN_S_OK) st = SetComments(edited, n);
  uint64_t version = 0;  // the editor's save sends the version it read
  if (st == VORN_S_OK) st = VORNObjGetVersion(edited, &version);
  if (st == VORN_S_OK) st = VORNObjSyncUpdateIfVersion(edited, version);
  if (st == VORN_S_OK) st = Get(tbl, name, &after);
  // Runs after a failed step too, so that a lock taken above is given back; its own status counts
  // only when everything before it succeeded.
  VORNSTATUS released = VORNObjReleaseLock(after ? after : *held);
  if (st == VORN_S_OK) st = released;
  VORNHandleRelease(edited);
  // The caller's handle is swapped only when the second read gave an object; otherwise the old one
  // stays in *held for the caller to release.
  if (after) {
    VORNHandleRelease(*held);
    *held = after;
  }
  return st;
}

// One save of *held in one call, expecting the version it holds (which the
// save moves on).
VORNSTATUS OneCallSave(HVORNOBJ held, long n) {
  VORNSTATUS st = SetComments(held, n);
  uint64_t version = 0;
  if (st == VORN_S_OK) st = VORNObjGetVersion(held, &version);
  if (st == VORN_S_OK) st = VORNObjSyncSave(held, version, nullptr);
  return st;
}

}  // namespace

Rate SaveCycles(const std::vector<HVORNDB>& dbs, const char* table,
                const std::vector<std::string>& objects, double seconds, long maxCycles,
                SaveKind kind) {
  std::atomic<long> total{0};
  std::atomic<int> failed{VORN_S_OK};
  std::atomic<int> ready{0};
  std::atomic<bool> go{false};
  std::vector<std::thread> threads;
  // Thread i works on objects[i], so objects needs at least as many entries as dbs.
  for (size_t i = 0; i < dbs.size(); ++i) {
    threads.emplace_back([&, i] {
      HVORNTBL tbl = nullptr;
      HVORNOBJ held = nullptr;
      VORNSTATUS st = VORNDbGetTable(dbs[i], table, &tbl);
      if (st == VORN_S_OK) st = Get(tbl, objects[i], &held);
      // Counted even when the setup failed, because the starting thread spins until every worker
      // has reported.
      ++ready;
      while (!go) std::this_thread::yield();
      const auto start = Clock::now();
      long n = 0;
      while (st == VORN_S_OK && n < maxCycles && Since(start) < seconds) {
        st = kind == SaveKind::kCycle ? Cycle(tbl, objects[i], n, &held) : OneCallSave(held, n);
        if (st == VORN_S_OK) ++n;
      }
      if (st != VORN_S_OK) failed = st;
      total += n;
      VORNHandleRelease(held);
      VORNHandleRelease(tbl);
    });
  }
  while (ready < static_cast<int>(dbs.size())) std::this_thread::yield();
  // One clock spans from the start signal to the last join: 8 threads with 50 saves each in 2
  // seconds give a count of 400 and 200 per second.
  const auto start = Clock::now();
  go = true;
  for (auto& t : threads) t.join();
  return Rate{total, Since(start), failed};
}

Rate RawUpdates(const std::string& dbPath, const std::string& table,
                const std::vector<std::string>& objects, double seconds, long maxUpdates) {
  Rate rate;
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(dbPath.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    rate.status = VORN_E_FAIL;
    return rate;
  }
  sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;", nullptr, nullptr, nullptr);
  sqlite3_stmt* update = nullptr;
  sqlite3_prepare_v2(db,
                     "UPDATE objects SET body = body, mtime = mtime + 1"
                     " WHERE tbl = ?1 AND name = ?2",
                     -1, &update, nullptr);
  const auto start = Clock::now();
  while (rate.count < maxUpdates && Since(start) < seconds) {
    // Goes round the names: with 3 objects, a count of 4 takes objects[1]. The list must not be
    // empty.
    const std::string& name = objects[rate.count % objects.size()];
    sqlite3_bind_text(update, 1, table.c_str(), -1, SQLITE_STATIC);
    sqlite3_bind_text(update, 2, name.c_str(), -1, SQLITE_STATIC);
    // An UPDATE that matches no row also ends in SQLITE_DONE, so the change count is what catches
    // a missing object.
    if (sqlite3_step(update) != SQLITE_DONE || sqlite3_changes(db) != 1) {
      rate.status = VORN_E_FAIL;
      break;
    }
    // SQLite refuses new bindings on a stepped statement until it is reset.
    sqlite3_reset(update);
    ++rate.count;
  }
  rate.seconds = Since(start);
  sqlite3_finalize(update);
  sqlite3_close(db);
  return rate;
}

}  // namespace varnik::bench
