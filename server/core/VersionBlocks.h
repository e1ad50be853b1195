// The store's version counter. Versions are given from memory; the meta row
// 'last_version' holds the end of the block of versions reserved so far,
// and the write that takes the first version past it raises the row by a
// whole block, in that write's own transaction. So a commit writes the meta
// page about once per block instead of with every write (one page of three
// for a small object), and still no version is ever given twice:
// - every version committed is at most the row as committed with it, and a
//   log that holds a commit holds every commit before it;
// - a store opened again goes on after the row, skipping what was left of
//   the block;
// - a savepoint or a transaction rolled back takes back the row's raise made
//   in it, and the versions given in it are not given again (nobody saw
//   them; the counter never goes back).
//
// Threads: the writer's, under the store's writer mutex.
#pragma once

#include <cstdint>

#include "core/Status.h"

namespace varnik::server {

class SqliteConnection;  // core/SqliteConnection.h

// What the file and the memory hold between transactions.
struct VersionCounter {
  static constexpr uint64_t kBlock = 1024;
  uint64_t given = 0;     // the highest version given, committed or not
  uint64_t reserved = 0;  // the row, as last committed

  // Both from the row of the file; 0 when it has none (a write then fails
  // as it always did without the row).
  Status Load(SqliteConnection& c);
};

// The versions of one writer's transaction.
class VersionReservation {
 public:
  // REQUIRES: the writer's transaction is open; counter outlives this.
  explicit VersionReservation(VersionCounter& counter)
      : m_counter(counter), m_reserved(counter.reserved) {}

  // The next version into *version, raising the row in the transaction
  // when the reserved block is used up.
  Status Next(SqliteConnection& c, uint64_t* version);

  // Around a savepoint: what Mark gave is restored when it is rolled back.
  uint64_t Mark() const { return m_reserved; }
  void RolledBackTo(uint64_t mark) { m_reserved = mark; }
  // Once the transaction's COMMIT succeeded.
  void Committed() { m_counter.reserved = m_reserved; }

 private:
  VersionCounter& m_counter;
  uint64_t m_reserved;  // the row as this transaction has it now
};

}  // namespace varnik::server
