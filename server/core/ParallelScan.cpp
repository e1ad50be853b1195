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

ParallelScan::ParallelScan(Store& store, const SchemaIndex& schema,
                           const std::vector<std::string>& tables, const Query& query,
                           size_t threads, bool bodies)
    : m_store(store),
      m_schema(schema),
      m_tables(tables),
      m_query(query),
      m_prefix(query.NamePrefix()),
      m_bodies(bodies),
      m_readBodies(bodies || query.NeedsFields()),
      m_results(tables.size()) {
  const size_t n = std::max<size_t>(1, std::min(threads, tables.size()));
  for (size_t i = 0; i < n; ++i) m_workers.emplace_back([this] { Work(); });
}

ParallelScan::~ParallelScan() {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_stop = true;
  }
  m_changed.notify_all();
  for (auto& w : m_workers) w.join();
}

void ParallelScan::Work() {
  for (;;) {
    size_t t;
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      if (m_stop || m_nextToScan == m_tables.size()) return;
      t = m_nextToScan++;
    }
    ScanTable(t);
  }
}

void ParallelScan::ScanTable(size_t t) {
  std::string lastName;
  bool started = false;
  std::vector<StoredObject> page, matches;
  for (;;) {
    bool more = false;
    Status s = m_store.ScanPage(m_tables[t], m_prefix, started ? &lastName : nullptr, kPageSize,
                                kPageBytes, m_readBodies, &page, &more);
    const bool lastPage = !s.ok() || !more;
    if (!page.empty()) {
      lastName = page.back().name;
      started = true;
    }
    matches.clear();
    size_t bytes = 0;
    for (auto& o : page) {
      if (!m_query.MatchesEncoded(m_schema, o.name, o.className, o.body)) continue;
      if (!m_bodies) std::string().swap(o.body);  // read only for the query
      bytes += SizeOf(o);
      matches.push_back(std::move(o));
    }
    std::unique_lock<std::mutex> lock(m_mutex);
    TableResults& r = m_results[t];
    for (auto& o : matches) r.ready.push_back(std::move(o));
    r.bytes += bytes;
    if (!s.ok()) r.error = s;
    r.finished = lastPage;
    m_changed.notify_all();
    if (lastPage) return;
    m_changed.wait(lock, [&] { return m_stop || r.bytes < kMaxBufferedBytes; });
    if (m_stop) return;
  }
}

Status ParallelScan::Next(size_t maxCount, size_t maxBytes,
                          const std::function<void(StoredObject&&)>& sink, bool* done) {
  size_t count = 0, bytes = 0;
  std::unique_lock<std::mutex> lock(m_mutex);
  while (count < maxCount && bytes < maxBytes && m_current < m_tables.size()) {
    TableResults& r = m_results[m_current];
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
    lock.unlock();
    sink(std::move(o));
    lock.lock();
  }
  while (m_current < m_tables.size() && m_results[m_current].finished &&
         m_results[m_current].ready.empty() && m_results[m_current].error.ok())
    ++m_current;
  *done = m_current == m_tables.size();
  return Status::Ok();
}

}  // namespace varnik::server
