/*
 * Runs Find and Find Next for a document. It takes the text and flags from the Find dialog,
 * records the tree's items, and lets a CSearchWalk drive the search through the CSearchSite
 * methods, which read and move the document's views. The walk names tree items by their index in
 * that record and list rows by their model row. Messages are let through between its steps, so
 * m_bSearching bars a second search, and indexes are checked again before they are used.
 */
#include "search/CDocumentSearch.h"

#include <QApplication>
#include <QScopeGuard>
#include <QScreen>

#include "browser/CObjDetailsListView.h"
#include "browser/CObjTreeView.h"
#include "browser/CObjectsListView.h"
#include "browser/EditNotices.h"
#include "resources/ResourceIds.h"
#include "search/CFindDlg.h"
#include "search/CSearchProgressDlg.h"
#include "search/ServerCandidates.h"
#include "ui/CMessageHelper.h"

CDocumentSearch::CDocumentSearch(CGuiVarnikDoc* pDoc)
    : m_pDoc(pDoc),
      m_pFindDlg(std::make_unique<CFindDlg>()),
      m_pScan(std::make_unique<CServerCandidates>()) {
  const auto idle = [this](CCmdUI& ui) { ui.Enable(!m_bSearching); };
  m_commands.Add(
      ID_SEARCH_FIND, [this] { OnFind(); }, idle);
  m_commands.Add(
      ID_SEARCH_FIND_NEXT, [this] { OnFindNext(); }, idle);
}

// Defined here because the unique_ptr needs the complete CFindDlg to delete it, and the header
// only declares the class.
CDocumentSearch::~CDocumentSearch() = default;

void CDocumentSearch::OnFind() {
  if (m_bSearching || !m_pFindDlg->Ask()) return;
  SearchAndReport(m_pFindDlg->m_strFind, m_pFindDlg->GetSearchFlags());
}

// Reuses what the dialog's members hold and shows the dialog only while there is no text. Text
// typed before a Cancel counts too, as the dialog saves it on each change.
void CDocumentSearch::OnFindNext() {
  if (m_bSearching) return;
  if (m_pFindDlg->m_strFind.isEmpty() && !m_pFindDlg->Ask()) return;
  SearchAndReport(m_pFindDlg->m_strFind, m_pFindDlg->GetSearchFlags());
}

void CDocumentSearch::SearchAndReport(const QString& strText, int flags) {
  if (Search(strText, flags)) return;
  // By now the guard in Search has removed the progress box and cleared the flag, so the message
  // does not compete with a modal box.
  CMessageHelper::Show(m_pDoc->GetBrowseMode() == 1
                           ? QStringLiteral("Finished searching the selected query results")
                           : QStringLiteral("Finished searching the Database"),
                       eMsgExclamation);
}

bool CDocumentSearch::Search(const QString& strText, int flags) {
  // True keeps SearchAndReport from announcing the end of a search that never ran.
  if (m_bSearching) return true;
  m_bSearching = true;
  // Runs on every way out. m_pProgress is a QPointer, so the delete does nothing if no box was
  // opened or its parent has already destroyed it, and the pointer reads null afterwards.
  const auto end = qScopeGuard([this] {
    delete m_pProgress;
    m_bSearching = false;
  });
  m_tree = {};
  const std::vector<QTreeWidgetItem*> items = TreeItems();
  const QTreeWidgetItem* pSelected =
      m_pDoc->m_pTreeView ? m_pDoc->m_pTreeView->currentItem() : nullptr;
  for (QTreeWidgetItem* pItem : items) {
    // The size before the push is the index this item is about to get: with two items stored, a
    // selected third gives 2.
    if (pItem == pSelected) m_tree.nSelected = static_cast<int>(m_tree.items.size());
    m_tree.items.push_back(
        {pItem->text(0), CObjTreeView::ItemKindOf(pItem) == CObjTreeView::kItemTable});
  }
  CGuiVarnikDoc* pDoc = m_pDoc;
  // Declared after the guard and so destroyed before it: the walk ends its scan while m_bSearching
  // is still set. Without a scan it compares the objects itself.
  CSearchWalk walk(
      *this,
      [pDoc](const QString& table, ObjectList& objects) { pDoc->GetTableObjects(table, objects); },
      m_bClientWalkOnly ? nullptr : m_pScan.get());
  return walk.Search(strText, flags);
}

// Indexes count in the order of this list, so Search and TreeItem must both build it here.
std::vector<QTreeWidgetItem*> CDocumentSearch::TreeItems() const {
  std::vector<QTreeWidgetItem*> items;
  CObjTreeView* pTree = m_pDoc->m_pTreeView;
  for (QTreeWidgetItem* pItem = pTree ? pTree->topLevelItem(0) : nullptr; pItem;
       pItem = CObjTreeView::GetNextTreeItem(pItem, false))
    items.push_back(pItem);
  return items;
}

QTreeWidgetItem* CDocumentSearch::TreeItem(int nItem) const {
  // The tree as it is now; the item only when it is still the one the
  // search compared.
  const std::vector<QTreeWidgetItem*> items = TreeItems();
  if (nItem < 0 || nItem >= static_cast<int>(items.size()) ||
      nItem >= static_cast<int>(m_tree.items.size()))
    return nullptr;
  QTreeWidgetItem* pItem = items[size_t(nItem)];
  // If A goes from a recorded A, B, C, index 1 now holds C; its text is not B, so the caller gets
  // null and leaves the selection alone.
  return pItem->text(0) == m_tree.items[size_t(nItem)].strText ? pItem : nullptr;
}

int CDocumentSearch::BrowseMode() const { return m_pDoc->GetBrowseMode() == 1 ? 1 : 0; }

CSearchTree CDocumentSearch::Tree() const { return m_tree; }

bool CDocumentSearch::FindNextField(const CSearchText& text) {
  return m_pDoc->m_pDetailsView && m_pDoc->m_pDetailsView->FindNextField(text.Text(), text.Flags());
}

void CDocumentSearch::OpenProgress() {
  QWidget* pParent = m_pDoc->m_pTreeView ? m_pDoc->m_pTreeView->window() : nullptr;
  m_pProgress = new CSearchProgressDlg(pParent);
  m_pProgress->show();
  // Moved after show, when the box has its size. The difference of the two centres is the new top
  // left: a parent centred at (500, 400) and a box of 200x100, centre (99, 49), give (401, 351).
  if (pParent) m_pProgress->move(pParent->geometry().center() - m_pProgress->rect().center());
  m_pProgress->raise();
  m_pProgress->activateWindow();
}

void CDocumentSearch::ShowProgress(const QString& strTable, int nItem, int nItemCount) {
  if (m_pProgress) m_pProgress->ShowProgress(strTable, nItem, nItemCount);
}

bool CDocumentSearch::PumpAndCheckCancel() {
  if (!m_pProgress) {
    QApplication::processEvents();
    return false;
  }
  return m_pProgress->PumpAndCheckCancel() != 0;
}

void CDocumentSearch::SelectTreeItem(int nItem) {
  if (QTreeWidgetItem* pItem = TreeItem(nItem)) {
    m_pDoc->m_pTreeView->setCurrentItem(pItem);
    m_pDoc->m_pTreeView->setFocus();
  }
}

// Leaves the focus alone, unlike SelectTreeItem: SelectRow sets it once the row is known.
void CDocumentSearch::ShowTableItem(int nItem) {
  QTreeWidgetItem* pItem = TreeItem(nItem);
  if (pItem && m_pDoc->m_pTreeView->currentItem() != pItem)
    m_pDoc->m_pTreeView->setCurrentItem(pItem);
}

QString CDocumentSearch::ListTable() const {
  return m_pDoc->m_pObjectsView ? m_pDoc->m_pObjectsView->m_strListTable : QString();
}

CSearchRows CDocumentSearch::RowsAfterSelection() const {
  CSearchRows rows;
  CObjectsListView* pList = BrowseMode() == 1 ? m_pDoc->m_pResultsView : m_pDoc->m_pObjectsView;
  if (!pList) return rows;
  if (BrowseMode() == 0) rows.strTable = pList->m_strListTable;
  const CObjectsListModel& model = *pList->Model();
  // Starting below the selected row makes a repeated search move on instead of finding the same
  // object again.
  for (int row = pList->SelectedRow() + 1; row < model.rowCount(); ++row) {
    const ObjectRowData* pRecord = model.Record(row);
    if (!pRecord || !pRecord->m_hObject) continue;  // a message row
    // Adds a reference for the ObjectHandle made next, so that it does not lean on the model's own
    // if the list is refilled while messages are let through.
    VORNHandleAddRef(pRecord->m_hObject);
    rows.rows.emplace_back(row, ObjectHandle(pRecord->m_hObject));
  }
  return rows;
}

void CDocumentSearch::LoadRowBodies(const std::vector<int>& rows) {
  CObjectsListView* pList = BrowseMode() == 1 ? m_pDoc->m_pResultsView : m_pDoc->m_pObjectsView;
  if (pList) ShowNotices(pList->Editor().LoadBodies(rows));
}

void CDocumentSearch::SelectRow(int nRow, bool bByField, const CSearchText& text) {
  CObjectsListView* pList = BrowseMode() == 1 ? m_pDoc->m_pResultsView : m_pDoc->m_pObjectsView;
  // nRow comes from an earlier look at the list, which may be shorter by now.
  if (!pList || nRow >= pList->Model()->rowCount()) return;
  pList->SelectRow(nRow);
  pList->scrollTo(pList->Model()->index(nRow, 0));
  CObjDetailsListView* pDetails = m_pDoc->m_pDetailsView;
  if (bByField && pDetails) {
    pDetails->FindNextField(text.Text(), text.Flags());
    pDetails->setFocus();
  } else {
    pList->setFocus();
  }
}
