// Find's candidate scan over several tables in one go: the tables, each cut
// into a few name ranges, read and filtered (SearchFilter) at once on a few
// threads, the names given out in the order the editor compares them: the
// tables in the order asked for, each table's names from the highest down
// (the order of its listing), with the end of each table marked.
//
// Threads: Next from one thread at a time; the workers end (and are joined)
// when the scan is destroyed.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/ParallelScan.h"
#include "core/SearchFilter.h"

namespace varnik::server {

class SearchScan {
 public:
  struct Batch {
    size_t table = 0;  // index into the tables asked for
    std::vector<std::string> names;
    bool tableEnd = false;  // the table has been given out whole
  };

  // store and schema must outlive the scan; threads: the most workers (at
  // least one). Fails as SearchFilter::Make does, before any work starts.
  static Status Start(Store& store, const SchemaIndex& schema, std::vector<std::string> tables,
                      std::string text, uint32_t flags, size_t threads,
                      std::unique_ptr<SearchScan>* out);
  ~SearchScan();

  // The next names of one table (at most maxNames, perhaps none when the
  // batch only ends its table); *done when every table has been given out.
  Status Next(size_t maxNames, Batch* out, bool* done);

 private:
  SearchScan() = default;

  std::vector<std::string> m_tables;
  std::unique_ptr<SearchFilter> m_filter;
  std::vector<size_t> m_unitTable;  // per unit, its table
  std::vector<bool> m_lastOfTable;  // per unit, the table's last unit
  std::unique_ptr<ParallelScan> m_scan;
  bool m_counted = false;  // holds one of the process's parallel scans
};

// Names that cut [first, last] into about `parts` ranges of similar width in
// name order (for names of a regular form, of similar counts), increasing,
// each above first and at most last.
std::vector<std::string> NameCuts(const std::string& first, const std::string& last, size_t parts);

}  // namespace varnik::server
