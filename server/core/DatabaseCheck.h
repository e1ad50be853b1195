// varnik-server check: whether a database file is sound. SQLite's own check
// of the file, then every object against the schema as a client's write is
// checked (Validator.h) and every reference against the objects that exist
// (ReferenceTargets.h). Objects stored before a rule came, or written
// around the server, may break it: they are reported here and stay as they
// are (readable and deletable as usual).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "core/Status.h"

namespace varnik::server {

class SqliteStore;

struct CheckSummary {
  uint64_t objects = 0;   // objects read
  uint64_t problems = 0;  // problems reported, of the file and of objects
};

// Reads the whole store page by page (no long transaction, so a server may
// go on writing meanwhile) and gives report one line per problem: what SQLite
// found in the file, or "table 'T' object 'N': text". Fails only when the
// store cannot be read; what it finds counts in summary->problems.
Status CheckDatabase(SqliteStore& store, const std::function<void(const std::string&)>& report,
                     CheckSummary* summary);

}  // namespace varnik::server
