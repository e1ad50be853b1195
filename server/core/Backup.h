// A consistent copy of a database file while a server writes to it, through
// SQLite's online backup API.
//
// The copy is taken from one read snapshot: in WAL mode a reader blocks no
// writer, so the server goes on committing while the pages are copied, a
// step of pages at a time, and the copy holds exactly the commits made
// before it began. The log cannot be checkpointed past that snapshot while
// the copy runs; it grows meanwhile and shrinks at the next checkpoint.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "core/Status.h"

namespace varnik::server {

struct BackupOptions {
  int pagesPerStep = 1024;
  // Called after each step with the pages copied and the pages in all.
  std::function<void(int64_t copied, int64_t total)> progress;
};

// Copies the database at from into the new file to. The file appears only
// when complete (it is built beside and moved in) and an existing file is
// never replaced (VORN_E_OBJECT_EXISTS). Takes no lock of the server's.
Status BackupDatabase(const std::string& from, const std::string& to,
                      const BackupOptions& options = {});

}  // namespace varnik::server
