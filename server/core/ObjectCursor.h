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
  // Moves to the next matching object, reading pages as needed, without
  // giving it; *found is false when there is none.
  Status SeekMatch(size_t pageCount, size_t pageBytes, bool* found);

  Store& m_store;
  const SchemaIndex& m_schema;
  const std::vector<std::string> m_tables;
  const std::unique_ptr<varnik::server::Query> m_query;
  const std::string m_prefix;
  const bool m_bodies;       // the caller wants bodies
  const RowFilter m_filter;  // the query on each row in the store; empty without a query
  size_t m_table = 0;        // index into m_tables of the table being read
  bool m_started = false;    // m_page.lastRead is where the table's next page starts
  // The matches read but not yet given; more and lastRead tell how the table
  // goes on (more: true before its first page).
  Page m_page;
  size_t m_nextInPage = 0;
  std::unique_ptr<ParallelScan> m_parallel;  // set when the tables are read at once
};

}  // namespace varnik::server
