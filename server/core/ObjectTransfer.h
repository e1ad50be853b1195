// varnik-server export and import: objects to and from a file of the JSON
// exchange form (objectjson/README.md), one object per line.
#pragma once

#include <cstdint>
#include <istream>
#include <ostream>
#include <string>
#include <vector>

#include "core/SchemaIndex.h"
#include "core/Status.h"
#include "core/Store.h"

namespace varnik::server {

struct ExportOptions {
  std::vector<std::string> tables;  // empty: every table, in schema order
  std::string query;                // the query language (QUERY.md); empty: every object
};

// Writes the matching objects to out, table by table in the order given,
// each in name order. Reads page by page, so a server may go on writing
// meanwhile (each page is one snapshot; the whole is not). *count receives
// the number written.
Status ExportObjects(Store& store, const SchemaIndex& schema, const ExportOptions& options,
                     std::ostream& out, uint64_t* count);

struct ImportOptions {
  bool replace = false;  // an object that exists is replaced; else it is a fault
};

struct ImportSummary {
  uint64_t created = 0;
  uint64_t replaced = 0;
};

// Reads every line of in first, checking each object as a client's write
// is checked (Validator.h; a reference must name an object of the file or
// of the store), then writes them all in one transaction: on any fault
// nothing is written. A fault names its line ("line 7: ..."). The objects
// get the modification data of init (modifier "varnik-server", host
// "localhost", the time now) and new versions.
Status ImportObjects(Store& store, const SchemaIndex& schema, std::istream& in,
                     const ImportOptions& options, ImportSummary* summary);

}  // namespace varnik::server
