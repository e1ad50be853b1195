// The figures of one benchmark run and the table they are printed as.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "SaveCycle.h"

namespace varnik::bench {

struct TransportFigures {
  double listing = 0;  // seconds: query stream + every field value read
  uint64_t listedObjects = 0;
  double headerListing = 0;  // seconds: header query stream + names and times read
  double query = 0;          // seconds: the name pattern over every table
  uint64_t queryFound = 0;
  Rate saveOne, saveEight;          // the save cycle
  Rate saveCallOne, saveCallEight;  // the save in one call
};

// Bytes the client holds for the big table's result, from before the query.
struct MemoryFigure {
  int64_t rss = 0;   // resident size, with freed heap given back
  int64_t heap = 0;  // heap in use
  int64_t peak = 0;  // VmHWM above the resident size before the query
};

struct ScalePoint {
  uint64_t objects = 0;
  double tcp = 0, inProcess = 0, raw = 0;
};

struct Report {
  std::string machine;
  double raw = 0;  // seconds: SQLite read + decode of the big table
  uint64_t rawObjects = 0;
  uint64_t encodedBytes = 0;  // bodies + names of the big table
  TransportFigures tcp, inProcess;
  MemoryFigure memHeaders, memNames, memFull;
  Rate rawUpdate;
  std::vector<ScalePoint> scale;  // listing of the big table at several sizes
};

void PrintReport(const Report& report);

}  // namespace varnik::bench
