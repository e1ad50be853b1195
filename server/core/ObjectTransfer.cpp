#include "core/ObjectTransfer.h"

#include <map>
#include <set>

#include "core/Clock.h"
#include "core/ObjectCursor.h"
#include "core/Query.h"
#include "core/ReferenceTargets.h"
#include "core/Text.h"
#include "core/Validator.h"
#include "core/ValueJson.h"
#include "objectjson/ObjectJson.h"

namespace varnik::server {

namespace {

constexpr size_t kBatchCount = 1000;
constexpr size_t kBatchBytes = 4 << 20;
constexpr size_t kFlushBytes = 1 << 20;

using Key = std::pair<std::string, std::string>;

std::string LineText(size_t line) { return "line " + std::to_string(line); }

struct PendingObject {
  size_t line;
  StoredObject object;
};

// Objects read and checked, and the references still to be found in the
// store (those the file itself does not hold).
class ImportBatch {
 public:
  explicit ImportBatch(const SchemaIndex& schema) : m_schema(schema), m_view(schema) {}

  Status Read(std::istream& in) {
    std::string text;
    for (size_t line = 1; std::getline(in, text); ++line) {
      if (text.find_first_not_of(" \t\r") == std::string::npos) continue;
      Status s = Add(line, text);
      if (!s.ok()) return Status(s.code(), LineText(line) + ": " + s.message());
    }
    if (in.bad()) return Status(VORN_E_FAIL, "cannot read the file");
    return Status::Ok();
  }

  // In tx: every object written, references outside the file checked.
  Status Write(StoreTransaction& tx, const ImportOptions& options, ImportSummary* summary) {
    for (const auto& [target, line] : m_outside) {
      if (m_keys.count(target)) continue;
      StoredObject found;
      bool exists = false;
      VARNIK_RETURN_IF_ERROR(tx.Get(target.first, target.second, &found, &exists));
      if (!exists)
        return Status(VORN_E_NO_OBJECT, LineText(line) + ": reference to missing object '" +
                                            Bounded(target.second) + "' of table '" +
                                            Bounded(target.first) + "'");
    }
    for (PendingObject& pending : m_objects) {
      StoredObject old;
      bool exists = false;
      const StoredObject& o = pending.object;
      VARNIK_RETURN_IF_ERROR(tx.Get(o.table, o.name, &old, &exists));
      if (exists && !options.replace)
        return Status(VORN_E_OBJECT_EXISTS, LineText(pending.line) + ": object '" +
                                                Bounded(o.name) + "' of table '" +
                                                Bounded(o.table) + "' exists already");
      VARNIK_RETURN_IF_ERROR(tx.Put(o, nullptr));
      ++(exists ? summary->replaced : summary->created);
    }
    return Status::Ok();
  }

 private:
  Status Add(size_t line, const std::string& text) {
    varnik::v1::ObjectRecord rec;
    VARNIK_RETURN_IF_ERROR(FromOutcome(objectjson::ObjectFromLine(m_view, text, &rec)));
    PendingObject pending{line, {}};
    StoredObject& o = pending.object;
    ReferenceTargets targets;
    VARNIK_RETURN_IF_ERROR(ValidateEncoded(m_schema, rec.table(), rec.name(), rec.class_name(),
                                           rec.body(), &o.body, &targets));
    if (!m_keys.emplace(rec.table(), rec.name()).second)
      return Status(VORN_E_OBJECT_EXISTS, "object '" + Bounded(rec.name()) +
                                              "' given twice in table '" + Bounded(rec.table()) +
                                              "'");
    for (auto& target : targets) m_outside.emplace(std::move(target), line);
    o.table = std::move(*rec.mutable_table());
    o.name = std::move(*rec.mutable_name());
    o.className = std::move(*rec.mutable_class_name());
    o.modifiedTime = m_now;
    o.modifier = "varnik-server";
    o.modifierHost = "localhost";
    m_objects.push_back(std::move(pending));
    return Status::Ok();
  }

  const SchemaIndex& m_schema;
  const SchemaIndexView m_view;
  const int64_t m_now = SystemClock::Get()->Now();
  std::vector<PendingObject> m_objects;
  std::set<Key> m_keys;
  // Each target with the first line that names it.
  std::map<Key, size_t> m_outside;
};

}  // namespace

Status ExportObjects(Store& store, const SchemaIndex& schema, const ExportOptions& options,
                     std::ostream& out, uint64_t* count) {
  *count = 0;
  std::vector<std::string> tables = options.tables;
  for (const std::string& table : tables) {
    if (!schema.HasTable(table))
      return Status(VORN_E_NO_TABLE, "no table '" + Bounded(table) + "'");
  }
  if (tables.empty())
    tables.assign(schema.schema().tables().begin(), schema.schema().tables().end());
  std::unique_ptr<Query> query;
  if (!options.query.empty()) VARNIK_RETURN_IF_ERROR(Query::Parse(options.query, &query));
  ObjectCursor cursor(store, schema, std::move(tables), std::move(query));
  std::string buffer;
  Status failed;
  bool done = false;
  while (!done && failed.ok()) {
    VARNIK_RETURN_IF_ERROR(cursor.Next(
        kBatchCount, kBatchBytes,
        [&](StoredObject&& o) {
          if (!failed.ok()) return;
          varnik::v1::ObjectRecord rec;
          rec.set_table(std::move(o.table));
          rec.set_name(std::move(o.name));
          rec.set_class_name(std::move(o.className));
          rec.set_modified_time(o.modifiedTime);
          rec.set_modifier(std::move(o.modifier));
          rec.set_modifier_host(std::move(o.modifierHost));
          rec.set_body(std::move(o.body));
          failed = FromOutcome(objectjson::AppendObjectLine(rec, &buffer));
          ++*count;
        },
        &done));
    if (buffer.size() >= kFlushBytes || done) {
      out.write(buffer.data(), std::streamsize(buffer.size()));
      buffer.clear();
    }
  }
  VARNIK_RETURN_IF_ERROR(failed);
  if (!out.flush()) return Status(VORN_E_FAIL, "cannot write the file");
  return Status::Ok();
}

Status ImportObjects(Store& store, const SchemaIndex& schema, std::istream& in,
                     const ImportOptions& options, ImportSummary* summary) {
  *summary = {};
  ImportBatch batch(schema);
  VARNIK_RETURN_IF_ERROR(batch.Read(in));
  std::unique_ptr<StoreTransaction> tx;
  VARNIK_RETURN_IF_ERROR(store.Begin(&tx));
  ImportSummary counted;
  VARNIK_RETURN_IF_ERROR(batch.Write(*tx, options, &counted));
  VARNIK_RETURN_IF_ERROR(tx->Commit());
  *summary = counted;
  return Status::Ok();
}

}  // namespace varnik::server
