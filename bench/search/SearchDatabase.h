// The search benchmark's database: a generated database of every table, the
// two texts it looks for placed in it, and the reads it is compared with.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace search_bench {

// Creates path (which must not exist) with about `objects` generated objects
// over every table. False and *error on failure.
bool BuildDatabase(const std::string& path, const std::string& schemaDir, uint64_t objects,
                   std::string* error);

// Objects per table, and their encoded bodies' bytes in all.
struct TableSizes {
  std::map<std::string, uint64_t> objects;
  uint64_t totalObjects = 0;
  uint64_t bodyBytes = 0;
};
bool ReadTableSizes(const std::string& path, TableSizes* out, std::string* error);

// Where a placed text sits.
struct Placement {
  std::string table;
  std::string object;
  std::string where;  // the field, or field/owned field[element] for an element
};

// With the file held by nobody else: puts textA into a string field of the
// object listed last in the last table of `tables` (tree order), and textB
// into a string field of an owned object that is an element of a container,
// in the object listed as late as one holds such a string (tables from the
// end of the tree, objects in listing order from its end). The same
// placement on every run.
bool PlaceTexts(const std::string& path, const std::vector<std::string>& tables,
                const std::string& textA, const std::string& textB, Placement* a, Placement* b,
                std::string* error);

// Reads every stored body from the file, one statement in key order, as the
// store's own reader connection does (memory map, no copy); milliseconds.
// *bytes: the bodies' bytes seen.
double RawBodyRead(const std::string& path, uint64_t* bytes);

}  // namespace search_bench
