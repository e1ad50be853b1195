// Listing a table: through the client interface (every field value of every
// object, as the editor's search reads them) and straight from the store's
// SQLite file (the floor the client is measured against).
#pragma once

#include <cstdint>
#include <string>

#include "vorn/VORNClient.h"

namespace varnik::bench {

struct ListingCount {
  uint64_t objects = 0;
  uint64_t values = 0;        // every scalar, reference and element seen
  uint64_t checksum = 0;      // keeps the reads from being optimised away
  uint64_t encodedBytes = 0;  // raw listing only: bodies + names
  VORNSTATUS status = VORN_S_OK;
};

// Queries every object of table (one stream). *result holds them on
// success; the caller releases it.
VORNSTATUS QueryTable(HVORNDB db, const char* table, const char* query, HVORNRESULT* result);

// The same as a header listing (no bodies).
VORNSTATUS QueryHeaders(HVORNDB db, const char* table, const char* query, HVORNRESULT* result);

// Reads name, class and modification time of every object of result, and
// with fields set every field value (containers and owned objects walked).
ListingCount ReadResult(HVORNRESULT result, bool fields);

// Reads every row of table from the store file and decodes each body,
// touching every value.
ListingCount RawListing(const std::string& dbPath, const std::string& table);

}  // namespace varnik::bench
