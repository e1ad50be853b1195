/*
 * Carries out logins, reads, locks and writes over the store and the schema. A write is validated
 * on the calling thread, then queued as a closure that checks lock, presence, version and
 * references inside the transaction, and its notice is published afterwards. The waiting forms
 * Update, Save and Delete start the asynchronous ones and block until their done is called. A
 * session that ends, for whatever reason, is first ended in the session table, then logged, and
 * then its watchers are told with no engine mutex held.
 */
#include "core/Engine.h"

#include <algorithm>
#include <condition_variable>

#include "core/Passwords.h"
#include "core/Query.h"
#include "core/SearchFilter.h"
#include "core/Text.h"
#include "core/Validator.h"

namespace varnik::server {

namespace {

// User and host come from outside, so they pass through Log::Clean before they reach a log line.
std::string Describe(const Session& s) {
  return "session " + std::to_string(s.id) + " user '" + Log::Clean(s.user) + "' host '" +
         Log::Clean(s.host) + "'";
}

Status NoObject(const std::string& table, const std::string& name) {
  return Status(VORN_E_NO_OBJECT,
                "No object '" + Bounded(name) + "' in table '" + Bounded(table) + "'.");
}

// An error text quotes a few bounded names.
constexpr size_t kMaxLoggedText = 4 * kMaxQuotedBytes;

}  // namespace

// Members are initialised in the order the class declares them, and several use earlier ones:
// m_log reads m_options, m_refusals and m_logins are given m_log, and m_locks comes out of
// m_sessions. Moving a declaration can break this.
Engine::Engine(Store& store, const SchemaIndex& schema, const Clock& clock, EngineOptions options)
    : m_store(store),
      m_schema(schema),
      m_clock(clock),
      m_options(std::move(options)),
      m_log(m_options.log),
      m_refusals(m_log, clock),
      m_logins(clock, m_log, m_options.loginThrottle),
      m_sessions(store.Sessions()),
      m_locks(m_sessions.Locks()),
      m_writes(store, m_log) {}

// The watchers still waiting are called here, while the members are whole.
Engine::~Engine() { Shutdown(); }

Status Engine::Login(const std::string& user, const std::string& password, const std::string& host,
                     std::shared_ptr<Session>* out) {
  const Status denied(VORN_E_ACCESS_DENIED, "Wrong user name or password.");
  bool readOnly = false;
  if (!m_options.trustLocalUser) {
    Account account;
    // Carries a store failure out of the check below. The check itself can only answer true or
    // false, and a false alone would be reported as a wrong password.
    Status read;
    bool passed = false;
    VARNIK_RETURN_IF_ERROR(m_logins.Check(
        user, host,
        [&] {
          bool found = false;
          read = m_store.GetAccount(user, &account, &found);
          // An unknown user costs the time of a verification too, and gets the same answer as a
          // wrong password, so neither tells whether the name exists.
          if (!found) SpendVerificationTime(password);
          return read.ok() && found && VerifyPassword(account.passwordHash, password);
        },
        &passed));
    // Must come before the test of passed: after a failed read passed is false as well, and the
    // client would be told that its password is wrong.
    VARNIK_RETURN_IF_ERROR(read);
    if (!passed) {
      m_log.Line("login refused: user '" + Log::Clean(user) + "' host '" + Log::Clean(host) + "'");
      return denied;
    }
    readOnly = account.readOnly;
  } else if (user.empty()) {
    return Status(VORN_E_ACCESS_DENIED, "Give a user name.");
  }
  // Two things restrict a session, and the code tells them apart: a read-only account gets
  // kRestrictionQueryOnly, while a read-write account on a read-only server is restricted with
  // code 0. With trustLocalUser no account is read, so only the server's option counts.
  bool restricted = readOnly || m_options.serverReadOnly;
  uint32_t code = readOnly ? wire::kRestrictionQueryOnly : 0;
  *out = m_sessions.Create(user, host, readOnly, restricted, code, m_clock.Now());
  if (!*out) return Status(VORN_E_NOT_CONNECTED, "The server is shutting down.");
  m_log.Line(Describe(**out) + " started" + (restricted ? " (read-only)" : ""));
  return Status::Ok();
}

Status Engine::Authenticate(const std::string& token, std::shared_ptr<Session>* out) {
  return m_sessions.Find(token, m_clock.Now(), out);
}

void Engine::LogEnd(const Session& session, const char* why) {
  // Settles the session's count of refusals first, so that it stands in the log before the line
  // that ends the session.
  m_refusals.SessionEnded(session.id);
  m_log.Line(Describe(session) + " ended: " + why);
}

void Engine::Logout(const Session& session) {
  // False means that the session has already been ended elsewhere; the log line and the calls to
  // the watchers belong to whoever ended it, so they happen once.
  if (!m_sessions.End(session)) return;
  LogEnd(session, "logout");
  EndWatches({&session}, Status(VORN_E_SESSION, "The session has ended."));
}

Status Engine::CheckTable(const std::string& table) const {
  if (!m_schema.HasTable(table))
    return Status(VORN_E_NO_TABLE, "Unknown table '" + Bounded(table) + "'.");
  return Status::Ok();
}

Status Engine::GetObject(const Session&, const std::string& table, const std::string& name,
                         StoredObject* out) {
  VARNIK_RETURN_IF_ERROR(CheckTable(table));
  bool found = false;
  VARNIK_RETURN_IF_ERROR(m_store.Get(table, name, out, &found));
  if (!found) return NoObject(table, name);
  return Status::Ok();
}

Status Engine::GetObjects(const Session&, const std::vector<ObjectKey>& keys, size_t maxBytes,
                          std::vector<StoredObject>* out) {
  out->clear();
  if (keys.size() > static_cast<size_t>(wire::kMaxKeysPerRead))
    return Status(VORN_E_INVALIDARG, "Too many objects asked for in one read.");
  // All tables are checked before the first read, so an unknown table in the last key fails the
  // call with no object read.
  for (const auto& [table, name] : keys) VARNIK_RETURN_IF_ERROR(CheckTable(table));
  size_t bytes = 0;
  for (const auto& [table, name] : keys) {
    // The size is tested before a read, not after, so the answer may pass maxBytes by one object.
    // With maxBytes 1000 and objects of 600 bytes, the second is still read (600 < 1000) and the
    // third is not (1200).
    if (!out->empty() && bytes >= maxBytes) break;
    StoredObject o;
    bool found = false;
    VARNIK_RETURN_IF_ERROR(m_store.Get(table, name, &o, &found));
    if (!found) {
      // Keeps the answers in step with the keys: a missing object takes its place in the list
      // instead of being skipped.
      o = StoredObject();
      o.table = table;
      o.name = name;
    }
    bytes += o.name.size() + o.body.size();
    out->push_back(std::move(o));
  }
  return Status::Ok();
}

Status Engine::StartQuery(const Session&, const std::string& table, const std::string& query,
                          std::unique_ptr<ObjectCursor>* out, bool headersOnly) {
  if (!table.empty()) VARNIK_RETURN_IF_ERROR(CheckTable(table));
  // Stays null for an empty query, which stands for no condition.
  std::unique_ptr<varnik::server::Query> parsed;
  if (!query.empty()) VARNIK_RETURN_IF_ERROR(Query::Parse(query, &parsed));
  std::vector<std::string> tables;
  if (table.empty()) {
    tables.assign(m_schema.schema().tables().begin(), m_schema.schema().tables().end());
  } else {
    tables.push_back(table);
  }
  *out = std::make_unique<ObjectCursor>(m_store, m_schema, std::move(tables), std::move(parsed),
                                        m_options.queryThreads, !headersOnly);
  return Status::Ok();
}

Status Engine::StartSearch(const Session&, std::vector<std::string> tables, std::string text,
                           uint32_t flags, std::unique_ptr<SearchScan>* out) {
  // A walk passes each table once; far more is a client gone wrong.
  constexpr size_t kMaxSearchTables = 4096;
  // Tested before the names are looked up, so an oversized list costs no schema lookups.
  if (tables.size() > kMaxSearchTables)
    return Status(VORN_E_INVALIDARG, "A search names at most 4096 tables.");
  for (const std::string& table : tables) VARNIK_RETURN_IF_ERROR(CheckTable(table));
  return SearchScan::Start(m_store, m_schema, std::move(tables), std::move(text), flags,
                           m_options.searchThreads, out);
}

Status Engine::SearchCandidates(const Session&, const std::string& table, std::string text,
                                uint32_t flags,
                                const std::function<bool(std::vector<std::string>&&)>& sink) {
  VARNIK_RETURN_IF_ERROR(CheckTable(table));
  std::unique_ptr<SearchFilter> filter;
  // The filter is made before the scan starts, so a text it cannot decide fails before sink is
  // called.
  VARNIK_RETURN_IF_ERROR(SearchFilter::Make(m_schema, std::move(text), flags, &filter));
  return ScanSearchCandidates(m_store, table, *filter, sink);
}

// Logs the refusal and gives why back unchanged, so that a caller can refuse and return in one
// statement.
Status Engine::RefuseWrite(const Session& session, const char* what, const std::string& table,
                           const std::string& name, Status why) {
  const std::string text = std::string(what) + " of '" + Log::Clean(table) + "/" +
                           Log::Clean(name) +
                           "' refused: " + Log::Clean(why.ToString(), kMaxLoggedText);
  m_refusals.Refused(session.id, Describe(session), text);
  // A call still running when its session ended may have come after the
  // session's count was written: write and forget it now.
  if (session.ended) m_refusals.SessionEnded(session.id);
  return why;
}

// What a write's steps share, from its checks before the queue to its done.
struct Engine::UpdateWork {
  StoredObject object;
  std::string body;  // as validated and encoded for the store
  ReferenceTargets targets;
  Status valid;
  StoredObject next;  // as stored
  varnik::v1::SaveStep step = varnik::v1::SAVE_STEP_LOCK;
};

// The closures hold session and work, so both live until the queue lets go of them. The second
// closure reads work->next, which the done of StartUpdate and StartSave moves away, so it relies
// on running before done.
void Engine::SubmitUpdate(std::shared_ptr<const Session> session, std::shared_ptr<UpdateWork> work,
                          bool create, uint64_t expectedVersion, WriteQueue::Done done) {
  m_writes.Submit(
      [this, session, work, create, expectedVersion](StoreTransaction& tx) {
        return ApplyUpdate(tx, *session, work->object, create, expectedVersion, work->valid,
                           std::move(work->body), work->targets, &work->next, &work->step);
      },
      [this, session, work, create] {
        Publish(*session, create ? ChangeNotice::Kind::kCreated : ChangeNotice::Kind::kUpdated,
                work->next);
      },
      std::move(done));
}

namespace {

// The session of a caller that waits for the write: it outlives the write.
std::shared_ptr<const Session> Borrowed(const Session& session) {
  // The aliasing constructor with an empty owner gives a pointer that counts and deletes nothing.
  // It may be used only where the caller blocks until done has been called, as Update and Delete
  // do.
  return std::shared_ptr<const Session>(std::shared_ptr<void>(), &session);
}

// A done call waited for on another thread.
class Completion {
 public:
  void Done() {
    std::lock_guard lock(m_mutex);
    m_done = true;
    // Notified with the mutex still held: the waiter cannot leave Wait, and destroy this object on
    // its stack, before notify_one has returned.
    m_changed.notify_one();
  }
  void Wait() {
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [&] { return m_done; });
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_changed;
  bool m_done = false;
};

}  // namespace

Status Engine::Update(const Session& session, const StoredObject& object, bool create,
                      uint64_t expectedVersion, StoredObject* stored) {
  Completion completion;
  Status result;
  // The callback refers to locals of this call, which is sound because Wait does not return before
  // the callback has finished with them. *stored is left as it was when the write fails.
  StartUpdate(Borrowed(session), object, create, expectedVersion,
              [&](const Status& s, StoredObject&& o) {
                result = s;
                if (s.ok()) *stored = std::move(o);
                completion.Done();
              });
  completion.Wait();
  return result;
}

void Engine::StartUpdate(std::shared_ptr<const Session> session, StoredObject object, bool create,
                         uint64_t expectedVersion, UpdateDone done) {
  const char* what = create ? "create" : "update";
  // A refusal found before the queue calls done right here, on the calling thread.
  if (session->restricted)
    return done(
        RefuseWrite(*session, what, object.table, object.name,
                    Status(VORN_E_READ_ONLY, "This session is read-only: nothing was written.")),
        {});
  auto work = std::make_shared<UpdateWork>();
  // Validation and encoding need only the schema and the object, so they run before the queue and
  // do not hold up other writes.
  work->valid = ValidateEncoded(m_schema, object.table, object.name, object.className, object.body,
                                &work->body, &work->targets);
  // An update that is not valid never reaches the queue, unlike a save, whose bad validation is
  // reported by ApplyUpdate.
  if (!work->valid.ok())
    return done(RefuseWrite(*session, what, object.table, object.name, work->valid), {});
  // Moved only now: the validation and the refusal above still read object.
  work->object = std::move(object);
  SubmitUpdate(session, work, create, expectedVersion,
               [work, done = std::move(done)](const Status& s) {
                 done(s, s.ok() ? std::move(work->next) : StoredObject());
               });
}

Status Engine::Save(const std::shared_ptr<Session>& session, const StoredObject& object,
                    bool create, uint64_t expectedVersion, StoredObject* stored,
                    varnik::v1::SaveStep* refused) {
  Completion completion;
  Status result;
  StartSave(session, object, create, expectedVersion,
            [&](const Status& s, StoredObject&& o, varnik::v1::SaveStep step) {
              result = s;
              *refused = step;
              if (s.ok()) *stored = std::move(o);
              completion.Done();
            });
  completion.Wait();
  return result;
}

void Engine::StartSave(std::shared_ptr<Session> session, StoredObject object, bool create,
                       uint64_t expectedVersion, SaveDone done) {
  // Stays false when the session already held the lock. The save then leaves the lock in place at
  // the end, since it was taken for some other purpose than this call.
  bool taken = false;
  // This is also where a save meets the read-only rule and the check of its table and name, all
  // reported as the lock step.
  Status locked = TakeLock(session, object.table, object.name, &taken);
  if (!locked.ok()) return done(locked, {}, varnik::v1::SAVE_STEP_LOCK);
  // Outside the writer, as for Update; reported after the read step.
  auto work = std::make_shared<UpdateWork>();
  // A failure is not returned here but goes along in work, so that the earlier steps can refuse
  // first. An invalid object that has also been changed in the store gets VORN_E_CHANGED, not the
  // validation error.
  work->valid = ValidateEncoded(m_schema, object.table, object.name, object.className, object.body,
                                &work->body, &work->targets);
  work->object = std::move(object);
  SubmitUpdate(session, work, create, expectedVersion,
               [this, session, work, taken, done = std::move(done)](const Status& s) {
                 // Only now that the write is durable (or refused) may another session
                 // lock the object and read it.
                 if (taken) m_locks.Release(*session, work->object.table, work->object.name);
                 // The step is the one ApplyUpdate had reached when it returned.
                 if (!s.ok()) return done(s, {}, work->step);
                 done(s, std::move(work->next), varnik::v1::SAVE_STEP_NONE);
               });
}

Status Engine::CheckVersion(uint64_t expectedVersion, const StoredObject& stored, bool found) {
  // With expectedVersion 7, a stored version 8 fails, and so does an object that is gone; 0 passes
  // in both cases. A create that gives a version fails too, since it gets here only when nothing
  // is stored.
  if (expectedVersion == 0 || (found && stored.version == expectedVersion)) return Status::Ok();
  return Status(VORN_E_CHANGED, "Object '" + Bounded(stored.name) + "' of table '" +
                                    Bounded(stored.table) +
                                    "' has been changed since it was read.");
}

// *step is set ahead of each check, because its value at the moment of return is what a save
// reports. Moving a check means moving its step with it.
Status Engine::ApplyUpdate(StoreTransaction& tx, const Session& session, const StoredObject& object,
                           bool create, uint64_t expectedVersion, const Status& valid,
                           std::string body, const ReferenceTargets& targets, StoredObject* next,
                           varnik::v1::SaveStep* step) {
  const char* what = create ? "create" : "update";
  *step = varnik::v1::SAVE_STEP_LOCK;
  // Asked here and not only at the call: another session may have locked the object while this
  // write stood in the queue, and Update takes no lock of its own.
  Status free = m_locks.CheckWritable(session, object.table, object.name);
  if (!free.ok()) return RefuseWrite(session, what, object.table, object.name, free);
  StoredObject previous;
  bool found = false;
  *step = varnik::v1::SAVE_STEP_READ;
  VARNIK_RETURN_IF_ERROR(tx.Get(object.table, object.name, &previous, &found));
  *step = varnik::v1::SAVE_STEP_WRITE;
  // An existing object refuses the write step of a create, while a missing one refuses the read
  // step of an update; that is why the step goes to write and back to read around this test.
  if (create && found)
    return RefuseWrite(session, what, object.table, object.name,
                       Status(VORN_E_OBJECT_EXISTS, "Object '" + Bounded(object.name) +
                                                        "' already exists in table '" +
                                                        Bounded(object.table) + "'."));
  *step = varnik::v1::SAVE_STEP_READ;
  if (!create && !found)
    return RefuseWrite(session, what, object.table, object.name,
                       NoObject(object.table, object.name));
  previous.table = object.table;  // for the text, when the object is gone
  previous.name = object.name;
  Status current = CheckVersion(expectedVersion, previous, found);
  if (!current.ok()) return RefuseWrite(session, what, object.table, object.name, current);
  *step = varnik::v1::SAVE_STEP_WRITE;
  // Reported only after lock, presence and version, the order in which separate calls would have
  // failed.
  if (!valid.ok()) return RefuseWrite(session, what, object.table, object.name, valid);
  // Looked up through the transaction, so a target is judged by the same state the write is
  // applied to. The stored body goes along for comparison with what the object referred to before,
  // and is empty for a new object.
  Status targetsExist = CheckReferenceTargets(tx, object, targets, found ? previous.body : "");
  if (!targetsExist.ok())
    return RefuseWrite(session, what, object.table, object.name, targetsExist);
  next->table = object.table;
  next->name = object.name;
  next->className = object.className;
  // Taken when the write is applied, not when it was asked for, so time spent in the queue does
  // not make a later version look older.
  next->modifiedTime = m_clock.Now();
  next->modifier = session.user;
  next->modifierHost = session.host;
  next->body = std::move(body);
  // Put fills in the version, which completes next for the notice and the caller.
  return tx.Put(*next, &next->version);
}

Status Engine::Delete(const Session& session, const std::string& table, const std::string& name,
                      uint64_t expectedVersion) {
  Completion completion;
  Status result;
  StartDelete(Borrowed(session), table, name, expectedVersion, [&](const Status& s) {
    result = s;
    completion.Done();
  });
  completion.Wait();
  return result;
}

void Engine::StartDelete(std::shared_ptr<const Session> session, std::string table,
                         std::string name, uint64_t expectedVersion, DeleteDone done) {
  if (session->restricted)
    return done(
        RefuseWrite(*session, "delete", table, name,
                    Status(VORN_E_READ_ONLY, "This session is read-only: nothing was deleted.")));
  Status known = CheckTable(table);
  // The refusal still needs table and name, so they are moved into current only after this.
  if (!known.ok()) return done(RefuseWrite(*session, "delete", table, name, known));
  auto current = std::make_shared<StoredObject>();  // its class goes into the notice
  current->table = std::move(table);
  current->name = std::move(name);
  m_writes.Submit(
      [this, session, current, expectedVersion](StoreTransaction& tx) {
        // Copies, because the Get below writes into *current: references to its own table and name
        // would change during the call.
        const std::string table = current->table;
        const std::string name = current->name;
        Status free = m_locks.CheckWritable(*session, table, name);
        if (!free.ok()) return RefuseWrite(*session, "delete", table, name, free);
        bool found = false;
        VARNIK_RETURN_IF_ERROR(tx.Get(table, name, current.get(), &found));
        // Put back for the error text and the notice, which need both even when nothing was found.
        current->table = table;
        current->name = name;
        // For a missing object the answer depends on the version: with expectedVersion 5 this
        // gives VORN_E_CHANGED, with 0 it passes and the Delete below reports that there is no
        // object.
        Status same = CheckVersion(expectedVersion, *current, found);
        if (!same.ok()) return RefuseWrite(*session, "delete", table, name, same);
        VARNIK_RETURN_IF_ERROR(tx.Delete(table, name, &found));
        if (!found) return NoObject(table, name);
        // The notice tells who deleted the object and when, so these replace the data of its last
        // write. The class stays as read, and version 0 says that no version is left.
        current->modifiedTime = m_clock.Now();
        current->modifier = session->user;
        current->modifierHost = session->host;
        current->version = 0;
        return Status::Ok();
      },
      [this, session, current] { Publish(*session, ChangeNotice::Kind::kDeleted, *current); },
      std::move(done));
}

void Engine::Publish(const Session& writer, ChangeNotice::Kind kind, const StoredObject& object) {
  // A listener that comes just after this test misses this one notice.
  if (m_notices.ListenerCount() == 0) return;  // nobody to tell: build nothing
  // The notice carries the object's header data without its body.
  auto notice = std::make_shared<ChangeNotice>();
  notice->kind = kind;
  notice->table = object.table;
  notice->name = object.name;
  notice->className = object.className;
  notice->modifiedTime = object.modifiedTime;
  notice->modifier = object.modifier;
  notice->modifierHost = object.modifierHost;
  notice->version = object.version;
  // The writer's id goes along so that the hub can leave that session out.
  m_notices.Publish(writer.id, std::move(notice));
}

Status Engine::AcquireLock(const std::shared_ptr<Session>& session, const std::string& table,
                           const std::string& name) {
  // An explicit lock has no use for knowing whether it was already held, hence no taken.
  return TakeLock(session, table, name, nullptr);
}

Status Engine::TakeLock(const std::shared_ptr<Session>& session, const std::string& table,
                        const std::string& name, bool* taken) {
  // Comes before the checks of table and name, so a read-only session hears of that first,
  // whatever it asks for.
  if (session->restricted)
    return RefuseWrite(*session, "lock", table, name,
                       Status(VORN_E_READ_ONLY, "This session is read-only: it takes no locks."));
  VARNIK_RETURN_IF_ERROR(CheckTable(table));
  if (name.empty()) return Status(VORN_E_NO_NAME, "A lock needs an object name.");
  // The same bound as for a written object's name: a lock is held in memory.
  if (name.size() > kMaxNameBytes) return Status(VORN_E_TOO_LARGE, "the object name is too long");
  Status got = m_locks.Acquire(session, table, name, m_options.maxLocksPerSession, taken);
  // Only this failure of Acquire is logged as a refusal; the others, such as a lock held by
  // another session, go back to the client unlogged.
  if (got.code() == VORN_E_TOO_LARGE) return RefuseWrite(*session, "lock", table, name, got);
  return got;
}

Status Engine::ReleaseLock(const Session& session, const std::string& table,
                           const std::string& name) {
  return m_locks.Release(session, table, name);
}

Engine::WatchId Engine::WatchSession(const std::shared_ptr<Session>& session,
                                     std::function<void(const Status&)> onEnd) {
  return AddWatch(session, std::move(onEnd), true);
}

Engine::WatchId Engine::WatchEnd(const std::shared_ptr<Session>& session,
                                 std::function<void(const Status&)> onEnd) {
  return AddWatch(session, std::move(onEnd), false);
}

Engine::WatchId Engine::AddWatch(const std::shared_ptr<Session>& session,
                                 std::function<void(const Status&)> onEnd, bool holds) {
  // Ids start at 1, since the counter is raised before use, which leaves 0 free to mean that no
  // watch was made.
  WatchId id;
  {
    // Listed before the session is looked up again: a session ending from
    // now on finds the watch (and calls onEnd), whoever comes first.
    std::lock_guard lock(m_watchMutex);
    id = ++m_lastWatch;
    m_watches[id] = Watch{session, std::move(onEnd), holds};
  }
  std::shared_ptr<Session> live;
  // A holding watch is counted in the session table, which suspends the idle time-out; the other
  // kind only asks whether the session is still there.
  const bool alive = holds ? m_sessions.StartWatch(*session)
                           : m_sessions.Find(session->token, m_clock.Now(), &live).ok();
  if (alive) return id;
  std::lock_guard lock(m_watchMutex);
  // Takes back the entry listed above, as the caller gets no id with which to close it.
  m_watches.erase(id);
  return 0;
}

void Engine::EndWatch(WatchId watch, bool clientLeft) {
  std::shared_ptr<Session> session;
  bool holds = false;
  {
    std::lock_guard lock(m_watchMutex);
    auto it = m_watches.find(watch);
    // Nothing to do when the session's end has already taken the watch out, or for id 0.
    if (it == m_watches.end()) return;
    // What is needed is taken out under the mutex and used after it is released, since EndWatches
    // below locks the same mutex, which is not recursive.
    session = std::move(it->second.session);
    holds = it->second.holds;
    m_watches.erase(it);
  }
  // A watch made by WatchEnd was never counted, so there is nothing to give back and it does not
  // end the session.
  if (!holds) return;
  m_sessions.StopWatch(*session);
  if (clientLeft && m_sessions.End(*session)) {
    LogEnd(*session, "notice stream closed");
    // This watch is already off the list, so only the session's other watches are called.
    EndWatches({session.get()}, Status(VORN_E_NOT_CONNECTED, "The notice stream was closed."));
  }
}

// Takes the watches off the list under the mutex and calls them afterwards. An onEnd that came
// back into EndWatch with the mutex held would block for good; and since each entry is erased as
// its call is collected, it cannot be called twice.
void Engine::EndWatches(const std::vector<const Session*>& ended, const Status& why) {
  if (ended.empty()) return;
  std::vector<std::function<void(const Status&)>> calls;
  {
    std::lock_guard lock(m_watchMutex);
    for (auto it = m_watches.begin(); it != m_watches.end();) {
      // Sessions are matched by address, so callers must pass the very object the watch holds, not
      // a copy of it.
      if (std::find(ended.begin(), ended.end(), it->second.session.get()) != ended.end()) {
        calls.push_back(std::move(it->second.onEnd));
        it = m_watches.erase(it);
      } else {
        ++it;
      }
    }
  }
  for (const auto& call : calls) call(why);
}

void Engine::ExpireIdleSessions() {
  // The returned pointers keep the sessions alive while ended refers to them by raw pointer.
  const auto sessions = m_sessions.EndIdle(m_options.idleTimeoutSeconds, m_clock.Now());
  std::vector<const Session*> ended;
  for (const auto& s : sessions) {
    LogEnd(*s, "idle time-out");
    ended.push_back(s.get());
  }
  EndWatches(ended, Status(VORN_E_SESSION, "The session has ended."));
}

void Engine::Shutdown() {
  // The destructor calls this again after an explicit Shutdown; with no sessions left to end,
  // EndWatches returns at once.
  const auto sessions = m_sessions.EndAll();
  std::vector<const Session*> ended;
  for (const auto& s : sessions) {
    LogEnd(*s, "server stopping");
    ended.push_back(s.get());
  }
  // Streams end here with VORN_E_NOT_CONNECTED, while a logout or an idle time-out gives
  // VORN_E_SESSION, so a client can tell a stopping server from a session that is over.
  EndWatches(ended, Status(VORN_E_NOT_CONNECTED, "The server is shutting down."));
}

}  // namespace varnik::server
