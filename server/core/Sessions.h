// Sessions and object locks.
//
// A session is made by a login and named by a random token; it ends at
// logout, when its notice stream closes, when it has been idle too long, or
// when the server stops. Every lock a session holds is freed when it ends.
// A lock belongs to one session; taking it again from the same session is a
// no-op, taking it from another fails and names the holder.
//
// These tables keep everything in this process's memory: what a store whose
// file one server holds alone gives (Store::Sessions). Times come from the
// caller, so that one clock (the engine's) drives them.
//
// Threads: every member of LockTable and SessionTable may be called from any
// thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/Status.h"

namespace varnik::server {

struct Session {
  uint64_t id = 0;    // small number for the log; not a secret
  std::string token;  // the secret; never logged
  std::string user;
  std::string host;  // the client's host as the server sees it
  bool readOnly = false;
  bool restricted = false;
  uint32_t restrictionCode = 0;
  std::atomic<int64_t> lastUsed{0};
  std::atomic<bool> ended{false};  // set before its locks are freed
};

class LockTable {
 public:
  // OK when the lock was free or already held by session; else VORN_E_LOCKED
  // naming the holder's account and host, or VORN_E_TOO_LARGE when session
  // holds maxPerSession locks already.
  Status Acquire(const std::shared_ptr<Session>& session, const std::string& table,
                 const std::string& name, size_t maxPerSession);
  // VORN_E_NOT_LOCKED when session does not hold the lock.
  Status Release(const Session& session, const std::string& table, const std::string& name);
  // OK when nobody or session itself holds the lock; else VORN_E_LOCKED.
  Status CheckWritable(const Session& session, const std::string& table,
                       const std::string& name) const;
  // Frees every lock of the session; gives how many there were.
  size_t ReleaseAll(const Session& session);

 private:
  using Key = std::pair<std::string, std::string>;
  static Status Locked(const Session& holder, const Key& key);
  mutable std::mutex m_mutex;
  std::map<Key, std::shared_ptr<Session>> m_locks;
  std::map<const Session*, size_t> m_held;  // locks per session, none listed at 0
};

class SessionTable {
 public:
  // The locks the sessions own.
  LockTable& Locks() { return m_locks; }

  // Null once EndAll has been called. now: the time, as for Find.
  std::shared_ptr<Session> Create(const std::string& user, const std::string& host, bool readOnly,
                                  bool restricted, uint32_t restrictionCode, int64_t now);
  // The live session of token, its idle time restarted at now (seconds);
  // VORN_E_SESSION when there is none (never was, or ended).
  Status Find(const std::string& token, int64_t now, std::shared_ptr<Session>* out);
  // Ends the session and frees its locks. False when it had already ended.
  bool End(const Session& session);
  // Ends every session idle for at least timeoutSeconds that has no open
  // notice stream (an open stream is watched by keep-alive instead). Gives
  // the sessions ended.
  std::vector<std::shared_ptr<Session>> EndIdle(int64_t timeoutSeconds, int64_t now);
  // Ends every session; no session starts after. Used at shutdown.
  std::vector<std::shared_ptr<Session>> EndAll();

  // A notice stream of the session opened (false, and nothing counted, when
  // the session has ended) or closed. While one is open the session has no
  // idle time-out: keep-alive tells whether its client still lives. After,
  // its idle time runs from its last call.
  bool StartWatch(const Session& session);
  void StopWatch(const Session& session);

  size_t Count() const;

 private:
  struct Entry {
    std::shared_ptr<Session> session;
    int watchers = 0;
  };
  std::shared_ptr<Session> RemoveLocked(const std::string& token);

  LockTable m_locks;
  mutable std::mutex m_mutex;
  std::map<std::string, Entry> m_sessions;  // by token
  uint64_t m_nextId = 1;
  bool m_shutdown = false;
};

}  // namespace varnik::server
