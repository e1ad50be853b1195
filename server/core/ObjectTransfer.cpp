#include "core/ObjectTransfer.h"

#include <algorithm>
#include <future>
#include <thread>
#include <unordered_map>
#include <unordered_set>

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

constexpr size_t kBatchCount = 4000;
constexpr size_t kBatchBytes = 16 << 20;

// Turning objects into text and text into checked objects costs several
// times what reading or writing the store does, and each object is a
// piece of work of its own: both run on a few threads, in slices that keep
// the file's order.
size_t WorkerCount() {
  const unsigned cores = std::thread::hardware_concurrency();
  return std::clamp<size_t>(cores / 2, 1, 8);
}

// Runs work(begin, end) over [0, count) in one slice per worker, in
// parallel, and waits for them all.
void InSlices(size_t count, const std::function<void(size_t, size_t)>& work) {
  const size_t workers = std::min(WorkerCount(), std::max<size_t>(1, count / 64));
  if (workers <= 1) return work(0, count);
  std::vector<std::thread> threads;
  const size_t slice = (count + workers - 1) / workers;
  for (size_t begin = 0; begin < count; begin += slice)
    threads.emplace_back(work, begin, std::min(count, begin + slice));
  for (std::thread& t : threads) t.join();
}

std::string LineText(size_t line) { return "line " + std::to_string(line); }

// A (table, name) key as one string, for hashing.
std::string KeyOf(std::string_view table, std::string_view name) {
  std::string key;
  key.reserve(table.size() + 1 + name.size());
  key.append(table).push_back('\0');
  key.append(name);
  return key;
}

struct PendingObject {
  size_t line = 0;
  Status status;  // of reading and checking the line
  StoredObject object;
  ReferenceTargets targets;
};

constexpr size_t kChunkLines = 4000;

// Reads, checks and writes the objects of a file in one transaction:
// while the writer puts one chunk of lines into the store, the next chunk
// is checked on the workers. Faults come in file order; the transaction is
// only committed when every line passed.
class ImportRun {
 public:
  ImportRun(const SchemaIndex& schema, const ImportOptions& options, StoreTransaction& tx)
      : m_schema(schema), m_view(schema), m_options(options), m_tx(tx) {}

  Status Run(std::istream& in, ImportSummary* summary) {
    std::vector<PendingObject> writing, checking;
    std::future<void> checked;
    VARNIK_RETURN_IF_ERROR(ReadChunk(in, &writing));
    CheckChunk(writing);
    while (!writing.empty()) {
      VARNIK_RETURN_IF_ERROR(ReadChunk(in, &checking));
      checked = std::async(std::launch::async, [this, &checking] { CheckChunk(checking); });
      VARNIK_RETURN_IF_ERROR(WriteChunk(writing, summary));
      checked.get();
      std::swap(writing, checking);
    }
    return CheckOutsideTargets();
  }

 private:
  struct Target {
    std::string table, name;
    size_t line;  // the first that names it
  };

  Status ReadChunk(std::istream& in, std::vector<PendingObject>* out) {
    out->clear();
    m_texts.clear();
    std::string text;
    while (m_texts.size() < kChunkLines && std::getline(in, text)) {
      ++m_line;
      if (text.find_first_not_of(" \t\r") == std::string::npos) continue;
      m_texts.emplace_back(m_line, std::move(text));
    }
    if (in.bad()) return Status(VORN_E_FAIL, "cannot read the file");
    out->resize(m_texts.size());
    for (size_t i = 0; i < m_texts.size(); ++i) (*out)[i].line = m_texts[i].first;
    m_chunkTexts.swap(m_texts);
    return Status::Ok();
  }

  // Any thread: checks the lines of the chunk last read into their slots.
  void CheckChunk(std::vector<PendingObject>& chunk) {
    std::vector<std::pair<size_t, std::string>> texts;
    texts.swap(m_chunkTexts);
    InSlices(chunk.size(), [&](size_t begin, size_t end) {
      for (size_t i = begin; i < end; ++i) chunk[i].status = Check(texts[i].second, &chunk[i]);
    });
  }

  Status Check(const std::string& text, PendingObject* out) const {
    varnik::v1::ObjectRecord rec;
    varnik::v1::ObjectBody body;
    VARNIK_RETURN_IF_ERROR(FromOutcome(objectjson::ObjectFromLine(m_view, text, &rec, &body)));
    StoredObject& o = out->object;
    // Checked as decoded and encoded once: what a client's write checks,
    // without decoding the bytes again.
    VARNIK_RETURN_IF_ERROR(
        ValidateObject(m_schema, rec.table(), rec.name(), rec.class_name(), body, &out->targets));
    body.SerializeToString(&o.body);
    if (o.body.size() > kMaxBodyBytes)
      return Status(VORN_E_TOO_LARGE, "object '" + Bounded(rec.name()) + "' is too large (" +
                                          std::to_string(o.body.size()) + " bytes, at most " +
                                          std::to_string(kMaxBodyBytes) + ")");
    o.table = std::move(*rec.mutable_table());
    o.name = std::move(*rec.mutable_name());
    o.className = std::move(*rec.mutable_class_name());
    o.modifiedTime = m_now;
    o.modifier = "varnik-server";
    o.modifierHost = "localhost";
    return Status::Ok();
  }

  Status WriteChunk(std::vector<PendingObject>& chunk, ImportSummary* summary) {
    for (PendingObject& p : chunk) {
      const std::string line = LineText(p.line);
      if (!p.status.ok()) return Status(p.status.code(), line + ": " + p.status.message());
      const StoredObject& o = p.object;
      if (!m_keys.insert(KeyOf(o.table, o.name)).second)
        return Status(VORN_E_OBJECT_EXISTS, line + ": object '" + Bounded(o.name) +
                                                "' given twice in table '" + Bounded(o.table) +
                                                "'");
      for (const auto& [table, name] : p.targets) {
        std::string key = KeyOf(table, name);
        if (!m_keys.count(key))
          m_outside.try_emplace(std::move(key),
                                Target{std::string(table), std::string(name), p.line});
      }
      StoredObject old;
      bool exists = false;
      VARNIK_RETURN_IF_ERROR(m_tx.Get(o.table, o.name, &old, &exists));
      if (exists && !m_options.replace)
        return Status(VORN_E_OBJECT_EXISTS, line + ": object '" + Bounded(o.name) + "' of table '" +
                                                Bounded(o.table) + "' exists already");
      VARNIK_RETURN_IF_ERROR(m_tx.Put(o, nullptr));
      ++(exists ? summary->replaced : summary->created);
    }
    return Status::Ok();
  }

  // References to objects the file does not hold must name stored ones.
  Status CheckOutsideTargets() {
    for (const auto& [key, target] : m_outside) {
      if (m_keys.count(key)) continue;  // given further down the file
      StoredObject found;
      bool exists = false;
      VARNIK_RETURN_IF_ERROR(m_tx.Get(target.table, target.name, &found, &exists));
      if (!exists)
        return Status(VORN_E_NO_OBJECT, LineText(target.line) + ": reference to missing object '" +
                                            Bounded(target.name) + "' of table '" +
                                            Bounded(target.table) + "'");
    }
    return Status::Ok();
  }

  const SchemaIndex& m_schema;
  const SchemaIndexView m_view;
  const ImportOptions& m_options;
  StoreTransaction& m_tx;
  const int64_t m_now = SystemClock::Get()->Now();
  size_t m_line = 0;
  std::vector<std::pair<size_t, std::string>> m_texts, m_chunkTexts;
  std::unordered_set<std::string> m_keys;
  std::unordered_map<std::string, Target> m_outside;
};

// One batch of objects as lines of text, converted in slices.
Status BatchText(const std::vector<StoredObject>& batch, std::string* out) {
  const size_t workers = std::min(WorkerCount(), std::max<size_t>(1, batch.size() / 64));
  const size_t slice = (batch.size() + workers - 1) / workers;
  // One text per slice, joined in the slices' order.
  std::vector<std::string> texts(workers);
  std::vector<Status> failures(workers);
  auto convert = [&](size_t index) {
    const size_t begin = index * slice, end = std::min(batch.size(), begin + slice);
    varnik::v1::ObjectRecord rec;
    for (size_t i = begin; i < end && failures[index].ok(); ++i) {
      const StoredObject& o = batch[i];
      rec.set_table(o.table);
      rec.set_name(o.name);
      rec.set_class_name(o.className);
      rec.set_modified_time(o.modifiedTime);
      rec.set_modifier(o.modifier);
      rec.set_modifier_host(o.modifierHost);
      rec.set_body(o.body);
      failures[index] = FromOutcome(objectjson::AppendObjectLine(rec, &texts[index]));
    }
  };
  std::vector<std::thread> threads;
  for (size_t index = 1; index < workers; ++index) threads.emplace_back(convert, index);
  convert(0);
  for (std::thread& t : threads) t.join();
  for (size_t index = 0; index < workers; ++index) {
    VARNIK_RETURN_IF_ERROR(failures[index]);
    out->append(texts[index]);
  }
  return Status::Ok();
}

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
  // While one batch is turned into text and written, the next is read.
  std::vector<StoredObject> reading, writing;
  std::string text;
  std::future<Status> written;
  for (bool done = false; !done;) {
    reading.clear();
    VARNIK_RETURN_IF_ERROR(cursor.Next(
        kBatchCount, kBatchBytes, [&](StoredObject&& o) { reading.push_back(std::move(o)); },
        &done));
    if (written.valid()) VARNIK_RETURN_IF_ERROR(written.get());
    std::swap(reading, writing);
    *count += writing.size();
    written = std::async(std::launch::async, [&] {
      text.clear();
      VARNIK_RETURN_IF_ERROR(BatchText(writing, &text));
      out.write(text.data(), std::streamsize(text.size()));
      return Status::Ok();
    });
  }
  if (written.valid()) VARNIK_RETURN_IF_ERROR(written.get());
  if (!out.flush()) return Status(VORN_E_FAIL, "cannot write the file");
  return Status::Ok();
}

Status ImportObjects(Store& store, const SchemaIndex& schema, std::istream& in,
                     const ImportOptions& options, ImportSummary* summary) {
  *summary = {};
  std::unique_ptr<StoreTransaction> tx;
  VARNIK_RETURN_IF_ERROR(store.Begin(&tx));
  ImportSummary counted;
  VARNIK_RETURN_IF_ERROR(ImportRun(schema, options, *tx).Run(in, &counted));
  VARNIK_RETURN_IF_ERROR(tx->Commit());
  *summary = counted;
  return Status::Ok();
}

}  // namespace varnik::server
