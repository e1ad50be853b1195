// The management server's logic, free of any transport: logins and
// sessions, reads, queries, validated writes with server-set modification
// data, locks, the read-only rules and the log. The gRPC service is a thin
// adapter over it; tests call it directly.
//
// Threads: every member may be called from any thread at once. Writes are
// applied one after another (those that arrive together share one commit, see
// WriteQueue); each gives the object a new version. Modification times are
// the clock's, so two writes within one second may carry the same time: the
// version tells them apart. Every committed write is published to the other
// sessions' notice queues (Notices()) once durable, in commit order.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "core/ChangeNotices.h"
#include "core/Clock.h"
#include "core/Log.h"
#include "core/LoginThrottle.h"
#include "core/ObjectCursor.h"
#include "core/ReferenceTargets.h"
#include "core/RefusalLog.h"
#include "core/SchemaIndex.h"
#include "core/SearchScan.h"
#include "core/Sessions.h"
#include "core/Store.h"
#include "core/WriteQueue.h"

namespace varnik::server {

struct EngineOptions {
  // A session with no open notice stream ends after this long without a call.
  int64_t idleTimeoutSeconds = 1800;
  // Every session is restricted (code 0): nobody writes.
  bool serverReadOnly = false;
  // The embedded server: any user name logs in read-write without a password.
  bool trustLocalUser = false;
  // Password checks at once, and the waits after failed logins.
  LoginThrottleOptions loginThrottle;
  // Threads one query over several tables reads them with.
  size_t queryThreads = 4;
  // Threads one search over several tables (StartSearch) reads them with.
  size_t searchThreads = 8;
  std::string serverName = "varnik-server";
  bool log = true;
  // The most locks one session may hold at once. The editor holds one per
  // object being saved; far more means a client gone wrong.
  size_t maxLocksPerSession = 10000;
  // The most change notices waiting for one session's stream; past that
  // they are dropped for one resync notice.
  size_t maxQueuedNotices = NoticeHub::kDefaultCapacity;
};

class Engine {
 public:
  // store, schema and clock must outlive the engine.
  Engine(Store& store, const SchemaIndex& schema, const Clock& clock, EngineOptions options);
  ~Engine();

  const SchemaIndex& schema() const { return m_schema; }
  const EngineOptions& options() const { return m_options; }

  // host: the client's host as the connection shows it (never from the
  // client's own words). Wrong or unknown user: VORN_E_ACCESS_DENIED.
  Status Login(const std::string& user, const std::string& password, const std::string& host,
               std::shared_ptr<Session>* out);
  // VORN_E_SESSION for a missing, unknown or ended token.
  Status Authenticate(const std::string& token, std::shared_ptr<Session>* out);
  void Logout(const Session& session);

  Status GetObject(const Session& session, const std::string& table, const std::string& name,
                   StoredObject* out);
  // The objects named by keys (table, name), in that order, until their
  // bodies reach about maxBytes (at least one is read): out[i] answers
  // keys[i], and fewer answers than keys means the rest is to be asked for
  // again. An object that does not exist is answered by its table and name
  // alone (version 0). More than wire::kMaxKeysPerRead keys, or an unknown
  // table, fail the whole read.
  using ObjectKey = std::pair<std::string, std::string>;
  Status GetObjects(const Session& session, const std::vector<ObjectKey>& keys, size_t maxBytes,
                    std::vector<StoredObject>* out);
  // The objects of the table (all tables, in schema order, when table is
  // empty) that match query (empty: all), in name order, read page by page.
  // A malformed query or an unknown table fails here, before anything is read.
  // headersOnly: the objects come without their bodies.
  Status StartQuery(const Session& session, const std::string& table, const std::string& query,
                    std::unique_ptr<ObjectCursor>* out, bool headersOnly = false);
  // Find's candidates in several tables at once (core/SearchScan.h), the
  // tables in the order given. Fails before anything is read for an unknown
  // table or a text the filter cannot decide.
  Status StartSearch(const Session& session, std::vector<std::string> tables, std::string text,
                     uint32_t flags, std::unique_ptr<SearchScan>* out);
  // Find's candidates in one table (core/SearchFilter.h), in name order, a
  // page at a time; sink returns false to stop. An unknown table, or a text
  // the filter cannot decide for, fails before anything is given.
  Status SearchCandidates(const Session& session, const std::string& table, std::string text,
                          uint32_t flags,
                          const std::function<bool(std::vector<std::string>&&)>& sink);
  // Writes object.table/name/className/body; create: it must not exist yet,
  // else it must exist. The modification data come from the session and the
  // clock, the version from the store; *stored receives the object as
  // stored. expectedVersion: 0, or the version the stored object must still
  // have (else VORN_E_CHANGED), checked in the write's transaction.
  Status Update(const Session& session, const StoredObject& object, bool create,
                uint64_t expectedVersion, StoredObject* stored);
  // expectedVersion as for Update.
  Status Delete(const Session& session, const std::string& table, const std::string& name,
                uint64_t expectedVersion = 0);
  // The editor's save in one call: takes the object's lock unless another
  // session holds it, then writes as Update does, and releases the lock it
  // took once the write is durable or refused. Refusals come in the order of
  // those steps, as the lock, read and write calls one after another would
  // give them, and *refused names the step (SAVE_STEP_NONE when written): the
  // lock's, the object not as read (changed, or gone), or the write's own.
  Status Save(const std::shared_ptr<Session>& session, const StoredObject& object, bool create,
              uint64_t expectedVersion, StoredObject* stored, varnik::v1::SaveStep* refused);

  // Update, Delete and Save without waiting for the commit: done gets what
  // they would return (and the object as stored, and the step of a save
  // that refused) once the write is durable or refused. It runs on the
  // calling thread, or on the write queue's thread that syncs the write,
  // and must be quick. The session is held until then.
  using UpdateDone = std::function<void(const Status&, StoredObject&&)>;
  void StartUpdate(std::shared_ptr<const Session> session, StoredObject object, bool create,
                   uint64_t expectedVersion, UpdateDone done);
  using DeleteDone = std::function<void(const Status&)>;
  void StartDelete(std::shared_ptr<const Session> session, std::string table, std::string name,
                   uint64_t expectedVersion, DeleteDone done);
  using SaveDone = std::function<void(const Status&, StoredObject&&, varnik::v1::SaveStep)>;
  void StartSave(std::shared_ptr<Session> session, StoredObject object, bool create,
                 uint64_t expectedVersion, SaveDone done);
  Status AcquireLock(const std::shared_ptr<Session>& session, const std::string& table,
                     const std::string& name);
  Status ReleaseLock(const Session& session, const std::string& table, const std::string& name);

  // A notice stream of the session opened: until EndWatch, the session has
  // no idle time-out, and onEnd is called once, on the thread that ends the
  // session, when it ends or the engine shuts down (with the status the
  // stream ends with). Gives 0, and never calls onEnd, when the session has
  // already ended.
  using WatchId = uint64_t;
  WatchId WatchSession(const std::shared_ptr<Session>& session,
                       std::function<void(const Status&)> onEnd);
  // The stream of watch closed; clientLeft: the client closed it or went
  // away, which ends the session. onEnd is not called after this returns.
  void EndWatch(WatchId watch, bool clientLeft);
  // As WatchSession, for a stream that only needs to hear of the end (the
  // read stream): the session keeps its idle time-out, and EndWatch with
  // clientLeft false is the only way the watch is closed.
  WatchId WatchEnd(const std::shared_ptr<Session>& session,
                   std::function<void(const Status&)> onEnd);
  // Ends sessions idle past the time-out; call about once a second.
  void ExpireIdleSessions();
  // Ends every session and releases every watcher; no session starts after.
  void Shutdown();

  size_t SessionCount() const { return m_sessions.Count(); }

  // Where the notice streams listen for the changes other sessions commit.
  NoticeHub& Notices() { return m_notices; }

 private:
  Status RefuseWrite(const Session& session, const char* what, const std::string& table,
                     const std::string& name, Status why);
  // The part of Update that runs in the write transaction: lock, presence,
  // version, then valid (the validation's result, which Save reports only
  // after those), the targets of its references and the modification data;
  // *next is filled but not yet durable. *step: the step of a save each
  // check belongs to, as it goes.
  Status ApplyUpdate(StoreTransaction& tx, const Session& session, const StoredObject& object,
                     bool create, uint64_t expectedVersion, const Status& valid, std::string body,
                     const ReferenceTargets& targets, StoredObject* next,
                     varnik::v1::SaveStep* step);
  // An update or a save's write, validated and waiting for the write queue.
  struct UpdateWork;
  // Queues work's write (ApplyUpdate) and its notice; done as the queue's.
  void SubmitUpdate(std::shared_ptr<const Session> session, std::shared_ptr<UpdateWork> work,
                    bool create, uint64_t expectedVersion, WriteQueue::Done done);
  // AcquireLock; *taken tells whether it took the lock (it was free).
  Status TakeLock(const std::shared_ptr<Session>& session, const std::string& table,
                  const std::string& name, bool* taken);
  // VORN_E_CHANGED unless expectedVersion is 0 or the stored object's.
  static Status CheckVersion(uint64_t expectedVersion, const StoredObject& stored, bool found);
  Status CheckTable(const std::string& table) const;
  void LogEnd(const Session& session, const char* why);
  // Ends the watches of the sessions ended, calling their onEnd with why.
  void EndWatches(const std::vector<const Session*>& ended, const Status& why);
  // Tells the other sessions of a write that is now durable.
  void Publish(const Session& writer, ChangeNotice::Kind kind, const StoredObject& object);

  Store& m_store;
  const SchemaIndex& m_schema;
  const Clock& m_clock;
  const EngineOptions m_options;
  Log m_log;
  RefusalLog m_refusals;
  LoginThrottle m_logins;
  SessionTable& m_sessions;  // the store's
  LockTable& m_locks;        // the sessions'
  WriteQueue m_writes;       // every update and delete: read-check-write of an object
  NoticeHub m_notices;
  // WatchSession (holds: counted in the session table) or WatchEnd.
  WatchId AddWatch(const std::shared_ptr<Session>& session,
                   std::function<void(const Status&)> onEnd, bool holds);
  struct Watch {
    std::shared_ptr<Session> session;
    std::function<void(const Status&)> onEnd;
    bool holds = true;  // counted in the session table (no idle time-out)
  };
  std::mutex m_watchMutex;  // guards the two below
  std::map<WatchId, Watch> m_watches;
  WatchId m_lastWatch = 0;
};

}  // namespace varnik::server
