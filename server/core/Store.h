// The server's state behind a small interface, so that another engine can be
// added and tests can inject faults: the schema, one record per top-level
// object (owned objects live inside its body) with its version, the
// accounts, and the sessions with the object locks they own.
//
// Several servers over one shared engine must all see the same versions,
// sessions and locks, so these belong to the store, not to a server. A store
// whose file one server holds alone (SQLite, see FileLock) may keep sessions
// and locks in that server's memory; a shared engine keeps them in its
// database.
//
// Threads: every member may be called from any thread; implementations
// serialise writes themselves. A successful write is durable when it returns,
// but for a transaction committed with CommitUnsynced, which is durable once
// a SyncLog begun after it has succeeded.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/Status.h"
#include "varnik.pb.h"

namespace varnik::server {

class SessionTable;  // core/Sessions.h

struct StoredObject {
  std::string table;
  std::string name;
  std::string className;
  int64_t modifiedTime = 0;  // seconds since 1970; 0 = none
  std::string modifier;
  std::string modifierHost;
  std::string body;  // encoded ObjectBody
  // Given by the store on every write, from one counter of the whole
  // database that never goes back: a deleted object created again gets a
  // new one. 0 = never written. Whatever a Put is given here is ignored.
  uint64_t version = 0;
};

// Looks at one row of a listing in place, before anything of it is copied:
// its name, class and encoded body, valid during the call only.
using RowFilter =
    std::function<bool(std::string_view name, std::string_view className, std::string_view body)>;

// One page of a listing: the objects of the table whose name starts with
// namePrefix (empty: all), lies in [lowest, below) (each empty: no bound)
// and, when after is given, sorts after *after, in name order (descending:
// from the top down, after *after meaning below it), that the filter (when
// given) accepts; at most maxCount of them, and no more once their names
// and bodies reach maxBytes (at least one). The store looks at no more than
// maxRows rows, accepted or not, so that a filter refusing nearly all still
// gives short reads.
struct PageRequest {
  std::string_view table;
  std::string_view namePrefix;
  const std::string* after = nullptr;
  std::string_view lowest = {};
  std::string_view below = {};
  bool descending = false;
  size_t maxCount = 500;
  size_t maxBytes = 1 << 20;
  // Without bodies the objects come with empty bodies, and the store reads
  // them only for a filter that reads bodies.
  bool bodies = true;
  const RowFilter* filter = nullptr;
  bool filterReadsBodies = true;  // false: the filter is shown empty bodies
  size_t maxRows = 4096;
};

struct Page {
  std::vector<StoredObject> objects;
  // Rows follow the last one looked at, whose name is lastRead (the next
  // page goes on after it; set when a row was looked at).
  bool more = false;
  std::string lastRead;
};

struct Account {
  std::string name;
  std::string passwordHash;  // argon2id string form (crypto_pwhash_str)
  bool readOnly = false;
};

// Several writes in one transaction, made durable together by one Commit.
// Its reads see its own earlier writes; nobody else sees them before Commit.
// Destroyed without a successful Commit, it is rolled back. While it lives
// it holds the store's writer: every other write of the store waits.
//
// Threads: one thread at a time.
class StoreTransaction {
 public:
  virtual ~StoreTransaction() = default;

  virtual Status Get(const std::string& table, const std::string& name, StoredObject* out,
                     bool* found) = 0;
  // Whether the object exists, for a check that needs nothing of it: a store
  // answers without reading its body.
  virtual Status Exists(const std::string& table, const std::string& name, bool* found) {
    StoredObject object;
    return Get(table, name, &object, found);
  }
  // Inserts or replaces the object under the next version, which *version
  // receives (when not null).
  virtual Status Put(const StoredObject& object, uint64_t* version) = 0;
  virtual Status Delete(const std::string& table, const std::string& name, bool* found) = 0;
  // Runs step as a unit of its own: when step fails, what it wrote is undone
  // and the transaction goes on without it. Returns step's status. A failure
  // that takes the whole transaction with it (the database rolled it back)
  // makes every later call and Commit fail.
  virtual Status Savepoint(const std::function<Status()>& step) = 0;
  // Durable when it succeeds; when it fails, nothing of the transaction is
  // written.
  virtual Status Commit() = 0;
  // Commit without waiting for the disk: when it succeeds the changes are
  // visible to the store's reads, and durable once a Store::SyncLog begun
  // after it has succeeded; when it fails, nothing of the transaction is
  // written. A store whose commits are durable by themselves keeps this.
  virtual Status CommitUnsynced() { return Commit(); }
};

class Store {
 public:
  virtual ~Store() = default;

  virtual Status SaveSchema(const varnik::v1::Schema& schema) = 0;
  virtual Status LoadSchema(varnik::v1::Schema* schema) = 0;

  // *found tells whether the object exists; *out is filled when it does.
  virtual Status Get(const std::string& table, const std::string& name, StoredObject* out,
                     bool* found) = 0;
  // Inserts or replaces one object in its own transaction, under the next
  // version.
  virtual Status Put(const StoredObject& object) = 0;
  // Inserts or replaces many objects in one transaction (bulk loading), each
  // under a version of its own.
  virtual Status PutAll(const std::vector<StoredObject>& objects) = 0;
  virtual Status Delete(const std::string& table, const std::string& name, bool* found) = 0;
  // Starts a write transaction; waits while another one is open.
  virtual Status Begin(std::unique_ptr<StoreTransaction>* out) = 0;
  // Makes every transaction committed (CommitUnsynced) before the call
  // durable. May run while a transaction is open on another thread, so
  // that the next one is applied during the sync. Once it has failed, the
  // store refuses every later write with its error.
  virtual Status SyncLog() { return Status::Ok(); }
  // Starts the next write transaction ahead of its Begin, when nothing
  // holds the writer, so that a write arriving while the store is idle
  // finds it started; the next Begin takes it, and any other use of the
  // writer ends it first. It holds the database's write lock, which other
  // processes (an account command while serving) must get back: the caller
  // ends it with ReleasePrepared once no write has come for a while. A store
  // without such a start keeps both.
  virtual void PrepareWrite() {}
  virtual void ReleasePrepared() {}

  // One page of a listing, in a read transaction of its own that has ended
  // when this returns: a listing that waits on its client between pages
  // holds nothing in the store, so writes and checkpoints go on. A page is
  // one consistent snapshot; the pages of one listing need not be the same
  // one.
  virtual Status ScanPage(const PageRequest& request, Page* out) = 0;

  virtual Status GetAccount(const std::string& name, Account* out, bool* found) = 0;
  virtual Status PutAccount(const Account& account) = 0;
  virtual Status DeleteAccount(const std::string& name, bool* found) = 0;
  virtual Status ListAccounts(std::vector<Account>* out) = 0;

  // The live sessions of the database and the object locks they own; lives
  // as long as the store.
  virtual SessionTable& Sessions() = 0;
};

}  // namespace varnik::server
