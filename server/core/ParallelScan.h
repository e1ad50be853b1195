// A filtered query over several tables, the tables read and filtered at once
// on a few threads of its own. The results still come in the order of a
// one-table-after-another scan (table, then name): each table's matches wait
// in a bounded buffer until the tables before it have been given out, and a
// table whose buffer is full waits for the reader to catch up.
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

class ParallelScan {
 public:
  // Starts min(threads, tables) workers at once. store, schema and query
  // must outlive the scan. Without bodies the matches come with empty
  // bodies (read from the store only when the query tests fields).
  ParallelScan(Store& store, const SchemaIndex& schema, const std::vector<std::string>& tables,
               const Query& query, size_t threads, bool bodies = true);
  ~ParallelScan();

  // As ObjectCursor::Next; it gives what it has once the current table has
  // nothing more ready, rather than wait for a full batch.
  Status Next(size_t maxCount, size_t maxBytes, const std::function<void(StoredObject&&)>& sink,
              bool* done);

 private:
  struct TableResults {
    std::deque<StoredObject> ready;
    size_t bytes = 0;
    bool finished = false;
    Status error;
  };

  void Work();
  // Reads table t to its end (or until the scan stops).
  void ScanTable(size_t t);

  Store& m_store;
  const SchemaIndex& m_schema;
  const std::vector<std::string>& m_tables;
  const Query& m_query;
  const std::string m_prefix;
  const bool m_bodies;  // the caller wants bodies
  const RowFilter m_filter;

  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::vector<TableResults> m_results;  // one per table
  size_t m_nextToScan = 0;              // the next table a worker takes
  size_t m_current = 0;                 // the table Next gives from
  bool m_stop = false;
  std::vector<std::thread> m_workers;
};

}  // namespace varnik::server
