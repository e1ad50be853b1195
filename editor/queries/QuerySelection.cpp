/*
 * Keeps three things in step when a query is selected, added or deleted: the document's selected
 * record, the form showing it and the saved list owning it. The form works on whichever record is
 * selected, so each operation orders its Exchange calls around the change of m_pQuery.
 */
#include "queries/QuerySelection.h"

#include <algorithm>

#include "browser/CGuiVarnikDoc.h"
#include "browser/CObjectsListView.h"
#include "queries/CQueryForm.h"
#include "queries/CSavedQueries.h"

namespace {

CQueryForm* CurrentForm(const CGuiVarnikDoc& doc) {
  return qobject_cast<CQueryForm*>(doc.m_pQuerySel->m_pForm);
}

}  // namespace

CSavedQueries& SavedQueries(CGuiVarnikDoc& doc) {
  auto* pSaved = doc.findChild<CSavedQueries*>(QString(), Qt::FindDirectChildrenOnly);
  // Made as a child of the document, so the next call finds it.
  return pSaved ? *pSaved : *new CSavedQueries(&doc);
}

CQueryData* SelectedQuery(const CGuiVarnikDoc& doc) {
  return static_cast<CQueryData*>(doc.m_pQuerySel->m_pQuery);
}

void SelectQuery(CGuiVarnikDoc& doc, CQueryData* record) {
  if (CQueryForm* pForm = CurrentForm(doc)) {
    // Must run before m_pQuery changes, or the old query's edits would land in the new record.
    if (record) pForm->Exchange(true);
    doc.m_pQuerySel->m_pQuery = record;
    pForm->Exchange(false);
  } else {
    doc.m_pQuerySel->m_pQuery = record;
  }
  if (!record && doc.m_pResultsView) doc.m_pResultsView->ClearList(false);
}

CQueryData* AddQuery(CGuiVarnikDoc& doc, const QString& name) {
  CQueryData* record = SavedQueries(doc).Add(std::make_unique<CQueryData>(name));
  if (CQueryForm* pForm = CurrentForm(doc)) {
    pForm->Exchange(true);
    doc.m_pQuerySel->m_pQuery = record;
    pForm->Exchange(false);
  } else {
    doc.m_pQuerySel->m_pQuery = record;
  }
  return record;
}

bool DeleteQuery(CGuiVarnikDoc& doc, CQueryData* record) {
  CSavedQueries& saved = SavedQueries(doc);
  const auto& records = saved.Records();
  // Only compares addresses, so the record is not touched before it is known to be held.
  const bool bHeld = std::any_of(records.begin(), records.end(),
                                 [record](const auto& held) { return held.get() == record; });
  if (!bHeld) return false;
  if (doc.m_pQuerySel->m_pQuery == record) doc.m_pQuerySel->m_pQuery = nullptr;
  if (CQueryForm* pForm = CurrentForm(doc)) {
    doc.m_pQuerySel->m_pQuery = nullptr;
    pForm->Exchange(false);
  }
  // Comes last because it destroys the record; by now neither selection nor form refers to it.
  return saved.Remove(record);
}
