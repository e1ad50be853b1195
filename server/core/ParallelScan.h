// A filtered query over several tables, the tables (or parts of them) read
// and filtered at once on a few threads of its own. The results still come
// in the order of a one-part-after-another scan (table, then name): each
// part's matches wait in a bounded buffer until the parts before it have
// been given out, and a part whose buffer is full waits for the reader to
// catch up.
//
// Threads: Next from one thread at a time; the workers end (and are joined)
// when the scan is destroyed.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/Query.h"
#include "core/SchemaIndex.h"
#include "core/Store.h"

namespace varnik::server {

// The query as a store's row filter, reading the bodies in place; query and
// schema must outlive it.
RowFilter QueryFilter(const Query& query, const SchemaIndex& schema);

// A part of one table that one worker reads: the names in [lowest, below)
// (each empty: no bound) of tables[table].
struct ScanUnit {
  size_t table = 0;
  std::string lowest;
  std::string below;
};

// How the units are read.
struct ScanSettings {
  RowFilter filter;  // required
  bool filterReadsBodies = true;
  bool bodies = true;       // the matches come with their bodies
  bool descending = false;  // each unit from its highest name down
  std::string namePrefix;   // empty: every name
};

class ParallelScan {
 public:
  // Starts min(threads, tables) workers at once. store, schema and query
  // must outlive the scan. Without bodies the matches come with empty
  // bodies (read from the store only when the query tests fields).
  ParallelScan(Store& store, const SchemaIndex& schema, const std::vector<std::string>& tables,
               const Query& query, size_t threads, bool bodies = true);
  // The units in the order they are given out, on min(threads, units)
  // workers; store and tables must outlive the scan.
  ParallelScan(Store& store, const std::vector<std::string>& tables, std::vector<ScanUnit> units,
               ScanSettings settings, size_t threads);
  ~ParallelScan();

  // As ObjectCursor::Next; it gives what it has once the current table has
  // nothing more ready, rather than wait for a full batch.
  Status Next(size_t maxCount, size_t maxBytes, const std::function<void(StoredObject&&)>& sink,
              bool* done);
  // Up to maxCount matches of the current unit only, at least one unless
  // the unit ends: *unit is the unit they belong to and *unitEnd tells that
  // it has been given out whole (the next call goes on with the next one).
  // *done once every unit has been given out.
  Status NextOfUnit(size_t maxCount, const std::function<void(StoredObject&&)>& sink, size_t* unit,
                    bool* unitEnd, bool* done);

 private:
  struct UnitResults {
    std::deque<StoredObject> ready;
    size_t bytes = 0;
    bool finished = false;
    Status error;
  };

  void StartWorkers(size_t threads);
  void Work();
  // Reads unit u to its end (or until the scan stops).
  void ScanUnitToEnd(size_t u);

  Store& m_store;
  const std::vector<std::string>& m_tables;
  const std::vector<ScanUnit> m_units;
  const ScanSettings m_settings;

  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::vector<UnitResults> m_results;  // one per unit
  size_t m_nextToScan = 0;             // the next unit a worker takes
  size_t m_current = 0;                // the unit Next gives from
  bool m_stop = false;
  std::vector<std::thread> m_workers;
};

}  // namespace varnik::server
