#include "core/DatabaseFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <vector>

#include "core/Clock.h"
#include "core/SchemaIndex.h"
#include "core/SchemaLoader.h"
#include "core/SqliteStore.h"
#include "core/Text.h"
#include "core/Validator.h"
#include "core/ValueJson.h"

namespace varnik::server {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// With 12000 objects, Add flushes twice at 5000 and Fill's closing Flush writes the last 2000.
constexpr size_t kBatch = 5000;

class Loader {
 public:
  Loader(SqliteStore& store, const SchemaIndex& schema) : m_store(store), m_schema(schema) {}

  Status Add(const json& object) {
    varnik::v1::ObjectRecord rec;
    VARNIK_RETURN_IF_ERROR(ObjectFromJson(m_schema, object, &rec));
    StoredObject o;
    ReferenceTargets targets;
    VARNIK_RETURN_IF_ERROR(ValidateEncoded(m_schema, rec.table(), rec.name(), rec.class_name(),
                                           rec.body(), &o.body, &targets));
    // Most targets came before; only those ahead wait for the end of the load.
    for (const auto& [table, name] : targets) {
      std::pair<std::string, std::string> target(table, name);
      if (!m_seen.count(target)) m_ahead.emplace(std::move(target), rec.name());
    }
    if (!m_seen.insert({rec.table(), rec.name()}).second)
      return Status(VORN_E_OBJECT_EXISTS,
                    "object '" + rec.name() + "' given twice in table '" + rec.table() + "'");
    o.table = rec.table();
    o.name = rec.name();
    o.className = rec.class_name();
    o.modifiedTime = m_now;
    o.modifier = "varnik-server";
    o.modifierHost = "localhost";
    m_pending.push_back(std::move(o));
    ++m_count;
    return m_pending.size() >= kBatch ? Flush() : Status::Ok();
  }

  // The batch is emptied even when PutAll fails, so a failed load cannot be resumed and callers
  // must pass the status up.
  Status Flush() {
    Status s = m_store.PutAll(m_pending);
    m_pending.clear();
    return s;
  }

  Status LoadSampleDir(const fs::path& dir) {
    std::error_code ec;
    std::vector<fs::path> files;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
      if (it->path().extension() == ".json" && it->is_regular_file()) files.push_back(it->path());
    }
    // An error in opening or advancing the iterator ends the loop quietly; without this test a
    // missing or half-read folder would pass as a short one.
    if (ec) return Status(VORN_E_INVALIDARG, dir.string() + ": " + ec.message());
    // Directory order is unspecified. Sorting fixes the load order, and with it which of several
    // errors is reported.
    std::sort(files.begin(), files.end());
    for (const auto& f : files) VARNIK_RETURN_IF_ERROR(LoadSampleFile(f));
    return Status::Ok();
  }

  // Every reference must name an object of this load; objects may refer to
  // ones that come later, so this runs once all are in.
  Status CheckTargets() const {
    for (const auto& [target, referrer] : m_ahead) {
      if (!m_seen.count(target))
        return Status(VORN_E_NO_OBJECT,
                      "object '" + Bounded(referrer) + "': reference to missing object '" +
                          Bounded(target.second) + "' of table '" + Bounded(target.first) + "'");
    }
    return Status::Ok();
  }

  uint64_t count() const { return m_count; }

 private:
  Status LoadSampleFile(const fs::path& path) {
    const std::string file = path.filename().string();
    std::ifstream in(path, std::ios::binary);
    json doc = json::parse(in, nullptr, false);
    // Parsing with exceptions off yields a discarded value on bad input, so unopened and malformed
    // files share this answer.
    if (!in.is_open() || doc.is_discarded())
      return Status(VORN_E_INVALIDARG, file + ": cannot be read as JSON");
    if (!doc.is_object() || !doc.contains("objects") || !doc["objects"].is_array())
      return Status(VORN_E_INVALIDARG, file + ": expected {\"objects\": [...]}");
    const json& objects = doc["objects"];
    for (size_t i = 0; i < objects.size(); ++i) {
      Status s = Add(objects[i]);
      if (!s.ok()) {
        // The failed entry may not be an object or may lack a text name, so the name is added only
        // after both are tested.
        std::string name =
            objects[i].is_object() && objects[i].contains("name") && objects[i]["name"].is_string()
                ? " ('" + objects[i]["name"].get<std::string>() + "')"
                : "";
        return Status(s.code(),
                      file + ": object " + std::to_string(i + 1) + name + ": " + s.message());
      }
    }
    return Status::Ok();
  }

  SqliteStore& m_store;
  const SchemaIndex& m_schema;
  const int64_t m_now = SystemClock::Get()->Now();
  // Table and name of the objects added so far. It outlives each Flush, which empties m_pending,
  // so duplicates are found across batches.
  std::set<std::pair<std::string, std::string>> m_seen;
  // Targets not loaded when their first referrer was: target, that referrer.
  std::map<std::pair<std::string, std::string>, std::string> m_ahead;
  std::vector<StoredObject> m_pending;
  uint64_t m_count = 0;
};

Status Fill(const std::string& tmp, const CreateOptions& options, CreateSummary* summary) {
  varnik::v1::Schema schema;
  VARNIK_RETURN_IF_ERROR(LoadSchemaDir(options.schemaDir, &schema));
  std::unique_ptr<SqliteStore> store;
  VARNIK_RETURN_IF_ERROR(SqliteStore::Open(tmp, SqliteStore::Mode::kCreate, &store));
  VARNIK_RETURN_IF_ERROR(store->SaveSchema(schema));
  SchemaIndex index(schema);
  Loader loader(*store, index);
  if (!options.sampleDir.empty()) VARNIK_RETURN_IF_ERROR(loader.LoadSampleDir(options.sampleDir));
  if (options.extra) {
    VARNIK_RETURN_IF_ERROR(options.extra([&](const json& o) { return loader.Add(o); }));
  }
  // Earlier batches may already be written at this point; a missing target still discards them,
  // because CreateDatabase drops the whole temporary file.
  if (options.checkReferenceTargets) VARNIK_RETURN_IF_ERROR(loader.CheckTargets());
  VARNIK_RETURN_IF_ERROR(loader.Flush());
  summary->classes = schema.classes_size();
  summary->tables = schema.tables_size();
  summary->objects = loader.count();
  return Status::Ok();
}

void RemoveWithLog(const std::string& file) {
  for (const char* suffix : {"", "-wal", "-shm"}) ::unlink((file + suffix).c_str());
}

}  // namespace

Status CreateDatabase(const std::string& path, const CreateOptions& options,
                      CreateSummary* summary) {
  if (::access(path.c_str(), F_OK) == 0)
    return Status(VORN_E_OBJECT_EXISTS, path + " already exists");
  const std::string tmp = path + ".new-" + std::to_string(::getpid());
  RemoveWithLog(tmp);
  Status s = Fill(tmp, options, summary);  // closes the store: the log is folded in
  // Unlike a rename, link fails when the name exists, so a file created since the access test
  // above is kept.
  if (s.ok() && ::link(tmp.c_str(), path.c_str()) != 0) {
    s = Status(errno == EEXIST ? VORN_E_OBJECT_EXISTS : VORN_E_FAIL,
               path + ": " + std::strerror(errno));
  }
  RemoveWithLog(tmp);
  return s;
}

Status FileLock::Acquire(const std::string& databasePath, std::unique_ptr<FileLock>* out) {
  const std::string lockPath = databasePath + ".lock";
  int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return Status(VORN_E_FAIL, lockPath + ": " + std::strerror(errno));
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    // Saved first, since close may overwrite errno.
    const int err = errno;
    ::close(fd);
    if (err == EWOULDBLOCK)
      return Status(VORN_E_DB_IN_USE,
                    "The database " + databasePath + " is in use by another program.");
    return Status(VORN_E_FAIL, lockPath + ": " + std::strerror(err));
  }
  out->reset(new FileLock(fd));
  return Status::Ok();
}

// Closing the descriptor gives up the lock. The lock file stays: unlinking it could let two
// holders lock different files of the same name.
FileLock::~FileLock() { ::close(m_fd); }

}  // namespace varnik::server
