// The sessions and locks of a store whose file one server holds alone: kept
// in this process's memory, lost when it stops (as the sessions are).
//
// Threads: every member may be called from any thread.
#pragma once

#include <map>
#include <mutex>

#include "core/Sessions.h"

namespace varnik::server {

class MemoryLockTable final : public LockTable {
 public:
  Status Acquire(const std::shared_ptr<Session>& session, const std::string& table,
                 const std::string& name, size_t maxPerSession, bool* taken) override;
  Status Release(const Session& session, const std::string& table,
                 const std::string& name) override;
  Status CheckWritable(const Session& session, const std::string& table,
                       const std::string& name) const override;
  size_t ReleaseAll(const Session& session) override;

 private:
  using Key = std::pair<std::string, std::string>;
  static Status Locked(const Session& holder, const Key& key);
  mutable std::mutex m_mutex;
  std::map<Key, std::shared_ptr<Session>> m_locks;
  std::map<const Session*, size_t> m_held;  // locks per session, none listed at 0
};

class MemorySessionTable final : public SessionTable {
 public:
  LockTable& Locks() override { return m_locks; }
  std::shared_ptr<Session> Create(const std::string& user, const std::string& host, bool readOnly,
                                  bool restricted, uint32_t restrictionCode, int64_t now) override;
  Status Find(const std::string& token, int64_t now, std::shared_ptr<Session>* out) override;
  bool End(const Session& session) override;
  std::vector<std::shared_ptr<Session>> EndIdle(int64_t timeoutSeconds, int64_t now) override;
  std::vector<std::shared_ptr<Session>> EndAll() override;
  bool StartWatch(const Session& session) override;
  void StopWatch(const Session& session) override;
  size_t Count() const override;

 private:
  struct Entry {
    std::shared_ptr<Session> session;
    int watchers = 0;
  };
  std::shared_ptr<Session> RemoveLocked(const std::string& token);

  MemoryLockTable m_locks;
  mutable std::mutex m_mutex;
  std::map<std::string, Entry> m_sessions;  // by token
  uint64_t m_nextId = 1;
  bool m_shutdown = false;
};

}  // namespace varnik::server
