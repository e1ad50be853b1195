// The save cycle (lock, get, update, get, release) and the editor's save in
// one call, repeated on one object per session, and the store's floor: single-row update
// transactions on the SQLite file with the server's durability setting.
#pragma once

#include <string>
#include <vector>

#include "vorn/VORNClient.h"

namespace varnik::bench {

struct Rate {
  long count = 0;
  double seconds = 0;
  VORNSTATUS status = VORN_S_OK;  // the first failure, if any
  double PerSecond() const { return seconds > 0 ? count / seconds : 0; }
};

// How a save reaches the server.
enum class SaveKind {
  kCycle,    // lock, get, update expecting the version read, get, release
  kOneCall,  // VORNObjSyncSave: the same steps in one round trip, as the editor saves
};

// Runs the save on objects[i] of table through dbs[i], each database on a
// thread of its own, all at once, for about `seconds` (at most maxCycles
// saves each). Every save changes the object's comments.
Rate SaveCycles(const std::vector<HVORNDB>& dbs, const char* table,
                const std::vector<std::string>& objects, double seconds, long maxCycles,
                SaveKind kind = SaveKind::kCycle);

// Single-row UPDATE transactions (WAL, synchronous=FULL) of the bodies of
// objects of table, one after another, for about `seconds`.
Rate RawUpdates(const std::string& dbPath, const std::string& table,
                const std::vector<std::string>& objects, double seconds, long maxUpdates);

}  // namespace varnik::bench
