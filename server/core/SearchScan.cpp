#include "core/SearchScan.h"

#include <algorithm>
#include <atomic>

namespace varnik::server {

namespace {

// Search scans with several workers at once in the process; past it a scan
// reads with one worker, so that many editors searching hold few threads.
constexpr int kMaxParallelSearches = 4;
std::atomic<int> g_parallelSearches{0};

// The bytes of a name compared as one number after the shared prefix.
constexpr size_t kCutBytes = 8;

uint64_t Prefix64(const std::string& name, size_t from) {
  uint64_t v = 0;
  for (size_t i = 0; i < kCutBytes; ++i)
    v = (v << 8) | (from + i < name.size() ? static_cast<unsigned char>(name[from + i]) : 0u);
  return v;
}

// The table's first or last name (empty when it has none).
Status EndName(Store& store, const std::string& table, bool last, std::string* out) {
  PageRequest request;
  request.table = table;
  request.bodies = false;
  request.maxCount = 1;
  request.maxRows = 1;
  request.descending = last;
  Page page;
  VARNIK_RETURN_IF_ERROR(store.ScanPage(request, &page));
  *out = page.objects.empty() ? std::string() : std::move(page.objects.front().name);
  return Status::Ok();
}

}  // namespace

std::vector<std::string> NameCuts(const std::string& first, const std::string& last, size_t parts) {
  std::vector<std::string> cuts;
  if (parts < 2 || !(first < last)) return cuts;
  size_t shared = 0;
  while (shared < first.size() && shared < last.size() && first[shared] == last[shared]) ++shared;
  const uint64_t a = Prefix64(first, shared), b = Prefix64(last, shared);
  const std::string prefix = last.substr(0, shared);
  for (size_t i = 1; i < parts; ++i) {
    // a + (b - a) * i / parts without overflow.
    const uint64_t step = (b - a) / parts, rest = (b - a) % parts;
    const uint64_t v = a + step * i + rest * i / parts;
    std::string cut = prefix;
    for (size_t k = 0; k < kCutBytes; ++k) cut += static_cast<char>((v >> (8 * (7 - k))) & 0xFF);
    while (cut.size() > shared && cut.back() == '\0') cut.pop_back();
    if (cut > first && cut <= last && (cuts.empty() || cut > cuts.back()))
      cuts.push_back(std::move(cut));
  }
  return cuts;
}

Status SearchScan::Start(Store& store, const SchemaIndex& schema, std::vector<std::string> tables,
                         std::string text, uint32_t flags, size_t threads,
                         std::unique_ptr<SearchScan>* out) {
  std::unique_ptr<SearchScan> scan(new SearchScan);
  VARNIK_RETURN_IF_ERROR(SearchFilter::Make(schema, std::move(text), flags, &scan->m_filter));
  scan->m_tables = std::move(tables);
  threads = std::max<size_t>(1, threads);
  if (threads > 1) {
    scan->m_counted = g_parallelSearches.fetch_add(1) < kMaxParallelSearches;
    if (!scan->m_counted) {
      g_parallelSearches.fetch_sub(1);
      threads = 1;
    }
  }
  // Each table in parts from its highest names down, so that one large
  // table is read by several workers too.
  std::vector<ScanUnit> units;
  for (size_t t = 0; t < scan->m_tables.size(); ++t) {
    std::vector<std::string> cuts;
    if (threads > 1) {
      std::string first, last;
      VARNIK_RETURN_IF_ERROR(EndName(store, scan->m_tables[t], false, &first));
      VARNIK_RETURN_IF_ERROR(EndName(store, scan->m_tables[t], true, &last));
      cuts = NameCuts(first, last, threads);
    }
    for (size_t k = cuts.size() + 1; k-- > 0;) {
      ScanUnit unit;
      unit.table = t;
      if (k > 0) unit.lowest = cuts[k - 1];
      if (k < cuts.size()) unit.below = cuts[k];
      units.push_back(std::move(unit));
      scan->m_unitTable.push_back(t);
      scan->m_lastOfTable.push_back(k == 0);
    }
  }
  const SearchFilter* filter = scan->m_filter.get();
  ScanSettings settings;
  settings.filter = [filter](std::string_view name, std::string_view className,
                             std::string_view body) {
    return filter->MayMatch(name, className, body);
  };
  settings.bodies = false;  // only the names go out
  settings.descending = true;
  scan->m_scan = std::make_unique<ParallelScan>(store, scan->m_tables, std::move(units),
                                                std::move(settings), threads);
  *out = std::move(scan);
  return Status::Ok();
}

SearchScan::~SearchScan() {
  m_scan.reset();  // its workers end before the filter goes
  if (m_counted) g_parallelSearches.fetch_sub(1);
}

Status SearchScan::Next(size_t maxNames, Batch* out, bool* done) {
  out->names.clear();
  out->tableEnd = false;
  size_t unit = 0;
  bool unitEnd = false;
  VARNIK_RETURN_IF_ERROR(m_scan->NextOfUnit(
      maxNames, [out](StoredObject&& o) { out->names.push_back(std::move(o.name)); }, &unit,
      &unitEnd, done));
  if (unit < m_unitTable.size()) {
    out->table = m_unitTable[unit];
    out->tableEnd = unitEnd && m_lastOfTable[unit];
  }
  return Status::Ok();
}

}  // namespace varnik::server
