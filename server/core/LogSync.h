// Makes a write-ahead log durable from a thread of its own: fdatasync of the
// log file through a descriptor this class opens, so that the connection
// that writes the log is free to commit the next transaction meanwhile.
// Linux syncs the file's pages whoever wrote them, so a sync covers every
// commit whose write returned before the sync began.
//
// The descriptor is opened at the first sync, and the folder synced then
// too, so that a log just created is found after a crash. Before each sync
// the path is checked to name that file still (same device and inode): the
// connection that writes the log keeps the file it opened for as long as it
// lives (SQLite removes the log only when the last connection closes), so a
// file at the path that is not that one means the commits are going where a
// restart would not look, and the sync fails rather than sync another file.
// The log carries none of the database's locks (those are on the database
// file and the shared-memory index), so a descriptor of it here releases
// nothing when it closes.
//
// Once a sync has failed, every later Sync fails with the same error: the
// kernel may have dropped the pages it could not write, so a later sync's
// success would not mean the earlier commits reached the disk, and every
// later commit builds on them.
//
// Threads: Sync and Failure may be called from any thread; syncs run one at
// a time, and Failure does not wait for one.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <utility>

#include "core/Status.h"

namespace varnik::server {

class LogSync {
 public:
  // path: the log file, which need not exist before the first Sync.
  explicit LogSync(std::string path) : m_path(std::move(path)) {}
  ~LogSync();
  LogSync(const LogSync&) = delete;
  LogSync& operator=(const LogSync&) = delete;

  // Every write of the log that returned before the call is on the disk.
  Status Sync();
  // The error of the failed sync; ok while none has failed.
  Status Failure();

 private:
  // A file's device and inode.
  struct FileId {
    uint32_t devMajor = 0, devMinor = 0;
    uint64_t inode = 0;
    bool operator==(const FileId&) const = default;
  };
  // The id of the file at path (relative to dir, with statx's flags).
  static bool Identify(int dir, const char* path, int flags, FileId* id);
  // Opens m_fd on the file at m_path the first time, then checks that the
  // path still names it. REQUIRES: m_syncMutex held.
  Status Follow();

  const std::string m_path;
  std::mutex m_syncMutex;  // guards m_fd and serialises the syncs
  int m_fd = -1;
  FileId m_held;              // m_fd's file
  std::mutex m_failureMutex;  // guards m_failure
  Status m_failure;
};

}  // namespace varnik::server
