#include "core/DatabaseCheck.h"

#include <map>
#include <set>
#include <vector>

#include "core/SchemaIndex.h"
#include "core/SqliteStore.h"
#include "core/Text.h"
#include "core/Validator.h"

namespace varnik::server {

namespace {

// Both limits go into each page request, so that a large table is not loaded whole; 8 << 20 is
// 8,388,608 bytes.
constexpr size_t kPageCount = 2000;
constexpr size_t kPageBytes = 8 << 20;

using Key = std::pair<std::string, std::string>;

std::string ObjectText(const std::string& table, const std::string& name) {
  return "table '" + Bounded(table) + "' object '" + Bounded(name) + "'";
}

class Checker {
 public:
  // Keeps references to schema and report, which must outlive the checker.
  Checker(const SchemaIndex& schema, const std::function<void(const std::string&)>& report,
          CheckSummary* summary)
      : m_schema(schema), m_report(report), m_summary(summary) {}

  void Object(const StoredObject& o) {
    ++m_summary->objects;
    m_names.emplace(o.table, o.name);
    ReferenceTargets targets;
    std::string canonical;
    Status s =
        ValidateEncoded(m_schema, o.table, o.name, o.className, o.body, &canonical, &targets);
    if (!s.ok()) return Report(ObjectText(o.table, o.name) + ": " + s.ToString());
    for (const auto& [table, name] : targets) {
      auto [it, added] =
          m_targets.try_emplace(Key(table, name), Referrers{Key(o.table, o.name), 0});
      if (!added) ++it->second.others;
    }
  }

  // A reference is checked once every object has been seen: targets may
  // come after their referrers.
  void Targets() {
    for (const auto& [target, referrers] : m_targets) {
      if (m_names.count(target)) continue;
      std::string text = "reference to missing object '" + Bounded(target.second) + "' of table '" +
                         Bounded(target.first) + "'";
      if (referrers.others)
        text += " (and " + std::to_string(referrers.others) + " more objects refer to it)";
      Report(ObjectText(referrers.first.first, referrers.first.second) + ": " +
             Status(VORN_E_NO_OBJECT, text).ToString());
    }
  }

  void Report(const std::string& line) {
    ++m_summary->problems;
    m_report(line);
  }

 private:
  struct Referrers {
    Key first;
    uint64_t others = 0;
  };

  const SchemaIndex& m_schema;
  const std::function<void(const std::string&)>& m_report;
  CheckSummary* m_summary;
  std::set<Key> m_names;
  // Each missing target is reported once, with its first referrer.
  std::map<Key, Referrers> m_targets;
};

}  // namespace

// Problems do not make the status fail: the caller finds them in summary->problems, which counts
// file and object problems together.
Status CheckDatabase(SqliteStore& store, const std::function<void(const std::string&)>& report,
                     CheckSummary* summary) {
  *summary = {};
  std::vector<std::string> fileProblems;
  VARNIK_RETURN_IF_ERROR(store.IntegrityCheck(&fileProblems));
  for (const std::string& line : fileProblems) {
    // Counted here directly, as the checker needs the schema, which is loaded only afterwards.
    ++summary->problems;
    report("file: " + line);
  }
  varnik::v1::Schema schemaMessage;
  VARNIK_RETURN_IF_ERROR(store.LoadSchema(&schemaMessage));
  const SchemaIndex schema(std::move(schemaMessage));
  Checker checker(schema, report, summary);
  for (const std::string& table : schema.schema().tables()) {
    PageRequest request;
    request.table = table;
    request.maxCount = kPageCount;
    request.maxBytes = kPageBytes;
    // Declared outside the loop because the request holds a pointer to it. It is a copy, since the
    // next scan fills the same page again; the first request leaves the pointer as it was.
    std::string after;
    Page page;
    do {
      VARNIK_RETURN_IF_ERROR(store.ScanPage(request, &page));
      for (const StoredObject& o : page.objects) checker.Object(o);
      after = page.lastRead;
      request.after = &after;
    } while (page.more);
  }
  // Must follow the last table, as references may cross tables.
  checker.Targets();
  return Status::Ok();
}

}  // namespace varnik::server
