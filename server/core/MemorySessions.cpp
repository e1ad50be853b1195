/*
 * Keeps sessions by token and object locks by table and name, each table under its own mutex. Find
 * turns a token into the Session that the lock table's methods take, and they tell holders apart
 * by that object's address. End, EndIdle and EndAll go through RemoveLocked, which marks the
 * session ended and frees its locks. That nests the lock table's mutex inside the session table's;
 * taking them the other way round could deadlock.
 */
#include "core/MemorySessions.h"

#include "core/Passwords.h"
#include "core/Text.h"

namespace varnik::server {

Status MemoryLockTable::Locked(const Session& holder, const Key& key) {
  return Status(VORN_E_LOCKED, "Object '" + Bounded(key.second) + "' of table '" +
                                   Bounded(key.first) + "' is locked by administrator '" +
                                   Bounded(holder.user) + "' on host '" + Bounded(holder.host) +
                                   "'.");
}

// taken becomes true only for a lock this call created: a session that already holds the object
// gets OK with taken false, and its count does not grow.
Status MemoryLockTable::Acquire(const std::shared_ptr<Session>& session, const std::string& table,
                                const std::string& name, size_t maxPerSession, bool* taken) {
  if (taken) *taken = false;
  std::lock_guard lock(m_mutex);
  Key key(table, name);
  // A session ending meanwhile has already freed its locks: take none.
  if (session->ended) return Status(VORN_E_SESSION, "The session has ended.");
  auto it = m_locks.find(key);
  if (it != m_locks.end())
    return it->second.get() == session.get() ? Status::Ok() : Locked(*it->second, key);
  size_t& held = m_held[session.get()];
  if (held >= maxPerSession) {
    if (held == 0) m_held.erase(session.get());
    return Status(VORN_E_TOO_LARGE, "This session holds " + std::to_string(held) +
                                        " locks, the most one session may hold: release some.");
  }
  m_locks.emplace(std::move(key), session);
  ++held;
  if (taken) *taken = true;
  return Status::Ok();
}

Status MemoryLockTable::Release(const Session& session, const std::string& table,
                                const std::string& name) {
  std::lock_guard lock(m_mutex);
  auto it = m_locks.find(Key(table, name));
  if (it == m_locks.end() || it->second.get() != &session)
    return Status(VORN_E_NOT_LOCKED, "Object '" + Bounded(name) + "' of table '" + Bounded(table) +
                                         "' is not locked by this session.");
  m_locks.erase(it);
  // A lock found above was counted under the same mutex, so this entry exists. It must go at zero
  // because its key is a bare pointer: once the last lock's shared_ptr is gone, the Session may be
  // freed and its address reused.
  auto held = m_held.find(&session);
  if (--held->second == 0) m_held.erase(held);
  return Status::Ok();
}

Status MemoryLockTable::CheckWritable(const Session& session, const std::string& table,
                                      const std::string& name) const {
  std::lock_guard lock(m_mutex);
  Key key(table, name);
  auto it = m_locks.find(key);
  if (it != m_locks.end() && it->second.get() != &session) return Locked(*it->second, key);
  return Status::Ok();
}

size_t MemoryLockTable::ReleaseAll(const Session& session) {
  std::lock_guard lock(m_mutex);
  size_t n = 0;
  for (auto it = m_locks.begin(); it != m_locks.end();) {
    if (it->second.get() == &session) {
      it = m_locks.erase(it);
      ++n;
    } else {
      ++it;
    }
  }
  m_held.erase(&session);
  return n;
}

std::shared_ptr<Session> MemorySessionTable::Create(const std::string& user,
                                                    const std::string& host, bool readOnly,
                                                    bool restricted, uint32_t restrictionCode,
                                                    int64_t now) {
  auto s = std::make_shared<Session>();
  s->token = NewToken();
  s->user = user;
  s->host = host;
  s->readOnly = readOnly;
  s->restricted = restricted;
  s->restrictionCode = restrictionCode;
  s->lastUsed = now;
  std::lock_guard lock(m_mutex);
  // Checked under the mutex that EndAll holds while it empties the table, so no session slips in
  // afterwards; the caller gets null instead.
  if (m_shutdown) return nullptr;
  s->id = m_nextId++;
  m_sessions[s->token] = Entry{s, 0};
  return s;
}

Status MemorySessionTable::Find(const std::string& token, int64_t now,
                                std::shared_ptr<Session>* out) {
  std::lock_guard lock(m_mutex);
  auto it = m_sessions.find(token);
  if (token.empty() || it == m_sessions.end())
    return Status(VORN_E_SESSION, "No valid session: log in again.");
  it->second.session->lastUsed = now;
  *out = it->second.session;
  return Status::Ok();
}

std::shared_ptr<Session> MemorySessionTable::RemoveLocked(const std::string& token) {
  auto it = m_sessions.find(token);
  if (it == m_sessions.end()) return nullptr;
  auto s = it->second.session;
  // token may be the key of this very entry, as EndAll passes it, so it must not be read after the
  // erase.
  m_sessions.erase(it);
  // Set before ReleaseAll takes the lock table's mutex: an Acquire that gets in first has its lock
  // freed here, and one that comes later sees ended and takes none.
  s->ended = true;
  m_locks.ReleaseAll(*s);
  return s;
}

bool MemorySessionTable::End(const Session& session) {
  bool ended;
  {
    std::lock_guard lock(m_mutex);
    ended = RemoveLocked(session.token) != nullptr;
  }
  return ended;
}

std::vector<std::shared_ptr<Session>> MemorySessionTable::EndIdle(int64_t timeoutSeconds,
                                                                  int64_t now) {
  std::vector<std::shared_ptr<Session>> ended;
  {
    std::lock_guard lock(m_mutex);
    // Collected first, because RemoveLocked erases from the map being walked.
    std::vector<std::string> idle;
    for (const auto& [token, entry] : m_sessions) {
      // A watched session does not count as idle. With a timeout of 600 and a last use at 1000, an
      // unwatched one qualifies from 1600 on.
      if (entry.watchers == 0 && now - entry.session->lastUsed >= timeoutSeconds)
        idle.push_back(token);
    }
    for (const auto& token : idle) ended.push_back(RemoveLocked(token));
  }
  return ended;
}

std::vector<std::shared_ptr<Session>> MemorySessionTable::EndAll() {
  std::vector<std::shared_ptr<Session>> ended;
  {
    std::lock_guard lock(m_mutex);
    m_shutdown = true;
    while (!m_sessions.empty()) ended.push_back(RemoveLocked(m_sessions.begin()->first));
  }
  return ended;
}

// False when the session has already ended. After true the caller owes one StopWatch, or EndIdle
// would keep passing the session over.
bool MemorySessionTable::StartWatch(const Session& session) {
  std::lock_guard lock(m_mutex);
  auto it = m_sessions.find(session.token);
  if (it == m_sessions.end()) return false;
  ++it->second.watchers;
  return true;
}

void MemorySessionTable::StopWatch(const Session& session) {
  std::lock_guard lock(m_mutex);
  auto it = m_sessions.find(session.token);
  // The session may have been ended while watched; its watcher count then went with its entry.
  if (it != m_sessions.end()) --it->second.watchers;
}

size_t MemorySessionTable::Count() const {
  std::lock_guard lock(m_mutex);
  return m_sessions.size();
}

}  // namespace varnik::server
