// Sessions and object locks, as the engine sees them.
//
// A session is made by a login and named by a random token; it ends at
// logout, when its notice stream closes, when it has been idle too long, or
// when the server stops. Every lock a session holds is freed when it ends.
// A lock belongs to one session; taking it again from the same session is a
// no-op, taking it from another fails and names the holder.
//
// Several servers over one database must all see the same sessions and
// locks, so these are interfaces that the store gives (Store::Sessions): a
// store whose file one server holds alone keeps them in that server's memory
// (MemorySessions.h); a shared engine would keep them in its database. Times
// come from the caller, so that one clock (the engine's) drives them.
//
// Threads: every member may be called from any thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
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
  virtual ~LockTable() = default;

  // OK when the lock was free or already held by session; else VORN_E_LOCKED
  // naming the holder's account and host, VORN_E_TOO_LARGE when session
  // holds maxPerSession locks already, or VORN_E_SESSION when it has ended.
  // *taken (when not null) tells whether this call took it (it was free).
  virtual Status Acquire(const std::shared_ptr<Session>& session, const std::string& table,
                         const std::string& name, size_t maxPerSession, bool* taken = nullptr) = 0;
  // VORN_E_NOT_LOCKED when session does not hold the lock.
  virtual Status Release(const Session& session, const std::string& table,
                         const std::string& name) = 0;
  // OK when nobody or session itself holds the lock; else VORN_E_LOCKED.
  virtual Status CheckWritable(const Session& session, const std::string& table,
                               const std::string& name) const = 0;
  // Frees every lock of the session; gives how many there were.
  virtual size_t ReleaseAll(const Session& session) = 0;
};

class SessionTable {
 public:
  virtual ~SessionTable() = default;

  // The locks the sessions own.
  virtual LockTable& Locks() = 0;

  // Null once EndAll has been called. now: the time, as for Find.
  virtual std::shared_ptr<Session> Create(const std::string& user, const std::string& host,
                                          bool readOnly, bool restricted, uint32_t restrictionCode,
                                          int64_t now) = 0;
  // The live session of token, its idle time restarted at now (seconds);
  // VORN_E_SESSION when there is none (never was, or ended).
  virtual Status Find(const std::string& token, int64_t now, std::shared_ptr<Session>* out) = 0;
  // Ends the session and frees its locks. False when it had already ended.
  virtual bool End(const Session& session) = 0;
  // Ends every session idle for at least timeoutSeconds that has no open
  // notice stream (an open stream is watched by keep-alive instead). Gives
  // the sessions ended.
  virtual std::vector<std::shared_ptr<Session>> EndIdle(int64_t timeoutSeconds, int64_t now) = 0;
  // Ends every session; no session starts after. Used at shutdown.
  virtual std::vector<std::shared_ptr<Session>> EndAll() = 0;

  // A notice stream of the session opened (false, and nothing counted, when
  // the session has ended) or closed. While one is open the session has no
  // idle time-out: keep-alive tells whether its client still lives. After,
  // its idle time runs from its last call.
  virtual bool StartWatch(const Session& session) = 0;
  virtual void StopWatch(const Session& session) = 0;

  virtual size_t Count() const = 0;
};

}  // namespace varnik::server
