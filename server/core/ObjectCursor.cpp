#include "core/ObjectCursor.h"

#include <algorithm>
#include <atomic>

namespace varnik::server {

namespace {

// Per object besides its name and body: the other fields and framing.
constexpr size_t kRecordOverhead = 64;
// Parallel scans at once in the process: their workers wait while the
// client does not read, so that many would hold many threads.
constexpr int kMaxParallelScans = 8;
std::atomic<int> g_parallelScans{0};

}  // namespace

ObjectCursor::ObjectCursor(Store& store, const SchemaIndex& schema, std::vector<std::string> tables,
                           std::unique_ptr<varnik::server::Query> query, size_t threads,
                           bool bodies)
    : m_store(store),
      m_schema(schema),
      m_tables(std::move(tables)),
      m_query(std::move(query)),
      m_prefix(m_query ? m_query->NamePrefix() : std::string()),
      m_bodies(bodies),
      m_filter(m_query ? QueryFilter(*m_query, m_schema) : RowFilter()) {
  m_page.more = true;
  // Only a filter gains: a full listing is bound by its reader, and reading
  // ahead would only hold more of it in memory.
  if (m_query && threads > 1 && m_tables.size() > 1) {
    if (g_parallelScans.fetch_add(1) < kMaxParallelScans) {
      m_parallel =
          std::make_unique<ParallelScan>(m_store, m_schema, m_tables, *m_query, threads, bodies);
    } else {
      g_parallelScans.fetch_sub(1);
    }
  }
}

ObjectCursor::~ObjectCursor() {
  if (m_parallel) {
    m_parallel.reset();
    g_parallelScans.fetch_sub(1);
  }
}

Status ObjectCursor::SeekMatch(size_t pageCount, size_t pageBytes, bool* found) {
  *found = false;
  while (m_nextInPage == m_page.objects.size()) {
    if (!m_page.more) {
      ++m_table;
      m_started = false;
      m_page.more = true;
    }
    if (m_table == m_tables.size()) {
      m_page.objects.clear();
      m_nextInPage = 0;
      return Status::Ok();
    }
    PageRequest request;
    request.table = m_tables[m_table];
    request.namePrefix = m_prefix;
    request.after = m_started ? &m_page.lastRead : nullptr;
    request.maxCount = pageCount;
    request.maxBytes = pageBytes;
    request.bodies = m_bodies;
    request.filter = m_filter ? &m_filter : nullptr;
    request.filterReadsBodies = m_query && m_query->NeedsFields();
    // after points into m_page: read into another page, then take it.
    Page next;
    VARNIK_RETURN_IF_ERROR(m_store.ScanPage(request, &next));
    m_page = std::move(next);
    m_nextInPage = 0;
    m_started = true;
  }
  *found = true;
  return Status::Ok();
}

Status ObjectCursor::Next(size_t maxCount, size_t maxBytes,
                          const std::function<void(StoredObject&&)>& sink, bool* done) {
  if (m_parallel) return m_parallel->Next(maxCount, maxBytes, sink, done);
  // Pages as large as the batches: a listing without a filter reads once
  // per batch.
  const size_t pageCount = std::max<size_t>(maxCount, 64);
  size_t count = 0, bytes = 0;
  bool found = true;
  while (count < maxCount && bytes < maxBytes) {
    VARNIK_RETURN_IF_ERROR(SeekMatch(pageCount, maxBytes, &found));
    if (!found) break;
    StoredObject& o = m_page.objects[m_nextInPage++];
    bytes += o.name.size() + o.body.size() + kRecordOverhead;
    ++count;
    sink(std::move(o));
  }
  // Looking on to the next match tells exactly whether this batch is the
  // last; the work is what the next call would do first.
  if (found) VARNIK_RETURN_IF_ERROR(SeekMatch(pageCount, maxBytes, &found));
  *done = !found;
  return Status::Ok();
}

}  // namespace varnik::server
