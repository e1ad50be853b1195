// The Store on one SQLite file in WAL mode.
//
// Durability: a write that returned survives a crash of the process and of
// the machine. The writer's connection commits with synchronous=NORMAL and
// the log is synced apart (SyncLog, LogSync), so that the next transaction
// is applied while the disk takes the last one: the write queue commits with
// CommitUnsynced (reads may see such a commit before its sync) and tells a
// write only after the sync that covers it; every other write here (Put,
// Delete, the accounts, Commit) syncs before it returns. Readers keep
// synchronous=FULL; they write nothing. NORMAL keeps the file consistent
// across a crash in WAL mode: SQLite syncs the log before each checkpoint
// copies it into the database, the database after the checkpoint, and the
// log's header when the log is reused from its start; what it leaves out is
// the sync at each commit, the one SyncLog makes (a fdatasync here takes
// about 115 us).
//
// Threads: writes go through one connection under a mutex (a transaction
// from Begin holds it until it ends); reads (Get, ScanPage) use a bounded
// pool of further connections, each taken for one short read only, so a
// listing does not hold up writers (WAL readers see a snapshot) and the
// number of open files does not grow with the number of clients.
//
// Versions come from a counter given from memory in blocks that the file
// records (VersionBlocks.h). Sessions and locks live in this process's memory: the file is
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
#include "core/VersionBlocks.h"

namespace varnik::server {

class LogSync;           // core/LogSync.h
class SqliteConnection;  // core/SqliteConnection.h

// How the store uses memory and connections.
struct SqliteSettings {
  // The most reader connections open at once; a read waits while all of
  // them are busy (each is held for one short read).
  size_t readers = 8;
  // The page cache of each connection. With the map it holds what the map
  // does not serve: pages in the write-ahead log, pages being written.
  int64_t cacheBytes = int64_t(32) << 20;
  // The memory map of each connection, through which reads take pages
  // without a copy or a system call; 0: none. kMapForFile: twice the file's
  // size when it is opened, at least 256 MiB, so that it grows into it.
  // SQLite maps at most about 2 GiB; beyond, pages are read as without it.
  static constexpr int64_t kMapForFile = -1;
  int64_t mapBytes = kMapForFile;
};

class SqliteStore final : public Store {
 public:
  enum class Mode {
    kCreate,        // the file must not exist; it is created
    kOpenExisting,  // the file must exist and be a Varnik database
  };
  static Status Open(const std::string& path, Mode mode, std::unique_ptr<SqliteStore>* out,
                     const SqliteSettings& settings = SqliteSettings());
  ~SqliteStore() override;

  Status SaveSchema(const varnik::v1::Schema& schema) override;
  Status LoadSchema(varnik::v1::Schema* schema) override;
  Status Get(const std::string& table, const std::string& name, StoredObject* out,
             bool* found) override;
  Status Put(const StoredObject& object) override;
  Status PutAll(const std::vector<StoredObject>& objects) override;
  Status Delete(const std::string& table, const std::string& name, bool* found) override;
  Status Begin(std::unique_ptr<StoreTransaction>* out) override;
  Status SyncLog() override;
  void PrepareWrite() override;
  void ReleasePrepared() override;
  Status ScanPage(const PageRequest& request, Page* out) override;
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
  // writer: the connection that writes, whose commits do not sync the log.
  Status OpenConnection(bool create, bool writer, std::unique_ptr<SqliteConnection>* out);
  // Runs work in a transaction of the writer, committed and synced when work
  // succeeds.
  // REQUIRES: the writer is free (m_writeMutex held, or not yet shared).
  Status InTransaction(const std::function<Status(VersionReservation&)>& work);
  // written, and once it succeeded, the log synced: for a write that must be
  // durable when it returns.
  Status Durable(Status written);
  // The error every write gets once a sync has failed; ok before.
  Status Writable() const;
  // m_writeMutex, held, with no transaction started ahead left open.
  std::unique_lock<std::mutex> TakeWriter();
  // Rolls back the transaction started ahead, if any.
  // REQUIRES: m_writeMutex held.
  void EndPrepared();
  std::unique_ptr<SqliteConnection> TakeReader(Status* status);
  void GiveBackReader(std::unique_ptr<SqliteConnection> reader);

  const std::string m_path;
  SqliteSettings m_settings;  // the map's size resolved; set in Open, before any connection
  std::mutex m_writeMutex;    // guards m_writer; held by an open Transaction
  std::unique_ptr<SqliteConnection> m_writer;
  std::unique_ptr<LogSync> m_log;  // of m_writer's log; set in Open
  bool m_prepared = false;         // guarded by m_writeMutex: PrepareWrite's transaction is open
  VersionCounter m_versions;       // guarded by m_writeMutex; loaded in Open
  const size_t m_maxReaders;
  std::mutex m_poolMutex;  // guards m_idleReaders and m_openReaders
  std::condition_variable m_readerFree;
  std::vector<std::unique_ptr<SqliteConnection>> m_idleReaders;
  size_t m_openReaders = 0;  // idle or taken
  MemorySessionTable m_sessions;
};

// The exclusive upper bound of the names that start with prefix in byte
// order; empty when there is none (a prefix of only 0xFF bytes).
std::string PrefixUpperBound(const std::string& prefix);

}  // namespace varnik::server
