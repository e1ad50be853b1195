/*
 * Generates an object database file, plants two known texts in it where a search has to look deep,
 * and takes the figures a search can be compared with. BuildDatabase has to come first, since the
 * other functions open a file that already exists. PlaceTexts then goes through the store: it
 * reads objects, changes their protobuf bodies and puts them back, reporting each spot as table,
 * object name and field path. ReadTableSizes and RawBodyRead bypass the store and read the objects
 * table straight through SQLite, read-only. Failures come back as false with a text in *error,
 * except in RawBodyRead, which returns 0.
 */
#include "SearchDatabase.h"

#include <sqlite3.h>

#include <chrono>
#include <filesystem>
#include <memory>

#include "core/DatabaseFile.h"
#include "core/SqliteStore.h"
#include "generator/Generator.h"

namespace search_bench {

namespace {

namespace v1 = varnik::v1;
using varnik::server::Status;
using varnik::server::StoredObject;

// Objects of one table looked at, from the end of its listing, for an owned
// object in a container that holds a string.
constexpr size_t kElementLookahead = 2000;

// What the raw read touched, so that the reads are not left out.
volatile uint64_t g_touched = 0;

const v1::ClassDef* ClassOf(const v1::Schema& schema, const std::string& name) {
  for (const v1::ClassDef& cls : schema.classes())
    if (cls.name() == name) return &cls;
  return nullptr;
}

// The first string value of an owned object that is an element of a
// container, at any depth of the fields; its path goes to *where.
v1::Value* StringInContainedOwned(google::protobuf::RepeatedPtrField<v1::FieldValue>* fields,
                                  bool inElement, std::string* where) {
  // Depth first, in field order. The result points into the caller's message, so writing through
  // it changes the body that is serialized afterwards. *where is set only on success, each level
  // putting its own field in front: string g in element 2 of container f, inside owned field h,
  // gives "h/f[2]/g".
  for (v1::FieldValue& field : *fields) {
    v1::Value* value = field.mutable_value();
    if (inElement && value->kind_case() == v1::Value::kStr) {
      *where = field.field();
      return value;
    }
    std::string inner;
    if (value->has_owned()) {
      // Passing false means that strings directly in a plainly owned object don't count, even when
      // its owner is an element; only a container further down can supply a match.
      if (v1::Value* found =
              StringInContainedOwned(value->mutable_owned()->mutable_fields(), false, &inner)) {
        *where = field.field() + "/" + inner;
        return found;
      }
    }
    // Both container kinds are walked alike; for any other value the pointer stays null and the
    // loop below does not run.
    v1::Container* container = value->has_container() ? value->mutable_container()
                               : value->has_ordered() ? value->mutable_ordered()
                                                      : nullptr;
    for (int i = 0; container && i < container->elements_size(); ++i) {
      v1::Value* element = container->mutable_elements(i);
      if (!element->has_owned()) continue;
      if (v1::Value* found =
              StringInContainedOwned(element->mutable_owned()->mutable_fields(), true, &inner)) {
        *where = field.field() + "[" + std::to_string(i) + "]/" + inner;
        return found;
      }
    }
  }
  return nullptr;
}

// The first objects of the table in name order, which its listing shows last.
Status FirstByName(varnik::server::Store& store, const std::string& table, size_t count,
                   std::vector<StoredObject>* out) {
  varnik::server::PageRequest request;
  request.table = table;
  request.maxCount = count;
  // 64 MiB of bodies at most, so a page of large objects may end before count is reached.
  request.maxBytes = size_t(64) << 20;
  request.maxRows = count;
  varnik::server::Page page;
  Status s = store.ScanPage(request, &page);
  *out = std::move(page.objects);
  return s;
}

bool PlaceA(varnik::server::Store& store, const v1::Schema& schema, const std::string& table,
            const std::string& text, Placement* a, std::string* error) {
  std::vector<StoredObject> first;
  Status s = FirstByName(store, table, 1, &first);
  if (!s.ok() || first.empty()) {
    *error = "no object in " + table;
    return false;
  }
  StoredObject& o = first.front();
  const v1::ClassDef* cls = ClassOf(schema, o.className);
  const v1::FieldDef* target = nullptr;
  // Takes the first matching field of the class definition, so the choice depends on the schema
  // and not on what the object holds. An unknown class leaves target null and ends in the error
  // below.
  for (int i = 0; cls && i < cls->fields_size() && !target; ++i)
    if (cls->fields(i).field_type() == 1 && cls->fields(i).container() == v1::CONTAINER_NONE)
      target = &cls->fields(i);
  if (!target) {
    *error = "class " + o.className + " has no string field";
    return false;
  }
  v1::ObjectBody body;
  body.ParseFromString(o.body);
  v1::FieldValue* held = nullptr;
  for (v1::FieldValue& field : *body.mutable_fields())
    if (field.field() == target->name()) held = &field;
  // A body may leave out a field its class defines; it is then added, so that the text has a place
  // in any case.
  if (!held) {
    held = body.add_fields();
    held->set_field(target->name());
  }
  held->mutable_value()->set_str(text);
  o.body = body.SerializeAsString();
  *a = {table, o.name, target->name()};
  if (s = store.Put(o); !s.ok()) *error = s.message();
  return s.ok();
}

bool PlaceB(varnik::server::Store& store, const std::vector<std::string>& tables,
            const std::string& text, Placement* b, std::string* error) {
  // Starts with the last table, the one PlaceA used, and moves towards the front only when none of
  // the objects looked at there has a suitable string. Each table gets its own lookahead of 2000
  // objects.
  for (auto t = tables.rbegin(); t != tables.rend(); ++t) {
    std::vector<StoredObject> objects;
    if (Status s = FirstByName(store, *t, kElementLookahead, &objects); !s.ok()) {
      *error = s.message();
      return false;
    }
    for (StoredObject& o : objects) {
      v1::ObjectBody body;
      body.ParseFromString(o.body);
      std::string where;
      v1::Value* element = StringInContainedOwned(body.mutable_fields(), false, &where);
      if (!element) continue;
      element->set_str(text);
      o.body = body.SerializeAsString();
      *b = {*t, o.name, where};
      Status s = store.Put(o);
      if (!s.ok()) *error = s.message();
      return s.ok();
    }
  }
  *error = "no owned object in a container holds a string";
  return false;
}

}  // namespace

bool BuildDatabase(const std::string& path, const std::string& schemaDir, uint64_t objects,
                   std::string* error) {
  std::shared_ptr<varnik::generator::Generator> gen =
      varnik::generator::Generator::Load(schemaDir, {}, error);
  if (!gen) return false;
  varnik::server::CreateOptions options;
  options.schemaDir = schemaDir;
  options.checkReferenceTargets = false;
  // The lambda holds its own share of the generator, which keeps it alive for as long as options
  // does.
  options.extra = [gen, objects](const auto& add) {
    Status failed;
    auto outcome = gen->GenerateDatabase(objects, [&](nlohmann::json&& object) {
      // Returning false stops the generation at the first object refused. The refusal is kept in
      // failed and checked before outcome, so the caller gets the store's own message.
      failed = add(object);
      return failed.ok();
    });
    if (!failed.ok()) return failed;
    if (!outcome.ok()) return Status(VORN_E_FAIL, outcome.error);
    return Status::Ok();
  };
  varnik::server::CreateSummary summary;
  const Status s = varnik::server::CreateDatabase(path, options, &summary);
  if (!s.ok()) *error = s.message();
  return s.ok();
}

bool ReadTableSizes(const std::string& path, TableSizes* out, std::string* error) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    *error = sqlite3_errmsg(db);
    // SQLite hands out a handle even when opening fails, so it must be closed; the message is
    // copied first because it belongs to the handle.
    sqlite3_close(db);
    return false;
  }
  sqlite3_stmt* stmt = nullptr;
  sqlite3_prepare_v2(db, "SELECT tbl, COUNT(*), SUM(LENGTH(body)) FROM objects GROUP BY tbl", -1,
                     &stmt, nullptr);
  *out = {};
  // GROUP BY yields a row only for tables that hold objects, so an empty table has no entry in
  // out->objects.
  while (stmt && sqlite3_step(stmt) == SQLITE_ROW) {
    const auto n = static_cast<uint64_t>(sqlite3_column_int64(stmt, 1));
    out->objects[reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0))] = n;
    out->totalObjects += n;
    out->bodyBytes += static_cast<uint64_t>(sqlite3_column_int64(stmt, 2));
  }
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  return true;
}

bool PlaceTexts(const std::string& path, const std::vector<std::string>& tables,
                const std::string& textA, const std::string& textB, Placement* a, Placement* b,
                std::string* error) {
  if (tables.empty()) {
    *error = "no tables";
    return false;
  }
  // Declared before the store so that it is destroyed after it: the file stays locked until the
  // store has closed.
  std::unique_ptr<varnik::server::FileLock> lock;
  std::unique_ptr<varnik::server::SqliteStore> store;
  Status s = varnik::server::FileLock::Acquire(path, &lock);
  if (s.ok())
    s = varnik::server::SqliteStore::Open(path, varnik::server::SqliteStore::Mode::kOpenExisting,
                                          &store);
  v1::Schema schema;
  if (s.ok()) s = store->LoadSchema(&schema);
  if (!s.ok()) {
    *error = s.message();
    return false;
  }
  // B runs only if A succeeded, and reads its objects after A was stored. Both may land in the
  // same object: A's text sits in a top-level field outside any container, B's inside a container
  // element, so neither overwrites the other. If B fails, A's text stays in the file.
  return PlaceA(*store, schema, tables.back(), textA, a, error) &&
         PlaceB(*store, tables, textB, b, error);
}

double RawBodyRead(const std::string& path, uint64_t* bytes) {
  // The clock also covers opening, preparing and closing, not just the scan.
  const auto start = std::chrono::steady_clock::now();
  sqlite3* db = nullptr;
  *bytes = 0;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    return 0;
  }
  std::error_code ec;
  const auto size = static_cast<long long>(std::filesystem::file_size(path, ec));
  // Asks for a mapping of twice the file's size, e.g. 200 MB for a 100 MB file, so that the whole
  // file fits; SQLite may cap it at its built-in limit.
  const std::string map = "PRAGMA mmap_size=" + std::to_string(2 * size) + ";";
  sqlite3_exec(db, map.c_str(), nullptr, nullptr, nullptr);
  sqlite3_stmt* stmt = nullptr;
  sqlite3_prepare_v2(db, "SELECT body FROM objects", -1, &stmt, nullptr);
  uint64_t mix = 0;
  while (stmt && sqlite3_step(stmt) == SQLITE_ROW) {
    const auto* blob = static_cast<const unsigned char*>(sqlite3_column_blob(stmt, 0));
    const int n = sqlite3_column_bytes(stmt, 0);
    *bytes += static_cast<uint64_t>(n);
    // An empty blob comes back as a null pointer, hence the check on n.
    if (n > 0) mix += blob[0] + blob[n - 1];  // every body touched
  }
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  const double ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  // The volatile store makes mix a needed result, so the compiler can't drop the reads that fed
  // it.
  g_touched = mix;
  return ms;
}

}  // namespace search_bench
