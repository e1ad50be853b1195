// What the editor's benchmarks share: the median of their runs, a database
// of one generated table, and the client interface's own listing that the
// editor's figures are compared with.
#pragma once

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace editor_bench {

inline double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Makes the database file at path from schemaDir: the objects of first (in
// the JSON form of the sample data), then count generated objects of table.
// Reference targets are not checked: one table alone names objects of
// tables it leaves empty.
bool BuildTableDatabase(const std::string& path, const std::string& schemaDir,
                        const std::string& table, uint64_t count,
                        const std::vector<nlohmann::json>& first, std::string* error);

// Lists every object of the table through the client interface on the
// process's connection, reading the names only; milliseconds taken, and
// *pnObjects the names read. headersOnly: a header listing (no bodies), as
// the objects list reads it.
double ListNamesThroughInterface(const std::string& table, int* pnObjects,
                                 bool headersOnly = false);

}  // namespace editor_bench
