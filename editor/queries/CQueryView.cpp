/*
 * Shows the saved queries as a tree and turns selection, label edits and menu commands into
 * changes of the queries. A query's item carries a bare pointer to a record that CSavedQueries
 * owns; the root carries none, which is how the handlers tell it apart. When the current item
 * changes, the results list is asked to empty itself and can refuse; otherwise the new record goes
 * to SelectQuery. Deleting and refusing move the current item themselves, so each sets a member
 * that OnCurrentItemChanged checks.
 */
#include "queries/CQueryView.h"

#include <QAbstractButton>
#include <QContextMenuEvent>
#include <QTimer>

#include "browser/CGuiVarnikDoc.h"
#include "browser/CObjectsListView.h"
#include "queries/CQueryForm.h"
#include "queries/CSavedQueries.h"
#include "queries/QuerySelection.h"
#include "resources/ResourceIds.h"
#include "resources/Resources.h"
#include "ui/CCommandRouter.h"
#include "ui/CListItemDelegate.h"
#include "ui/CMessageHelper.h"
#include "ui/ContextMenu.h"
#include "ui/MenuLayout.h"

namespace {

constexpr int kRecordRole = Qt::UserRole;
constexpr int kImageSize = 18;

}  // namespace

CQueryView::CQueryView(CGuiVarnikDoc* pDoc, QWidget* pParent) : QTreeWidget(pParent), m_pDoc(pDoc) {
  m_pDoc->m_pQueryView = this;
  setHeaderHidden(true);
  setRootIsDecorated(true);
  setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed);
  CListItemDelegate::Install(this);
  setIconSize(QSize(kImageSize, kImageSize));

  const std::vector<QPixmap> images = LoadImageStrip(IDB_QUERY_IMAGES, kImageSize);
  auto* pRoot = new QTreeWidgetItem(this, QStringList{QString::fromLatin1(kRootLabel)});
  if (!images.empty()) pRoot->setIcon(0, images[0]);

  CSavedQueries& saved = SavedQueries(*m_pDoc);
  // Must be set before LoadQueries, whose notice about a damaged file would otherwise be dropped.
  saved.SetNoticeFunction([](const QString& text) { CMessageHelper::Show(text, eMsgExclamation); });
  if (saved.LoadQueries()) {
    for (const auto& record : saved.Records()) AddQueryItem(record.get());
  } else {
    // Also reached when a file was read but gave no records. The new label is opened for editing
    // only once the event loop runs, and not at all if this view is gone by then.
    QTimer::singleShot(0, this, [this] { OnNewQuery(); });
  }
  pRoot->setExpanded(true);
  setCurrentItem(pRoot);

  // Connected after the tree is filled, so that making the root current above neither clears the
  // results list nor selects a query.
  connect(this, &QTreeWidget::currentItemChanged, this, &CQueryView::OnCurrentItemChanged);
  connect(this, &QTreeWidget::itemChanged, this, &CQueryView::OnItemChanged);

  const auto onQuery = [this](CCmdUI& ui) { ui.Enable(RecordOf(currentItem()) != nullptr); };
  m_commands.Add(ID_QUERY_NEW, [this] { OnNewQuery(); });
  m_commands.Add(
      ID_QUERY_DELETE, [this] { OnDeleteQuery(); }, onQuery);
  m_commands.Add(
      ID_QUERY_RENAME, [this] { OnRenameQuery(); }, onQuery);
}

CQueryData* CQueryView::RecordOf(const QTreeWidgetItem* pItem) const {
  // The root has no such data, and an invalid QVariant gives a null pointer.
  return pItem ? static_cast<CQueryData*>(pItem->data(0, kRecordRole).value<void*>()) : nullptr;
}

QTreeWidgetItem* CQueryView::AddQueryItem(CQueryData* record) {
  QSignalBlocker quiet(this);  // not a rename
  auto* pItem = new QTreeWidgetItem(Root(), QStringList{record->m_strName});
  const std::vector<QPixmap> images = LoadImageStrip(IDB_QUERY_IMAGES, kImageSize);
  if (images.size() > 1) pItem->setIcon(0, images[1]);
  // The root does not get this flag, so its label cannot be edited.
  pItem->setFlags(pItem->flags() | Qt::ItemIsEditable);
  pItem->setData(0, kRecordRole, QVariant::fromValue(static_cast<void*>(record)));
  return pItem;
}

void CQueryView::ShowSelectedQuery() { SelectQuery(*m_pDoc, RecordOf(currentItem())); }

void CQueryView::OnNewQuery() {
  CQueryData* record = AddQuery(*m_pDoc, QString::fromLatin1(kNewQueryName));
  QTreeWidgetItem* pItem = AddQueryItem(record);
  scrollToItem(pItem);
  editItem(pItem, 0);  // the selection stays where it was
}

void CQueryView::OnDeleteQuery() {
  QTreeWidgetItem* pItem = currentItem();
  CQueryData* record = RecordOf(pItem);
  if (!record) return;
  if (CMessageHelper::Show(QStringLiteral("Are you sure you want to delete the selected query?"),
                           eMsgQuestion, eMsgYesNo) != eAnswerYes)
    return;
  if (!DeleteQuery(*m_pDoc, record)) return;
  // The tree selects another item; the one going cannot be kept.
  m_pDeletingItem = pItem;
  delete pItem;
  m_pDeletingItem = nullptr;
}

void CQueryView::OnRenameQuery() {
  if (RecordOf(currentItem())) editItem(currentItem(), 0);
}

void CQueryView::OnItemChanged(QTreeWidgetItem* pItem) {
  CQueryData* record = RecordOf(pItem);
  if (!record) return;
  const QString text = pItem->text(0);
  if (text.isEmpty()) {
    // An emptied label keeps the old name.
    QSignalBlocker quiet(this);
    pItem->setText(0, record->m_strName);
    return;
  }
  if (text == record->m_strName) return;
  // Names need not be unique: an item finds its record by pointer, not by label.
  record->m_strName = text;
  SavedQueries(*m_pDoc).NoteChanged();
}

void CQueryView::OnCurrentItemChanged(QTreeWidgetItem* pCurrent, QTreeWidgetItem* pPrevious) {
  // The setCurrentItem below calls this method again with the two items swapped. Without the flag
  // the nested call would ask the results list a second time and select the old query anew.
  if (m_bRevertingSelection) return;
  // The results list keeps rows it could not save: the selection stays.
  if (pPrevious && pPrevious != m_pDeletingItem && pCurrent && m_pDoc->m_pResultsView &&
      !m_pDoc->m_pResultsView->ClearList(false)) {
    m_bRevertingSelection = true;
    setCurrentItem(pPrevious);
    m_bRevertingSelection = false;
    return;
  }
  ShowSelectedQuery();
}

void CQueryView::mouseDoubleClickEvent(QMouseEvent* pEvent) {
  // Double-click runs the query instead of opening the label.
  QTreeWidgetItem* pItem = itemAt(pEvent->position().toPoint());
  // The clicked item can differ from the current one, for instance when the results list refused
  // the change; the button would then run another query than the one clicked.
  if (!pItem || pItem != currentItem() || !RecordOf(pItem)) {
    QTreeWidget::mouseDoubleClickEvent(pEvent);
    return;
  }
  // click() does nothing on a disabled button, so an advanced query without text is not run.
  if (auto* pForm = qobject_cast<CQueryForm*>(m_pDoc->m_pQuerySel->m_pForm))
    if (QAbstractButton* pButton = pForm->RunButton()) pButton->click();
}

void CQueryView::contextMenuEvent(QContextMenuEvent* pEvent) {
  if (CCommandRouter* pRouter = m_pDoc->Router())
    ExecContextMenu(PopupLayout(IDR_QUERIES_POPUP), *pRouter, this, this, pEvent->globalPos());
}
