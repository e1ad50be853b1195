/*
 * Makes a log file durable through a descriptor of its own, opened at the first Sync and held
 * until destruction. Sync checks that the path still names the held file, then calls fdatasync.
 * The first failure is stored and returned by every later Sync. Failure takes only m_failureMutex,
 * so it need not wait for a running sync.
 */
#include "core/LogSync.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace varnik::server {

namespace {

Status Refusal(const std::string& why) {
  return Status(VORN_E_FAIL, "The database could not be made durable (" + why +
                                 "): nothing more is written; restart the server.");
}

Status Refusal(const char* what, const std::string& path, int error) {
  return Refusal(std::string(what) + " " + path + ": " + std::strerror(error));
}

// "d/log" gives "d", "log" gives "." and "/log" gives "/".
std::string Folder(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

LogSync::~LogSync() {
  if (m_fd >= 0) ::close(m_fd);
}

Status LogSync::Failure() {
  std::lock_guard lock(m_failureMutex);
  return m_failure;
}

// The file's identity alone: a stat that reads the file's times makes the
// kernel give the next write a fine-grained time, and with it the inode to
// write, which costs each sync about 40 us here.
bool LogSync::Identify(int dir, const char* path, int flags, FileId* id) {
  struct statx st;
  if (::statx(dir, path, flags, STATX_INO, &st) != 0) return false;
  *id = {st.stx_dev_major, st.stx_dev_minor, st.stx_ino};
  return true;
}

Status LogSync::Follow() {
  FileId atPath;
  if (!Identify(AT_FDCWD, m_path.c_str(), 0, &atPath)) return Refusal("cannot find", m_path, errno);
  if (m_fd >= 0) {
    if (atPath == m_held) return Status::Ok();
    return Refusal(m_path + " is no longer the log the database writes");
  }
  m_fd = ::open(m_path.c_str(), O_RDONLY | O_CLOEXEC);
  if (m_fd < 0) return Refusal("cannot open", m_path, errno);
  // Taken from the descriptor, not the path, so m_held identifies the file that fdatasync will act
  // on.
  if (!Identify(m_fd, "", AT_EMPTY_PATH, &m_held)) return Refusal("cannot check", m_path, errno);
  const std::string folder = Folder(m_path);
  // Syncing the log alone need not make its directory entry durable, so its folder is synced once
  // too.
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return Refusal("cannot open", folder, errno);
  const bool synced = ::fsync(dir) == 0;
  // Saved first, since close may change errno.
  const int error = errno;
  ::close(dir);
  if (!synced) return Refusal("cannot sync", folder, error);
  return Status::Ok();
}

Status LogSync::Sync() {
  std::lock_guard lock(m_syncMutex);
  // A repeated fdatasync could succeed although the kernel had already dropped the failed pages.
  VARNIK_RETURN_IF_ERROR(Failure());
  Status s = Follow();
  if (s.ok() && ::fdatasync(m_fd) != 0) s = Refusal("cannot sync", m_path, errno);
  if (!s.ok()) {
    std::lock_guard failure(m_failureMutex);
    m_failure = s;
  }
  return s;
}

}  // namespace varnik::server
