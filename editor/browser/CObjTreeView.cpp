/*
 * Builds a three-level tree of root, categories and tables, and drives the objects list from its
 * current item. BuildTree reads the table names from the server, sorts them into category rows and
 * selects the root silently. When the current item changes, the objects list is emptied first, and
 * it can refuse, in which case the selection is put back. A change made by mouse then loads the
 * table directly, while one made by key goes through m_refreshTimer.
 */
#include "browser/CObjTreeView.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <algorithm>
#include <array>
#include <vector>

#include "browser/CGuiVarnikDoc.h"
#include "browser/CObjectsListView.h"
#include "browser/CategoryTable.h"
#include "resources/ResourceIds.h"
#include "resources/Resources.h"
#include "session/CFwClientConnection.h"
#include "ui/CListItemDelegate.h"

CObjTreeView::CObjTreeView(CGuiVarnikDoc* pDoc, QWidget* pParent)
    : QTreeWidget(pParent), m_pDoc(pDoc) {
  m_pDoc->m_pTreeView = this;
  setHeaderHidden(true);
  setRootIsDecorated(true);
  setSelectionMode(QAbstractItemView::SingleSelection);
  CListItemDelegate::Install(this);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setIconSize(QSize(22, 18));
  m_refreshTimer.setSingleShot(true);
  connect(&m_refreshTimer, &QTimer::timeout, this, &CObjTreeView::RefreshTimerProc);
  connect(this, &QTreeWidget::currentItemChanged, this, &CObjTreeView::OnCurrentItemChanged);
}

CObjTreeView::~CObjTreeView() {
  // The list clears this pointer in its own destructor, so the two views may be destroyed in
  // either order.
  if (m_pDoc->m_pObjectsView) m_pDoc->m_pObjectsView->ClearList(false);
}

int CObjTreeView::ItemKindOf(const QTreeWidgetItem* pItem) {
  return pItem ? pItem->data(0, Qt::UserRole).toInt() : -1;
}

// With a null parent the new item belongs to nobody until the caller inserts it, as BuildTree does
// for the root and the categories.
QTreeWidgetItem* CObjTreeView::AddItem(QTreeWidgetItem* pParent, const QString& label,
                                       ItemKind kind) {
  static const std::vector<QPixmap> images = LoadImageStrip(IDB_TREE_IMAGES, 22);
  static constexpr std::array<int, 3> kImageOfKind = {0, 2, 1};
  auto* pItem = new QTreeWidgetItem(QStringList(label));
  pItem->setData(0, Qt::UserRole, int(kind));
  const size_t image = size_t(kImageOfKind[size_t(kind)]);
  // An image strip with too few pictures leaves the item without an icon.
  if (image < images.size()) pItem->setIcon(0, QIcon(images[image]));
  if (pParent) pParent->addChild(pItem);
  return pItem;
}

namespace {

bool LessIgnoringCase(const QString& a, const QString& b) {
  return a.compare(b, Qt::CaseInsensitive) < 0;
}

// The names of the database's tables, in the order the server lists them.
std::vector<QString> DatabaseTables() {
  std::vector<QString> names;
  HVORNDB db = CFwClientConnection::GetFwClientConnection()->GetVORNDatabase();
  HVORNITER iter = nullptr;
  if (VORNDbIterTables(db, &iter) >= 0) {
    while (VORNIterTblIsDone(iter)) {
      HVORNTBL table = nullptr;
      // A failed read ends the loop, and the names gathered so far are still returned.
      if (VORNIterTblGetNext(iter, &table) < 0 || !table) break;
      const char* name = nullptr;
      // The name is copied into a QString before its table handle is released. A table whose name
      // cannot be read is listed with an empty one.
      names.push_back(VORNTblGetName(table, &name) >= 0 && name ? QString::fromUtf8(name)
                                                                : QString());
      VORNHandleRelease(table);
    }
  }
  VORNHandleRelease(iter);
  return names;
}

}  // namespace

void CObjTreeView::BuildTree() {
  clear();
  QTreeWidgetItem* pRoot = AddItem(nullptr, QStringLiteral("Table"), kItemRoot);
  addTopLevelItem(pRoot);

  // Tables per category row; the catch-all row's item exists only once it
  // takes a table.
  std::array<std::vector<QString>, kCategoryRowCount> tablesOfRow;
  for (const QString& name : DatabaseTables()) {
    const int row = FindCategoryRow(name);
    // A table for which no category row is found is left out of the tree.
    if (row >= 0) tablesOfRow[size_t(row)].push_back(name);
  }
  std::vector<QTreeWidgetItem*> categories;
  for (int row = 0; row < kCategoryRowCount; ++row) {
    auto& tables = tablesOfRow[size_t(row)];
    if (row == kCatchAllRow && tables.empty()) continue;
    QTreeWidgetItem* pCategory =
        AddItem(nullptr, QString::fromLatin1(g_categoryRows[row].m_pszLabel), kItemCategory);
    // A stable sort keeps the server's order for names that differ only in case.
    std::stable_sort(tables.begin(), tables.end(), LessIgnoringCase);
    for (const QString& name : tables) AddItem(pCategory, name, kItemTable);
    categories.push_back(pCategory);
  }
  std::stable_sort(categories.begin(), categories.end(),
                   [](QTreeWidgetItem* a, QTreeWidgetItem* b) {
                     return LessIgnoringCase(a->text(0), b->text(0));
                   });
  for (QTreeWidgetItem* pCategory : categories) pRoot->addChild(pCategory);
  pRoot->setExpanded(true);

  // Signals are blocked so that selecting the root does not run OnCurrentItemChanged, which would
  // empty the objects list. The earlier blocking state is put back afterwards.
  const bool blocked = blockSignals(true);
  setCurrentItem(pRoot);
  blockSignals(blocked);
}

void CObjTreeView::LoadSelectedTable() {
  QTreeWidgetItem* pItem = currentItem();
  // The label is passed on as the table name, so a table item must show exactly that name. A null
  // item has kind -1 and stops here.
  if (ItemKindOf(pItem) == kItemTable && m_pDoc->m_pObjectsView)
    m_pDoc->m_pObjectsView->LoadTable(pItem->text(0));
}

void CObjTreeView::StartRefreshTimer(int nDelayMs) { m_refreshTimer.start(nDelayMs); }

void CObjTreeView::RefreshTimerProc() {
  m_refreshTimer.stop();
  if (m_pDoc->m_pTreeView) m_pDoc->m_pTreeView->LoadSelectedTable();
}

void CObjTreeView::keyPressEvent(QKeyEvent* pEvent) {
  // The base class emits currentItemChanged while it handles the key, so the flag needs to be set
  // only for the length of that call.
  m_bKeyboardChange = true;
  QTreeWidget::keyPressEvent(pEvent);
  m_bKeyboardChange = false;
}

void CObjTreeView::OnCurrentItemChanged(QTreeWidgetItem* pCurrent, QTreeWidgetItem* pPrevious) {
  if (m_bReverting) return;
  // The objects list empties itself before the selection may move; when it
  // keeps its rows (a failed save), the selection goes back where it was.
  if (m_pDoc->m_pObjectsView && !m_pDoc->m_pObjectsView->ClearList(false)) {
    // Setting the item back emits currentItemChanged again; without the flag the user would be
    // asked to save a second time.
    m_bReverting = true;
    setCurrentItem(pPrevious);
    m_bReverting = false;
    return;
  }
  if (!pCurrent) return;
  // Every key move restarts the 550 ms wait, so tables passed quickly with the arrow keys are not
  // read. The list has already been emptied by then.
  if (m_bKeyboardChange)
    StartRefreshTimer(kKeyboardDelayMs);
  else
    LoadSelectedTable();
}

QTreeWidgetItem* CObjTreeView::GetNextTreeItem(QTreeWidgetItem* pItem, bool bBackward) {
  if (!pItem) return nullptr;
  QTreeWidgetItem* pParent = pItem->parent();
  const auto sibling = [&](int offset) -> QTreeWidgetItem* {
    QTreeWidget* pTree = pItem->treeWidget();
    if (pParent) {
      const int i = pParent->indexOfChild(pItem) + offset;
      return i >= 0 && i < pParent->childCount() ? pParent->child(i) : nullptr;
    }
    // A top-level item has no parent to give its index, so the tree is asked; an item in no tree
    // has no sibling.
    if (!pTree) return nullptr;
    const int i = pTree->indexOfTopLevelItem(pItem) + offset;
    return i >= 0 && i < pTree->topLevelItemCount() ? pTree->topLevelItem(i) : nullptr;
  };
  if (!bBackward) {
    if (pItem->childCount() > 0) return pItem->child(0);
    if (QTreeWidgetItem* pNext = sibling(1)) return pNext;
    // The climb goes up one level only. From the last table of a category it reaches the next
    // category; from the last table of the last category it gives null, which is also the end of
    // this tree.
    if (!pParent) return nullptr;
    QTreeWidgetItem* pGrand = pParent->parent();
    if (pGrand) {
      const int i = pGrand->indexOfChild(pParent) + 1;
      return i < pGrand->childCount() ? pGrand->child(i) : nullptr;
    }
    QTreeWidget* pTree = pParent->treeWidget();
    const int i = pTree ? pTree->indexOfTopLevelItem(pParent) + 1 : -1;
    return pTree && i < pTree->topLevelItemCount() ? pTree->topLevelItem(i) : nullptr;
  }
  // Going back from a category lands on the last table of the category before it, or on that
  // category when it has no tables. One step down is enough, as tables have no children.
  if (QTreeWidgetItem* pPrevious = sibling(-1))
    return pPrevious->childCount() > 0 ? pPrevious->child(pPrevious->childCount() - 1) : pPrevious;
  return pParent;
}
