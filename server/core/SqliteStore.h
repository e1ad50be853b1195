// The Store on one SQLite file in WAL mode.
//
// Durability: synchronous=FULL, so a write that returned survives a crash of
// the process and of the machine (WAL alone already survives a killed
// process; FULL adds a sync of the log at each commit, some 4,500 to 6,000
// single-row commits per second on the development machine; writes arriving
// together share one commit, see WriteQueue).
//
// Threads: writes go through one connection under a mutex (a transaction
// from Begin holds it until it ends); reads (Get, ScanPage) use a bounded
// pool of further connections, each taken for one short read only, so a
// listing does not hold up writers (WAL readers see a snapshot) and the
// number of open files does not grow with the number of clients.
//
// Versions come from a counter in the file, raised in each write's own
// transaction. Sessions and locks live in this process's memory: the file is
// held by one server alone (FileLock), so no other server needs to see them.
#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/MemorySessions.h"
#include "core/Store.h"

struct sqlite3;
struct sqlite3_stmt;

namespace varnik::server {

class SqliteStore final : public Store {
 public:
  enum class Mode {
    kCreate,        // the file must not exist; it is created
    kOpenExisting,  // the file must exist and be a Varnik database
  };
  // readers: the most reader connections open at once; a read waits while
  // all of them are busy (each is held for one short read).
  static constexpr size_t kDefaultReaders = 8;
  static Status Open(const std::string& path, Mode mode, std::unique_ptr<SqliteStore>* out,
                     size_t readers = kDefaultReaders);
  ~SqliteStore() override;

  Status SaveSchema(const varnik::v1::Schema& schema) override;
  Status LoadSchema(varnik::v1::Schema* schema) override;
  Status Get(const std::string& table, const std::string& name, StoredObject* out,
             bool* found) override;
  Status Put(const StoredObject& object) override;
  Status PutAll(const std::vector<StoredObject>& objects) override;
  Status Delete(const std::string& table, const std::string& name, bool* found) override;
  Status Begin(std::unique_ptr<StoreTransaction>* out) override;
  Status ScanPage(const std::string& table, const std::string& namePrefix, const std::string* after,
                  size_t maxCount, size_t maxBytes, bool withBodies, std::vector<StoredObject>* out,
                  bool* more) override;
  Status GetAccount(const std::string& name, Account* out, bool* found) override;
  Status PutAccount(const Account& account) override;
  Status DeleteAccount(const std::string& name, bool* found) override;
  Status ListAccounts(std::vector<Account>* out) override;
  SessionTable& Sessions() override { return m_sessions; }

  // SQLite's own check of the whole file (PRAGMA integrity_check) in one
  // read transaction of a reader; *problems receives what it reports, empty
  // when the file is sound.
  Status IntegrityCheck(std::vector<std::string>* problems);

 private:
  class Transaction;

  class Reader;

  SqliteStore(std::string path, size_t readers);
  Status OpenConnection(bool create, sqlite3** out);
  // Runs work in a transaction of the writer, committed when work succeeds.
  // REQUIRES: the writer is free (m_writeMutex held, or not yet shared).
  Status InTransaction(const std::function<Status()>& work);
  sqlite3* TakeReader(Status* status);
  void GiveBackReader(sqlite3* db);

  const std::string m_path;
  std::mutex m_writeMutex;  // guards m_writer; held by an open Transaction
  sqlite3* m_writer = nullptr;
  const size_t m_maxReaders;
  std::mutex m_poolMutex;  // guards m_idleReaders and m_openReaders
  std::condition_variable m_readerFree;
  std::vector<sqlite3*> m_idleReaders;
  size_t m_openReaders = 0;  // idle or taken
  MemorySessionTable m_sessions;
};

// The exclusive upper bound of the names that start with prefix in byte
// order; empty when there is none (a prefix of only 0xFF bytes).
std::string PrefixUpperBound(const std::string& prefix);

}  // namespace varnik::server
