#include "core/KeptMapVfs.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <iterator>
#include <mutex>
#include <new>
#include <unordered_map>
#include <utility>
#include <vector>

namespace varnik::server {

namespace {

constexpr int kFrameHeaderBytes = 24;
constexpr int kNotOpened = -2;

// What the layer knows of the wrapped file's map.
enum class MapState {
  kNone,     // there is none: the next fetch makes it at the file's size
  kKnown,    // made when the file was mapSize bytes long
  kUnknown,  // it may have been made again underneath (a size hint, a new
             // bound, a truncation): the next drop is passed on
};

// A log's writes held to be made in one (see the header): they follow one
// another in the file from `at` on.
struct KeptFile;
struct HeldWrites {
  KeptFile* main = nullptr;   // of a log that holds writes: its database's file
  sqlite3_int64 end = -1;     // where the file's last write ended; -1: none yet
  bool commitHeader = false;  // that write was the header of a commit frame
  sqlite3_int64 at = 0;
  std::vector<unsigned char> bytes;
  LogWrites writes;
  // The layer's own descriptor of the log, opened at its first commit (a
  // reader's log never commits); -1: none.
  int writeback = kNotOpened;
  const char* name = nullptr;   // the log's, as its xOpen was given it (valid until xClose)
  sqlite3_int64 unstarted = 0;  // where the bytes written since the last writeback begin
};

// The layer's file; the wrapped file lives right after it, in the same
// allocation (szOsFile covers both).
struct KeptFile {
  sqlite3_file base;  // pMethods: one of the tables below
  MapState map = MapState::kNone;
  sqlite3_int64 mapSize = 0;
  int keptInRow = 0;  // drops kept since the map was last dropped
  MapDrops drops;
  HeldWrites held;
  KeptFile* log = nullptr;     // of a database's file: its log, when it holds writes
  const char* name = nullptr;  // a database file's, as its xOpen was given it
};

constexpr size_t kWrappedOffset = (sizeof(KeptFile) + 7) & ~size_t(7);

KeptFile* Kept(sqlite3_file* f) { return reinterpret_cast<KeptFile*>(f); }
sqlite3_file* Wrapped(sqlite3_file* f) {
  return reinterpret_cast<sqlite3_file*>(reinterpret_cast<char*>(f) + kWrappedOffset);
}
const sqlite3_io_methods& Io(sqlite3_file* f) { return *Wrapped(f)->pMethods; }

// Writes what is held in one call. What failed to be written is not kept:
// the call that flushed returns the error, so SQLite fails what it was doing
// as for any failed write.
int Flush(sqlite3_file* f) {
  HeldWrites& held = Kept(f)->held;
  if (held.bytes.empty()) return SQLITE_OK;
  const int rc =
      Io(f).xWrite(Wrapped(f), held.bytes.data(), static_cast<int>(held.bytes.size()), held.at);
  held.bytes.clear();
  ++held.writes.made;
  return rc;
}

// A log's frame header: 24 bytes, the second big-endian word the size of
// the database after the commit, zero but in a transaction's last frame.
bool IsCommitHeader(const void* buf, int amount) {
  const auto* b = static_cast<const unsigned char*>(buf);
  return amount == kFrameHeaderBytes && (b[4] | b[5] | b[6] | b[7]) != 0;
}

// The database files open through the layer, by the name their xOpen was
// given: SQLite gives a log's xOpen a name from which sqlite3_filename_database
// finds that same name, so a log finds its own connection's database file.
std::mutex& MainsMutex() {
  static std::mutex m;
  return m;
}
std::unordered_map<const char*, KeptFile*>& Mains() {
  static auto* mains = new std::unordered_map<const char*, KeptFile*>;
  return *mains;
}

void Link(KeptFile* kept, const char* name, int flags) {
  if (!name) return;
  std::lock_guard lock(MainsMutex());
  if (flags & SQLITE_OPEN_MAIN_DB) {
    Mains()[name] = kept;
  } else if (flags & SQLITE_OPEN_WAL) {
    const auto it = Mains().find(sqlite3_filename_database(name));
    if (it == Mains().end()) return;
    kept->held.main = it->second;
    it->second->log = kept;
  }
}

void Unlink(KeptFile* kept, const char* name) {
  if (kept->held.main) kept->held.main->log = nullptr;
  if (kept->log) kept->log->held.main = nullptr;
  if (!name) return;
  std::lock_guard lock(MainsMutex());
  const auto it = Mains().find(name);
  if (it != Mains().end() && it->second == kept) Mains().erase(it);
}

int Hold(HeldWrites& held, const void* buf, int amount, sqlite3_int64 offset) {
  try {
    // Reserved whole, so that holding never allocates again (nor throws).
    if (held.bytes.capacity() == 0) held.bytes.reserve(kLogHeldAtMost);
  } catch (const std::bad_alloc&) {
    return SQLITE_IOERR_NOMEM;
  }
  if (held.bytes.empty()) held.at = offset;
  const auto* b = static_cast<const unsigned char*>(buf);
  held.bytes.insert(held.bytes.end(), b, b + amount);
  return SQLITE_OK;
}

// Of the log's bytes written in a row since the last one was started, up to
// `to`: the frames of the commit just written, with those that a full hold
// wrote before it. A hint to the kernel, so its failure is not the commit's
// (the log's sync reports write errors).
void StartWriteback(HeldWrites& held, sqlite3_int64 to) {
  const sqlite3_int64 from = std::exchange(held.unstarted, to);
  // Without a descriptor, commits are written all the same, their writeback
  // left to the sync.
  if (held.writeback == kNotOpened)
    held.writeback = held.name ? ::open(held.name, O_RDONLY | O_CLOEXEC) : -1;
  if (held.writeback < 0 || to <= from) return;
  if (::sync_file_range(held.writeback, from, to - from, SYNC_FILE_RANGE_WRITE) == 0)
    ++held.writes.writebacks;
}

int Close(sqlite3_file* f) {
  const int flushed = Flush(f);
  const int rc = Io(f).xClose(Wrapped(f));
  KeptFile* kept = Kept(f);
  if (kept->held.writeback >= 0) ::close(kept->held.writeback);
  Unlink(kept, kept->name);
  kept->~KeptFile();
  return flushed != SQLITE_OK ? flushed : rc;
}
int Read(sqlite3_file* f, void* buf, int amount, sqlite3_int64 offset) {
  const int rc = Flush(f);
  return rc != SQLITE_OK ? rc : Io(f).xRead(Wrapped(f), buf, amount, offset);
}

// A write that continues the one before is held; the page that follows a
// commit frame's header is written with everything held before it. That
// puts a commit's frames in the file before SQLite's xWrite of its last
// page returns, and so before SQLite publishes the commit in the shared
// index, after which other connections read those frames through handles
// of their own. Any other write is written through: SQLite rewrites frame
// headers and pages it wrote already, in place, with no write after them
// to flush them. A log on a file without powersafe overwrite is passed
// through whole: SQLite pads its commits to a sector with copies of the
// last frame, and syncs within one of them.
int Write(sqlite3_file* f, const void* buf, int amount, sqlite3_int64 offset) {
  HeldWrites& held = Kept(f)->held;
  if (!held.main || !(Io(f).xDeviceCharacteristics(Wrapped(f)) & SQLITE_IOCAP_POWERSAFE_OVERWRITE))
    return Io(f).xWrite(Wrapped(f), buf, amount, offset);
  ++held.writes.asked;
  const bool continues = offset == held.end;
  const bool commitPage = continues && held.commitHeader;
  const bool holds = continues && amount <= kLogHeldAtMost;
  if (!continues) held.unstarted = offset;  // a new run: what came before is the sync's
  held.end = offset + amount;
  held.commitHeader = IsCommitHeader(buf, amount);
  int rc = SQLITE_OK;
  if (!holds || held.bytes.size() + size_t(amount) > size_t(kLogHeldAtMost)) rc = Flush(f);
  if (rc == SQLITE_OK && !holds) {
    rc = Io(f).xWrite(Wrapped(f), buf, amount, offset);
    ++held.writes.made;
  }
  if (rc == SQLITE_OK && holds) {
    rc = Hold(held, buf, amount, offset);
    if (rc == SQLITE_OK && commitPage) {
      rc = Flush(f);
      if (rc == SQLITE_OK) StartWriteback(held, offset + amount);
    }
  }
  if (rc != SQLITE_OK) held.end = -1;  // nothing continues a failed write
  return rc;
}
int Truncate(sqlite3_file* f, sqlite3_int64 size) {
  const int rc = Flush(f);
  if (rc != SQLITE_OK) return rc;
  Kept(f)->map = MapState::kUnknown;
  return Io(f).xTruncate(Wrapped(f), size);
}
int Sync(sqlite3_file* f, int flags) {
  const int rc = Flush(f);
  return rc != SQLITE_OK ? rc : Io(f).xSync(Wrapped(f), flags);
}
int FileSize(sqlite3_file* f, sqlite3_int64* size) {
  const int rc = Flush(f);
  return rc != SQLITE_OK ? rc : Io(f).xFileSize(Wrapped(f), size);
}
int Lock(sqlite3_file* f, int level) {
  const int rc = Flush(f);
  return rc != SQLITE_OK ? rc : Io(f).xLock(Wrapped(f), level);
}
int Unlock(sqlite3_file* f, int level) {
  const int rc = Flush(f);
  return rc != SQLITE_OK ? rc : Io(f).xUnlock(Wrapped(f), level);
}
int CheckReservedLock(sqlite3_file* f, int* out) {
  return Io(f).xCheckReservedLock(Wrapped(f), out);
}
int FileControl(sqlite3_file* f, int op, void* arg) {
  if (const int rc = Flush(f); rc != SQLITE_OK) return rc;
  // A size hint may map the file underneath, a new bound map it again, at a
  // size the layer did not see (with no map, a new bound makes none).
  KeptFile* kept = Kept(f);
  if (op == SQLITE_FCNTL_SIZE_HINT ||
      (op == SQLITE_FCNTL_MMAP_SIZE && kept->map != MapState::kNone))
    kept->map = MapState::kUnknown;
  return Io(f).xFileControl(Wrapped(f), op, arg);
}
int SectorSize(sqlite3_file* f) { return Io(f).xSectorSize(Wrapped(f)); }
int DeviceCharacteristics(sqlite3_file* f) { return Io(f).xDeviceCharacteristics(Wrapped(f)); }
int ShmMap(sqlite3_file* f, int region, int regionSize, int extend, void volatile** out) {
  return Io(f).xShmMap(Wrapped(f), region, regionSize, extend, out);
}
// The log's writes are made before the connection gives up a lock of the
// shared index, its write lock among them: what a transaction that ended
// without a commit frame (a rollback) left held must never be written after
// another connection may have written there.
int ShmLock(sqlite3_file* f, int offset, int n, int flags) {
  KeptFile* log = Kept(f)->log;
  if ((flags & SQLITE_SHM_UNLOCK) && log) {
    const int rc = Flush(&log->base);
    if (rc != SQLITE_OK) {
      Io(f).xShmLock(Wrapped(f), offset, n, flags);
      return rc;
    }
  }
  return Io(f).xShmLock(Wrapped(f), offset, n, flags);
}
void ShmBarrier(sqlite3_file* f) { Io(f).xShmBarrier(Wrapped(f)); }
int ShmUnmap(sqlite3_file* f, int deleteFlag) { return Io(f).xShmUnmap(Wrapped(f), deleteFlag); }

int Fetch(sqlite3_file* f, sqlite3_int64 offset, int amount, void** out) {
  KeptFile* kept = Kept(f);
  // Taken before the wrapped file maps, so that a file growing meanwhile
  // makes the sizes differ and the map is dropped, never kept short.
  if (kept->map == MapState::kNone)
    kept->map = FileSize(f, &kept->mapSize) == SQLITE_OK ? MapState::kKnown : MapState::kUnknown;
  return Io(f).xFetch(Wrapped(f), offset, amount, out);
}

int Unfetch(sqlite3_file* f, sqlite3_int64 offset, void* page) {
  if (page) return Io(f).xUnfetch(Wrapped(f), offset, page);  // one page given back
  KeptFile* kept = Kept(f);
  sqlite3_int64 size = 0;
  if (kept->map == MapState::kKnown && kept->keptInRow < kMapKeptAtMost &&
      FileSize(f, &size) == SQLITE_OK && size == kept->mapSize) {
    ++kept->keptInRow;
    ++kept->drops.kept;
    return SQLITE_OK;
  }
  kept->keptInRow = 0;
  ++kept->drops.passed;
  kept->map = MapState::kNone;
  return Io(f).xUnfetch(Wrapped(f), offset, nullptr);
}

// One table per version a wrapped file may have, so that SQLite calls no
// method the wrapped file lacks.
constexpr sqlite3_io_methods Methods(int version) {
  return {version,
          Close,
          Read,
          Write,
          Truncate,
          Sync,
          FileSize,
          Lock,
          Unlock,
          CheckReservedLock,
          FileControl,
          SectorSize,
          DeviceCharacteristics,
          version >= 2 ? ShmMap : nullptr,
          version >= 2 ? ShmLock : nullptr,
          version >= 2 ? ShmBarrier : nullptr,
          version >= 2 ? ShmUnmap : nullptr,
          version >= 3 ? Fetch : nullptr,
          version >= 3 ? Unfetch : nullptr};
}
constexpr sqlite3_io_methods kMethods[] = {Methods(1), Methods(2), Methods(3)};

bool IsKept(const sqlite3_file* f) {
  return std::any_of(std::begin(kMethods), std::end(kMethods),
                     [&](const sqlite3_io_methods& m) { return f->pMethods == &m; });
}

sqlite3_vfs* Inner(sqlite3_vfs* vfs) { return static_cast<sqlite3_vfs*>(vfs->pAppData); }

int Open(sqlite3_vfs* vfs, const char* name, sqlite3_file* f, int flags, int* outFlags) {
  KeptFile* kept = new (f) KeptFile();
  sqlite3_file* wrapped = Wrapped(f);
  wrapped->pMethods = nullptr;
  const int rc = Inner(vfs)->xOpen(Inner(vfs), name, wrapped, flags, outFlags);
  // SQLite closes a file whose methods are set even when its open failed.
  if (!wrapped->pMethods) {
    kept->~KeptFile();
    return rc;
  }
  kept->base.pMethods = &kMethods[std::clamp(wrapped->pMethods->iVersion, 1, 3) - 1];
  if (rc == SQLITE_OK) {
    if (flags & SQLITE_OPEN_MAIN_DB) kept->name = name;
    Link(kept, name, flags);
    if (flags & SQLITE_OPEN_WAL) kept->held.name = name;
  }
  return rc;
}
int Delete(sqlite3_vfs* vfs, const char* name, int syncDir) {
  return Inner(vfs)->xDelete(Inner(vfs), name, syncDir);
}
int Access(sqlite3_vfs* vfs, const char* name, int flags, int* out) {
  return Inner(vfs)->xAccess(Inner(vfs), name, flags, out);
}
int FullPathname(sqlite3_vfs* vfs, const char* name, int size, char* out) {
  return Inner(vfs)->xFullPathname(Inner(vfs), name, size, out);
}
void* DlOpen(sqlite3_vfs* vfs, const char* name) { return Inner(vfs)->xDlOpen(Inner(vfs), name); }
void DlError(sqlite3_vfs* vfs, int size, char* out) { Inner(vfs)->xDlError(Inner(vfs), size, out); }
void (*DlSym(sqlite3_vfs* vfs, void* handle, const char* symbol))(void) {
  return Inner(vfs)->xDlSym(Inner(vfs), handle, symbol);
}
void DlClose(sqlite3_vfs* vfs, void* handle) { Inner(vfs)->xDlClose(Inner(vfs), handle); }
int Randomness(sqlite3_vfs* vfs, int size, char* out) {
  return Inner(vfs)->xRandomness(Inner(vfs), size, out);
}
int Sleep(sqlite3_vfs* vfs, int micros) { return Inner(vfs)->xSleep(Inner(vfs), micros); }
int CurrentTime(sqlite3_vfs* vfs, double* out) { return Inner(vfs)->xCurrentTime(Inner(vfs), out); }
int GetLastError(sqlite3_vfs* vfs, int size, char* out) {
  return Inner(vfs)->xGetLastError(Inner(vfs), size, out);
}
int CurrentTimeInt64(sqlite3_vfs* vfs, sqlite3_int64* out) {
  return Inner(vfs)->xCurrentTimeInt64(Inner(vfs), out);
}
int SetSystemCall(sqlite3_vfs* vfs, const char* name, sqlite3_syscall_ptr call) {
  return Inner(vfs)->xSetSystemCall(Inner(vfs), name, call);
}
sqlite3_syscall_ptr GetSystemCall(sqlite3_vfs* vfs, const char* name) {
  return Inner(vfs)->xGetSystemCall(Inner(vfs), name);
}
const char* NextSystemCall(sqlite3_vfs* vfs, const char* name) {
  return Inner(vfs)->xNextSystemCall(Inner(vfs), name);
}

sqlite3_vfs* Register() {
  sqlite3_vfs* inner = sqlite3_vfs_find("unix");
  if (!inner) return nullptr;
  static sqlite3_vfs layer;
  layer.iVersion = std::min(inner->iVersion, 3);
  layer.szOsFile = static_cast<int>(kWrappedOffset) + inner->szOsFile;
  layer.mxPathname = inner->mxPathname;
  layer.zName = "varnik-kept-map";
  layer.pAppData = inner;
  layer.xOpen = Open;
  layer.xDelete = Delete;
  layer.xAccess = Access;
  layer.xFullPathname = FullPathname;
  layer.xDlOpen = DlOpen;
  layer.xDlError = DlError;
  layer.xDlSym = DlSym;
  layer.xDlClose = DlClose;
  layer.xRandomness = Randomness;
  layer.xSleep = Sleep;
  layer.xCurrentTime = CurrentTime;
  layer.xGetLastError = GetLastError;
  if (layer.iVersion >= 2) layer.xCurrentTimeInt64 = CurrentTimeInt64;
  if (layer.iVersion >= 3) {
    layer.xSetSystemCall = SetSystemCall;
    layer.xGetSystemCall = GetSystemCall;
    layer.xNextSystemCall = NextSystemCall;
  }
  return sqlite3_vfs_register(&layer, 0) == SQLITE_OK ? &layer : nullptr;
}

}  // namespace

const char* KeptMapVfsName() {
  static sqlite3_vfs* const layer = Register();
  return layer ? layer->zName : nullptr;
}

MapDrops MapDropsOf(sqlite3* db) {
  sqlite3_file* f = nullptr;
  if (sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &f) != SQLITE_OK || !f ||
      !IsKept(f))
    return {};
  return Kept(f)->drops;
}

LogWrites LogWritesOf(sqlite3* db) {
  sqlite3_file* f = nullptr;
  if (sqlite3_file_control(db, "main", SQLITE_FCNTL_JOURNAL_POINTER, &f) != SQLITE_OK || !f ||
      !f->pMethods || !IsKept(f))
    return {};
  return Kept(f)->held.writes;
}

}  // namespace varnik::server
