/*
 * Walks the tree from the selected item, up or down, to the first match and has the site select
 * it. Each turn looks inside the current table, then steps on and compares the next item's name,
 * so the starting item's name is not compared. A table's objects come from the list if it shows
 * that table, otherwise from the scan's candidates or a reading of the whole table; SearchObject
 * judges them. With query results the walk makes one pass over their list.
 */
#include "search/SearchWalk.h"

#include "search/FieldSearch.h"
#include "session/CFwClientConnection.h"

namespace {

// Objects whose bodies are read in one call before they are compared.
constexpr size_t kBodyBatch = 256;

// Reads the bodies of the header copies among the objects, in one call.
void ReadBodies(const std::vector<HVORNOBJ>& objects) {
  std::vector<HVORNOBJ> headers;
  for (HVORNOBJ object : objects)
    if (!VORNObjHasBody(object)) headers.push_back(object);
  if (headers.empty()) return;
  HVORNDB db = CFwClientConnection::GetFwClientConnection()->GetVORNDatabase();
  // An object deleted since it was listed keeps its header and no field.
  VORNDbSyncReadBodies(db, headers.data(), static_cast<int32_t>(headers.size()));
}

}  // namespace

CSearchWalk::CSearchWalk(CSearchSite& site, TableReader readTable, CCandidateScan* pScan)
    : m_site(site), m_readTable(std::move(readTable)), m_pScan(pScan) {}

CSearchWalk::~CSearchWalk() {
  // The flag is set only where m_pScan is not null, so the pointer needs no test.
  if (m_bScanBegun) m_pScan->End();
}

// Names the tables in the order the walk visits them, the current one first: with tables A, B, C
// and B selected, Down gives B, C and Up gives B, A.
void CSearchWalk::BeginScan(const CSearchTree& tree, int position, const CSearchText& text) {
  if (!m_pScan) return;
  std::vector<QString> tables;
  const int step = text.Has(kSearchUp) ? -1 : 1;
  for (int i = std::max(position, 0); i >= 0 && i < int(tree.items.size()); i += step)
    if (tree.items[size_t(i)].bTable) tables.push_back(tree.items[size_t(i)].strText);
  m_pScan->Begin(tables, text);
  m_bScanBegun = true;
}

bool CSearchWalk::Search(const QString& strText, int flags) {
  const CSearchText text(strText, flags);
  const bool bQueries = m_site.BrowseMode() == 1;
  const bool bLookInside = text.Has(kSearchObjects | kSearchFields | kSearchValues);
  // The object already on show is tried first, so a repeated search can step through its fields
  // before the walk leaves it. A match here opens no progress box.
  if (text.Has(kSearchFields | kSearchValues) && m_site.FindNextField(text)) return true;

  // The walk's own copy: the tree may change while messages are let through.
  const CSearchTree tree = m_site.Tree();
  const int nItems = static_cast<int>(tree.items.size());
  m_site.OpenProgress();
  if (m_site.PumpAndCheckCancel()) return true;
  int position = tree.nSelected;
  if (!bQueries && bLookInside) BeginScan(tree, position, text);
  for (;;) {
    const CSearchTreeItem* pItem =
        position >= 0 && position < nItems ? &tree.items[size_t(position)] : nullptr;
    QString strTable;
    const bool bTable = bQueries || (pItem && pItem->bTable);
    if (!bQueries && bTable) strTable = pItem->strText;
    if (bTable && bLookInside) {
      m_site.ShowProgress(bQueries ? QString() : strTable, std::max(position, 0), nItems);
      if (SearchTable(strTable, text).bFound) {
        // A match in a table that was not on show has no row number. The table is shown first and
        // its list searched again for the row to select.
        if (!bQueries) m_site.ShowTableItem(position);
        // As the list shows it now (the table loaded afresh, or the same rows).
        const Found found = SearchRows(m_site.RowsAfterSelection(), text);
        if (found.bFound) m_site.SelectRow(found.nRow, found.bByField, text);
        m_site.PumpAndCheckCancel();
        return true;
      }
    }
    if (m_site.PumpAndCheckCancel()) return true;
    if (bQueries) return false;
    // There is no wrapping round: with 5 items, Down from 4 gives 5 and ends the walk, as does Up
    // from 0.
    position = pItem ? position + (text.Has(kSearchUp) ? -1 : 1) : -1;
    if (position < 0 || position >= nItems) return false;
    // Comes before the next turn looks inside the item, so a table that matches by name is
    // selected before its objects are compared.
    if (text.Has(kSearchTables) && text.Matches(tree.items[size_t(position)].strText)) {
      m_site.SelectTreeItem(position);
      return true;
    }
    if (m_site.PumpAndCheckCancel()) return true;
  }
}

CSearchWalk::Found CSearchWalk::SearchTable(const QString& strTable, const CSearchText& text) {
  if (m_site.BrowseMode() == 1 || m_site.ListTable() == strTable)
    return SearchRows(m_site.RowsAfterSelection(), text);
  return SearchReadTable(strTable, text);
}

// Works in batches, so an early match saves loading the bodies of the rest: 600 rows make batches
// of 256, 256 and 88. The batch borrows its handles from rows, which holds the references.
CSearchWalk::Found CSearchWalk::SearchRows(const CSearchRows& rows, const CSearchText& text) {
  // The results list holds objects of many tables: every row is compared.
  const QSet<QString>* pCandidates =
      rows.strTable.isEmpty() ? nullptr : CandidateSet(rows.strTable, text);
  const bool bFields = text.Has(kSearchFields | kSearchValues);
  std::vector<std::pair<int, HVORNOBJ>> batch;
  const auto search = [&]() -> Found {
    // Only fields need the bodies; a search by object name loads none.
    if (bFields) {
      std::vector<int> unread;
      for (const auto& [row, object] : batch)
        if (!VORNObjHasBody(object)) unread.push_back(row);
      if (!unread.empty()) m_site.LoadRowBodies(unread);
    }
    Found found;
    for (const auto& [row, object] : batch) {
      if (SearchObject(object, text, &found.bByField)) {
        found.bFound = true;
        found.nRow = row;
        return found;
      }
    }
    batch.clear();
    return {};
  };
  for (const auto& [row, object] : rows.rows) {
    // Candidates only narrow the choice: a row that passes is still compared by SearchObject.
    if (pCandidates) {
      const char* name = nullptr;
      if (VORNObjGetName(object.get(), &name) < 0 || !name ||
          !pCandidates->contains(QString::fromUtf8(name)))
        continue;
    }
    batch.emplace_back(row, object.get());
    if (batch.size() == kBodyBatch)
      if (const Found found = search(); found.bFound) return found;
  }
  // The rest, fewer than 256 rows; an empty batch gives not found.
  return search();
}

// Leaves nRow unset, as these objects are in no list; only bFound and bByField count.
CSearchWalk::Found CSearchWalk::SearchReadTable(const QString& strTable, const CSearchText& text) {
  Found found;
  // Null and empty differ: null means the scan gave no answer and the table is read whole, while
  // an empty set ends the search of this table without reading an object.
  if (CandidateSet(strTable, text)) {
    for (const QString& name : m_candidateOrder) {
      const ObjectHandle object = m_pScan->ReadObject(strTable, name);
      if (object && SearchObject(object.get(), text, &found.bByField)) {
        found.bFound = true;
        return found;
      }
    }
    return {};
  }
  ObjectList objects;
  m_readTable(strTable, objects);
  std::vector<HVORNOBJ> batch;
  for (auto it = objects.begin(); it != objects.end();) {
    batch.clear();
    for (; it != objects.end() && batch.size() < kBodyBatch; ++it) batch.push_back(it->get());
    if (text.Has(kSearchFields | kSearchValues)) ReadBodies(batch);
    for (HVORNOBJ object : batch) {
      if (SearchObject(object, text, &found.bByField)) {
        found.bFound = true;
        return found;
      }
    }
  }
  return {};
}

// Keeps the answer for the last table, since a match there has it searched a second time for the
// row. A scan that gives no answer is remembered too, as a null set. The text is not part of the
// check, so a walk serves one search only.
const QSet<QString>* CSearchWalk::CandidateSet(const QString& strTable, const CSearchText& text) {
  if (!m_pScan) return nullptr;
  if (!m_bCandidatesAsked || m_strCandidateTable != strTable) {
    m_bCandidatesAsked = true;
    m_strCandidateTable = strTable;
    m_candidateOrder.clear();
    m_candidates.reset();
    if (m_pScan->Candidates(strTable, text, &m_candidateOrder))
      m_candidates =
          std::make_unique<QSet<QString>>(m_candidateOrder.begin(), m_candidateOrder.end());
  }
  return m_candidates.get();
}
