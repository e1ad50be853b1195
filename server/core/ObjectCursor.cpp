#include "core/ObjectCursor.h"

#include <algorithm>

namespace varnik::server {

namespace {

// Per object besides its name and body: the other fields and framing.
constexpr size_t kRecordOverhead = 64;

}  // namespace

ObjectCursor::ObjectCursor(Store& store, const SchemaIndex& schema, std::vector<std::string> tables,
                           std::unique_ptr<varnik::server::Query> query, size_t threads)
    : m_store(store),
      m_schema(schema),
      m_tables(std::move(tables)),
      m_query(std::move(query)),
      m_prefix(m_query ? m_query->NamePrefix() : std::string()) {
  // Only a filter gains: a full listing is bound by its reader, and reading
  // ahead would only hold more of it in memory.
  if (m_query && threads > 1 && m_tables.size() > 1)
    m_parallel = std::make_unique<ParallelScan>(m_store, m_schema, m_tables, *m_query, threads);
}

ObjectCursor::~ObjectCursor() = default;

bool ObjectCursor::Matches(const StoredObject& o) const {
  if (!m_query) return true;
  return m_query->MatchesEncoded(m_schema, o.name, o.className, o.body);
}

Status ObjectCursor::Next(size_t maxCount, size_t maxBytes,
                          const std::function<void(StoredObject&&)>& sink, bool* done) {
  if (m_parallel) return m_parallel->Next(maxCount, maxBytes, sink, done);
  size_t count = 0, bytes = 0;
  while (count < maxCount && bytes < maxBytes) {
    if (m_nextInPage == m_page.size()) {
      if (m_pageWasLast) {
        ++m_table;
        m_started = false;
        m_pageWasLast = false;
      }
      if (m_table == m_tables.size()) break;
      // A page as large as the batch asked for: for a listing without a
      // filter, one read per batch.
      const size_t pageSize = std::max<size_t>(maxCount, 64);
      VARNIK_RETURN_IF_ERROR(m_store.ScanPage(
          m_tables[m_table], m_prefix, m_started ? &m_lastName : nullptr, pageSize, &m_page));
      m_nextInPage = 0;
      m_pageWasLast = m_page.size() < pageSize;
      if (!m_page.empty()) {
        m_lastName = m_page.back().name;
        m_started = true;
      }
      continue;
    }
    StoredObject& o = m_page[m_nextInPage++];
    if (!Matches(o)) continue;
    bytes += o.name.size() + o.body.size() + kRecordOverhead;
    ++count;
    sink(std::move(o));
  }
  if (m_nextInPage == m_page.size()) {
    m_page.clear();
    m_nextInPage = 0;
  }
  *done = m_table == m_tables.size() ||
          (m_table + 1 == m_tables.size() && m_pageWasLast && m_nextInPage == m_page.size());
  return Status::Ok();
}

}  // namespace varnik::server
