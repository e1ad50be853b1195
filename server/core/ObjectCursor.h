// The objects of a query, read from the store page by page: each Next
// continues after the last object it gave, in short reads of its own, so
// nothing of the store is held while the caller waits on its client.
//
// Threads: one thread at a time (a stream's calls follow one another).
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/ParallelScan.h"
#include "core/Query.h"
#include "core/SchemaIndex.h"
#include "core/Store.h"

namespace varnik::server {

class ObjectCursor {
 public:
  // tables: in listing order. query: null gives every object. store and
  // schema must outlive the cursor. A query over several tables reads them
  // on up to `threads` threads at once (ParallelScan), while few such scans
  // run in the process (each holds its threads while its client waits).
  // Without bodies the objects come with empty bodies, and the store reads
  // bodies only when the query tests fields.
  ObjectCursor(Store& store, const SchemaIndex& schema, std::vector<std::string> tables,
               std::unique_ptr<varnik::server::Query> query, size_t threads = 1,
               bool bodies = true);
  ~ObjectCursor();

  // Gives sink the next matching objects in order (table, then name) until
  // it has given maxCount of them or about maxBytes (names and bodies), or
  // there are no more. *done tells that no object follows: the batch given
  // is the last (empty only when nothing matched, except for a parallel
  // scan, which may find only after a batch that no more follow).
  Status Next(size_t maxCount, size_t maxBytes, const std::function<void(StoredObject&&)>& sink,
              bool* done);

 private:
  bool Matches(const StoredObject& o) const;
  // Moves to the next matching object, reading pages as needed, without
  // giving it; *found is false when there is none.
  Status SeekMatch(size_t pageCount, size_t pageBytes, bool* found);

  Store& m_store;
  const SchemaIndex& m_schema;
  const std::vector<std::string> m_tables;
  const std::unique_ptr<varnik::server::Query> m_query;
  const std::string m_prefix;
  const bool m_bodies;      // the caller wants bodies
  const bool m_readBodies;  // the store is to read them (wanted, or tested)
  size_t m_table = 0;       // index into m_tables of the table being read
  std::string m_lastName;   // the last name read from it, when m_started
  bool m_started = false;
  bool m_tableHasMore = true;        // the store has objects after m_page in this table
  std::vector<StoredObject> m_page;  // read but not yet given
  size_t m_nextInPage = 0;
  bool m_nextMatches = false;                // m_page[m_nextInPage] is known to match
  std::unique_ptr<ParallelScan> m_parallel;  // set when the tables are read at once
};

}  // namespace varnik::server
