// Making a new database file and holding a database file exclusively.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "core/Status.h"

namespace varnik::server {

// Feeds further objects in the sample JSON form to add(); stops at the first
// failure add() gives and returns it.
using ObjectSource =
    std::function<Status(const std::function<Status(const nlohmann::json& object)>& add)>;

struct CreateOptions {
  std::string schemaDir;  // required
  std::string sampleDir;  // empty: no sample objects
  ObjectSource extra;     // empty: none (init --generate)
  // Every reference must name an object of the load. Off only for benchmark
  // sets whose references name objects the set leaves out on purpose (the
  // generator's GenerateTable); every other check stays.
  bool checkReferenceTargets = true;
};

struct CreateSummary {
  size_t classes = 0;
  size_t tables = 0;
  uint64_t objects = 0;
};

// Creates the database file path from the schema folder and the objects.
// The file appears only when complete (it is built beside and moved in), and
// an existing file is never replaced. Every object is validated as a client's
// write would be; a reference may name an object that comes later.
Status CreateDatabase(const std::string& path, const CreateOptions& options,
                      CreateSummary* summary);

// An exclusive lock on a database file (flock on "<file>.lock" beside it),
// held while the object lives. Another holder, in this process or another,
// makes Acquire fail with VORN_E_DB_IN_USE.
class FileLock {
 public:
  static Status Acquire(const std::string& databasePath, std::unique_ptr<FileLock>* out);
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

 private:
  explicit FileLock(int fd) : m_fd(fd) {}
  int m_fd;
};

}  // namespace varnik::server
