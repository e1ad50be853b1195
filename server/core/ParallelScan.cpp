/*
 * Worker threads claim units in order, read each page by page through the row filter and move the
 * matches into that unit's entry of m_results, while Next and NextOfUnit empty those entries
 * strictly in unit order. m_mutex guards the entries, m_nextToScan and m_stop; m_current is
 * touched by the reading side alone. m_changed carries news both ways: matches or an end for the
 * reader, freed room or a stop for the workers. Store reads and the caller's sink run without the
 * lock.
 */
#include "core/ParallelScan.h"

#include <algorithm>

namespace varnik::server {

namespace {

// Objects per store read: each page is a short read transaction of its own.
constexpr size_t kPageSize = 500;
constexpr size_t kPageBytes = 1 << 20;
// A table ahead of the reader stops reading once this much waits for it.
constexpr size_t kMaxBufferedBytes = 4 << 20;
// Per object besides its name and body: the other fields and framing.
constexpr size_t kRecordOverhead = 64;

size_t SizeOf(const StoredObject& o) { return o.name.size() + o.body.size() + kRecordOverhead; }

}  // namespace

RowFilter QueryFilter(const Query& query, const SchemaIndex& schema) {
  return
      [&query, &schema](std::string_view name, std::string_view className, std::string_view body) {
        return query.MatchesEncoded(schema, name, className, body);
      };
}

namespace {

std::vector<ScanUnit> WholeTables(size_t count) {
  std::vector<ScanUnit> units(count);
  for (size_t t = 0; t < count; ++t) units[t].table = t;
  return units;
}

ScanSettings QuerySettings(const Query& query, const SchemaIndex& schema, bool bodies) {
  ScanSettings settings;
  settings.filter = QueryFilter(query, schema);
  // Pairs with MatchesEncoded, which does not look at its body argument when NeedsFields is false.
  settings.filterReadsBodies = query.NeedsFields();
  settings.bodies = bodies;
  // Only narrows the range of names to read; the filter still decides on each object in it.
  settings.namePrefix = query.NamePrefix();
  return settings;
}

}  // namespace

ParallelScan::ParallelScan(Store& store, const SchemaIndex& schema,
                           const std::vector<std::string>& tables, const Query& query,
                           size_t threads, bool bodies)
    : m_store(store),
      m_tables(tables),
      m_units(WholeTables(tables.size())),
      m_settings(QuerySettings(query, schema, bodies)),
      m_results(m_units.size()) {
  StartWorkers(threads);
}

ParallelScan::ParallelScan(Store& store, const std::vector<std::string>& tables,
                           std::vector<ScanUnit> units, ScanSettings settings, size_t threads)
    : m_store(store),
      m_tables(tables),
      m_units(std::move(units)),
      m_settings(std::move(settings)),
      m_results(m_units.size()) {
  StartWorkers(threads);
}

void ParallelScan::StartWorkers(size_t threads) {
  // With 8 threads and 3 units this gives 3 workers; with no units, one that returns at once.
  const size_t n = std::max<size_t>(1, std::min(threads, m_units.size()));
  for (size_t i = 0; i < n; ++i) m_workers.emplace_back([this] { Work(); });
}

ParallelScan::~ParallelScan() {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Set under the mutex, so that a worker between testing its wait condition and going to sleep
    // cannot miss the notification.
    m_stop = true;
  }
  m_changed.notify_all();
  for (auto& w : m_workers) w.join();
}

void ParallelScan::Work() {
  for (;;) {
    size_t u;
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      if (m_stop || m_nextToScan == m_units.size()) return;
      // Claiming in order prevents a deadlock: when workers wait on full buffers, every earlier
      // unit is already claimed, so the unit the reader needs is finished or in some worker's
      // hands.
      u = m_nextToScan++;
    }
    ScanUnitToEnd(u);
  }
}

void ParallelScan::ScanUnitToEnd(size_t u) {
  const ScanUnit& unit = m_units[u];
  PageRequest request;
  request.table = m_tables[unit.table];
  request.namePrefix = m_settings.namePrefix;
  request.lowest = unit.lowest;
  request.below = unit.below;
  request.descending = m_settings.descending;
  request.maxCount = kPageSize;
  request.maxBytes = kPageBytes;
  request.bodies = m_settings.bodies;
  request.filter = &m_settings.filter;
  request.filterReadsBodies = m_settings.filterReadsBodies;
  std::string lastRead;
  Page page;
  for (;;) {
    Status s = m_store.ScanPage(request, &page);
    const bool lastPage = !s.ok() || !page.more;
    // The scan goes on after the last name read, not the last match: a page whose objects were all
    // filtered out has no match to go on from.
    lastRead = std::move(page.lastRead);
    request.after = &lastRead;
    size_t bytes = 0;
    // Summed before the move below empties the strings. The reader subtracts the same SizeOf, so
    // r.bytes is back at 0 once the buffer is empty.
    for (const auto& o : page.objects) bytes += SizeOf(o);
    std::unique_lock<std::mutex> lock(m_mutex);
    UnitResults& r = m_results[u];
    for (auto& o : page.objects) r.ready.push_back(std::move(o));
    r.bytes += bytes;
    if (!s.ok()) r.error = s;
    r.finished = lastPage;
    m_changed.notify_all();
    if (lastPage) return;
    // Tested after the page went in, so a buffer may pass the limit by a page, but a unit can
    // always deliver at least one.
    m_changed.wait(lock, [&] { return m_stop || r.bytes < kMaxBufferedBytes; });
    if (m_stop) return;
  }
}

Status ParallelScan::NextOfUnit(size_t maxCount, const std::function<void(StoredObject&&)>& sink,
                                size_t* unit, bool* unitEnd, bool* done) {
  *unitEnd = false;
  *done = m_current == m_units.size();
  *unit = m_current;
  if (*done) return Status::Ok();
  std::unique_lock<std::mutex> lock(m_mutex);
  UnitResults& r = m_results[m_current];
  m_changed.wait(lock, [&] { return !r.ready.empty() || r.finished; });
  std::vector<StoredObject> taken;
  while (taken.size() < maxCount && !r.ready.empty()) {
    r.bytes -= SizeOf(r.ready.front());
    taken.push_back(std::move(r.ready.front()));
    r.ready.pop_front();
  }
  if (r.finished && r.ready.empty()) {
    // m_current stays on a failed unit, so later calls return the same error instead of going on
    // to the next unit.
    if (!r.error.ok()) return r.error;
    *unitEnd = true;
    ++m_current;
  }
  m_changed.notify_all();
  lock.unlock();
  for (StoredObject& o : taken) sink(std::move(o));
  *done = m_current == m_units.size();
  return Status::Ok();
}

Status ParallelScan::Next(size_t maxCount, size_t maxBytes,
                          const std::function<void(StoredObject&&)>& sink, bool* done) {
  size_t count = 0, bytes = 0;
  std::unique_lock<std::mutex> lock(m_mutex);
  // Both limits are tested before an object is taken, so the last one may overshoot: with maxBytes
  // 1000 and objects of 600, two go out. A single object above the limit still gets through.
  while (count < maxCount && bytes < maxBytes && m_current < m_units.size()) {
    UnitResults& r = m_results[m_current];
    if (r.ready.empty() && !r.finished) {
      if (count > 0) break;  // send what there is; more comes in the next batch
      m_changed.wait(lock, [&] { return !r.ready.empty() || r.finished; });
      continue;
    }
    if (r.ready.empty()) {
      if (!r.error.ok()) return r.error;
      ++m_current;
      continue;
    }
    StoredObject o = std::move(r.ready.front());
    r.ready.pop_front();
    const size_t size = SizeOf(o);
    r.bytes -= size;
    bytes += size;
    ++count;
    m_changed.notify_all();
    // Workers can add pages while sink runs. The loop looks at the unit afresh after locking
    // again.
    lock.unlock();
    sink(std::move(o));
    lock.lock();
  }
  // Steps over units that ended empty, so that done comes with the last matches rather than with
  // one more, empty batch. A failed unit stops this, leaving its error for the next call.
  while (m_current < m_units.size() && m_results[m_current].finished &&
         m_results[m_current].ready.empty() && m_results[m_current].error.ok())
    ++m_current;
  *done = m_current == m_units.size();
  return Status::Ok();
}

}  // namespace varnik::server
