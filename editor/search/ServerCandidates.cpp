/*
 * Answers each request for candidates in up to two steps: first from one stream over the tables
 * Begin recorded, then, when the stream cannot give the table, from a scan of that table alone.
 * The stream only moves forward, with m_nNextTable marking its place, so tables must be asked for
 * in Begin's order to be served from it. A stream that breaks stays unused until End, which Begin
 * also calls, resets the state. False from both steps sends the walk back to reading the table
 * itself.
 */
#include "search/ServerCandidates.h"

#include <algorithm>

#include "session/CFwClientConnection.h"

namespace {

// Releases the table when the scope ends, on early returns too. A copy would release the same
// handle twice, so OpenTable fills one through a pointer.
struct TableHandle {
  HVORNTBL table = nullptr;
  ~TableHandle() { VORNHandleRelease(table); }
};

HVORNDB Database() { return CFwClientConnection::GetFwClientConnection()->GetVORNDatabase(); }

bool OpenTable(const QString& strTable, TableHandle* pOut) {
  return VORNDbGetTable(Database(), strTable.toUtf8().constData(), &pOut->table) >= 0 &&
         pOut->table;
}

bool IsAscii(const QString& text) {
  return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
}

}  // namespace

CServerCandidates::~CServerCandidates() { End(); }

void CServerCandidates::Begin(const std::vector<QString>& tables, const CSearchText& text) {
  End();
  m_tables = tables;
  m_strText = text.Text();
  m_flags = text.Flags();
}

void CServerCandidates::End() {
  VORNHandleRelease(m_hSearch);  // stops the server's scan when it is not through
  m_hSearch = nullptr;
  // The old text and flags may stay: with no tables left, StreamCandidates finds nothing to serve.
  m_tables.clear();
  m_bOpenTried = false;
  m_nNextTable = 0;
  m_bFailed = false;
}

bool CServerCandidates::Candidates(const QString& strTable, const CSearchText& text,
                                   std::vector<QString>* pNames) {
  pNames->clear();
  if (!text.Has(kSearchCase) && !IsAscii(text.Text())) return false;
  if (StreamCandidates(strTable, text, pNames)) return true;
  // A stream that breaks in the middle of a table has already added names; without this they would
  // appear again beside those of the single scan.
  pNames->clear();
  return TableCandidates(strTable, text, pNames);
}

bool CServerCandidates::StreamCandidates(const QString& strTable, const CSearchText& text,
                                         std::vector<QString>* pNames) {
  if (m_bFailed || text.Text() != m_strText || text.Flags() != m_flags) return false;
  // The stream goes on from the table after the last one asked for.
  size_t nTable = m_nNextTable;
  while (nTable < m_tables.size() && m_tables[nTable] != strTable) ++nTable;
  // A table the stream has passed ends here too. With tables A, B, C and B just served,
  // m_nNextTable is 2, so a request for A runs to 3 and fails, while C can still come from the
  // stream.
  if (nTable == m_tables.size()) return false;
  if (!m_bOpenTried) {
    m_bOpenTried = true;
    // Holds the UTF-8 bytes through the open call, since pointers only refers to them.
    std::vector<QByteArray> names;
    for (const QString& table : m_tables) names.push_back(table.toUtf8());
    std::vector<const char*> pointers;
    for (const QByteArray& name : names) pointers.push_back(name.constData());
    if (VORNDbSyncSearchOpen(Database(), pointers.data(), static_cast<int32_t>(pointers.size()),
                             m_strText.toUtf8().constData(), m_flags, &m_hSearch) < 0) {
      m_bFailed = true;  // the walk reads the tables and reports what fails there
      return false;
    }
  }
  for (;;) {
    int32_t table = -1;
    const char* name = nullptr;
    if (VORNSearchNext(m_hSearch, &table, &name) < 0 || table < 0) {
      m_bFailed = true;
      return false;
    }
    // This test must come before the null-name test, because the table-end marks of skipped tables
    // arrive here as well and must not end the wanted table.
    if (size_t(table) < nTable) continue;  // a table the walk did not ask for
    if (size_t(table) > nTable) {          // no table-end seen: not expected
      m_bFailed = true;
      return false;
    }
    if (!name) break;
    pNames->push_back(QString::fromUtf8(name));
  }
  // Moves on only after the table's end was seen, so a list cut short is never given out as
  // complete.
  m_nNextTable = nTable + 1;
  return true;
}

bool CServerCandidates::TableCandidates(const QString& strTable, const CSearchText& text,
                                        std::vector<QString>* pNames) {
  TableHandle table;
  if (!OpenTable(strTable, &table)) return false;
  const auto sink = [](void* pContext, const char* name) -> int32_t {
    static_cast<std::vector<QString>*>(pContext)->push_back(QString::fromUtf8(name));
    return 0;
  };
  if (VORNTblSyncSearchCandidates(table.table, text.Text().toUtf8().constData(), text.Flags(), sink,
                                  pNames) < 0) {
    pNames->clear();
    return false;  // the walk reads the table and reports what fails there
  }
  // The server gives name order; a table's listing holds the reverse.
  std::reverse(pNames->begin(), pNames->end());
  return true;
}

ObjectHandle CServerCandidates::ReadObject(const QString& strTable, const QString& strName) {
  TableHandle table;
  HVORNOBJ object = nullptr;
  if (OpenTable(strTable, &table))
    VORNTblSyncGetObj(table.table, strName.toUtf8().constData(), &object);
  // The object is still null when the table could not be opened, and the handle is then made from
  // null.
  return ObjectHandle(object);
}
