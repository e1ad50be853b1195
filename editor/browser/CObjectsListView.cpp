/*
 * Presents the rows of an editing core, follows the selection and sends the object commands to the
 * current row. Selecting a row sets m_nCurrent, has the core read the object's fields and passes
 * the object to the details view. ClearList and LoadTable work as a pair: the first offers to save
 * and empties, the second appends, and Resync runs both to read a table again. Server notices go
 * to m_remote, and the rows it reads again may cause the details to be listed anew.
 */
#include "browser/CObjectsListView.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <algorithm>

#include "browser/CGuiVarnikDoc.h"
#include "browser/CObjDetailsListView.h"
#include "browser/EditNotices.h"
#include "resources/ResourceIds.h"
#include "resources/Resources.h"
#include "ui/CCommandRouter.h"
#include "ui/CListItemDelegate.h"
#include "ui/CMessageHelper.h"
#include "ui/CWaitCursor.h"
#include "ui/ContextMenu.h"
#include "ui/MenuLayout.h"

int g_nSortColumn = -1;
int g_bSortAscending = 0;

CObjectsListView::CObjectsListView(CGuiVarnikDoc* pDoc, QWidget* pParent)
    : CObjectsListView(pDoc, pDoc->ObjectsEditor(), pParent) {
  m_pDoc->m_pObjectsView = this;
}

// The default initialiser of m_remote uses m_editor, so m_editor has to stay declared ahead of it
// in the class.
CObjectsListView::CObjectsListView(CGuiVarnikDoc* pDoc, CObjectsEditor& editor, QWidget* pParent)
    : QTableView(pParent), m_pDoc(pDoc), m_editor(editor) {
  Init();
}

CObjectsListView::~CObjectsListView() {
  // The category tree may outlive this list while the frame is destroyed.
  if (m_pDoc->m_pObjectsView == this) m_pDoc->m_pObjectsView = nullptr;
  // The results list derives from this class, so its registration is withdrawn here as well.
  if (m_pDoc->m_pResultsView == this) m_pDoc->m_pResultsView = nullptr;
}

void CObjectsListView::Init() {
  std::vector<QIcon> images;
  for (const QPixmap& image : LoadImageStrip(IDB_LIST_IMAGES, 16)) images.emplace_back(image);
  Model()->SetImages(std::move(images));
  // Has to precede the connect to selectionModel() below, since setModel creates that object.
  setModel(Model());
  CListItemDelegate::Install(this);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setShowGrid(false);
  setWordWrap(false);
  // Room for a row's image and, beside it, the mark of a change made elsewhere.
  setIconSize(QSize(32, 16));
  // Row heights fixed: a big table must not be measured row by row.
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
  verticalHeader()->hide();
  horizontalHeader()->setSectionsClickable(true);
  horizontalHeader()->setHighlightSections(false);
  horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  // Must hold at least as many widths as the model has columns, including the extra column of the
  // results list.
  static const int kWidths[] = {220, 240, 200, 180};
  for (int column = 0; column < Model()->columnCount(); ++column)
    setColumnWidth(column, kWidths[column]);
  connect(horizontalHeader(), &QHeaderView::sectionClicked, this, &CObjectsListView::OnColumnClick);
  connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
          &CObjectsListView::OnSelectionChanged);
  RegisterCommands();
}

int CObjectsListView::SelectedRow() const {
  const QModelIndexList rows = selectionModel()->selectedRows();
  return rows.isEmpty() ? -1 : rows.first().row();
}

// A row outside the list clears the selection, and OnSelectionChanged then sets m_nCurrent to -1.
void CObjectsListView::SelectRow(int row) {
  if (row < 0 || row >= Model()->rowCount()) {
    selectionModel()->clearSelection();
    return;
  }
  const QModelIndex index = Model()->index(row, 0);
  selectionModel()->setCurrentIndex(
      index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void CObjectsListView::LoadTable(const QString& tableName) {
  m_strListTable = tableName;
  m_remote.Reset(tableName);
  CWaitCursor wait;
  ObjectList objects;
  m_pDoc->GetTableObjects(tableName, objects);
  // Rows are added to those already there, so a caller that wants this table alone runs ClearList
  // first, as Resync does.
  m_editor.AppendObjects(std::move(objects));
  // The sort state outlives the rows: a column chosen for one table is applied to the next one
  // loaded, and -1 leaves the order as read.
  if (g_nSortColumn != -1) SortRows();
  scrollToTop();
}

void CObjectsListView::AddObjectRow(const QString& tableName, HVORNOBJ object, int position,
                                    int bNew) {
  (void)tableName;  // the results list shows it
  m_editor.InsertObject(position, object, bNew != 0);
}

int CObjectsListView::ClearList(bool bKeepSelection) {
  const int nChanged = GetChangedCount();
  if (nChanged > 0) {
    const EMsgAnswer answer = CMessageHelper::Show(
        QStringLiteral("%1 objects in this table has changed. Do you want to save?").arg(nChanged),
        eMsgQuestion, eMsgYesNo);
    // Returning here leaves the rows, the table name and any due resync as they were. Answering No
    // goes on and drops the changes.
    if (answer == eAnswerYes && !SaveChangedObjects()) return 0;
  }
  m_editor.Clear();
  m_remote.Reset({});
  if (m_pDoc->m_pDetailsView) m_pDoc->m_pDetailsView->ClearFields();
  m_strListTable.clear();
  m_nCurrent = -1;
  // The remembered row survives when the same table is about to be read again, for
  // ReselectRemembered to use.
  if (!bKeepSelection) m_nRemembered = -1;
  return 1;
}

void CObjectsListView::ReselectRemembered() {
  // This is a row number, not an object, so after a reload it may select a different object. With
  // row 9 remembered and 8 rows listed, nothing is selected.
  if (m_nRemembered >= 0 && m_nRemembered < Model()->rowCount()) SelectRow(m_nRemembered);
}

void CObjectsListView::OnSelectionChanged() {
  const int row = SelectedRow();
  if (row < 0) {
    m_nCurrent = -1;
    return;
  }
  // A signal for the row already current is ignored, which saves reading and listing its object
  // again.
  if (row == m_nCurrent) return;
  m_nCurrent = row;
  ShowCurrentObject();
  m_nRemembered = row;
}

void CObjectsListView::ShowCurrentObject() {
  CWaitCursor wait;
  const ObjectRowData* pRecord = Model()->Record(m_nCurrent);
  if (!pRecord || !m_pDoc->m_pDetailsView) return;
  // The row was listed without its fields: they are read now.
  const CEditNotices notices = m_editor.LoadBodies({m_nCurrent});
  // The record pointer taken before LoadBodies is used again here, so that call has to fill the
  // row in place. Without a body the details are emptied, or they would still show the object
  // selected before.
  if (pRecord->HasBody()) {
    m_pDoc->m_pDetailsView->ShowObject(pRecord->m_hObject);
  } else {
    m_pDoc->m_pDetailsView->ClearFields();
  }
  ShowNotices(notices);
}

void CObjectsListView::OnServerNotice(const CServerNotice& notice) {
  ShowAgainIfReread(m_remote.Apply(notice));
}

void CObjectsListView::ShowAgainIfReread(const std::vector<int>& rows) {
  // The details view holds its own reference to the copy it listed, so after a re-read it must be
  // given the row's present object.
  ObjectRowData* pRecord = Model()->Record(m_nCurrent);
  if (pRecord && m_pDoc->m_pDetailsView &&
      std::find(rows.begin(), rows.end(), m_nCurrent) != rows.end())
    m_pDoc->m_pDetailsView->ShowObjectAgain(pRecord->m_hObject);
}

void CObjectsListView::OnIdle() {
  // Not under a dialog or a menu: the list would change beneath them.
  if (!m_remote.ResyncDue() || QApplication::activeModalWidget() ||
      QApplication::activePopupWidget())
    return;
  Resync();
}

void CObjectsListView::Resync() {
  // Copied first, because ClearList empties m_strListTable.
  const QString table = m_strListTable;
  if (table.isEmpty()) {
    m_remote.Reset({});
    return;
  }
  // A list that keeps its rows (a save the user chose failed) waits for the
  // user's next Refresh; its resync stays due, and is tried again.
  if (!ClearList(true)) return;
  LoadTable(table);
  ReselectRemembered();
}

void CObjectsListView::MarkSelectedChanged() { ShowNotices(m_editor.MarkChanged(SelectedRow())); }

void CObjectsListView::SortRows() {
  Model()->Sort(g_nSortColumn, g_bSortAscending != 0);
  // Sorting moves the rows while m_nCurrent is a plain number, so it is taken again from the
  // selection.
  m_nCurrent = SelectedRow();
}

void CObjectsListView::OnColumnClick(int column) {
  // Clicking columns 2, 2 and 0 in turn gives column 2 ascending, column 2 descending, then column
  // 0 ascending.
  if (column == g_nSortColumn) {
    g_bSortAscending = g_bSortAscending ? 0 : 1;
  } else {
    g_nSortColumn = column;
    g_bSortAscending = 1;
  }
  SortRows();
  const int row = SelectedRow();
  scrollTo(Model()->index(row < 0 ? 0 : row, 0));
  UpdateSortArrows();
}

void CObjectsListView::UpdateSortArrows() {
  Model()->SetSortArrow(g_nSortColumn, g_bSortAscending != 0);
}

void CObjectsListView::contextMenuEvent(QContextMenuEvent* pEvent) {
  const QModelIndex index = indexAt(viewport()->mapFromGlobal(pEvent->globalPos()));
  // On empty space the popup still opens with no current row: commands that need a row are
  // disabled, while import and new do not depend on one.
  m_nCurrent = index.isValid() ? index.row() : -1;
  if (CCommandRouter* pRouter = m_pDoc->Router())
    ExecContextMenu(PopupLayout(IDR_LIST_POPUP), *pRouter, this, this, pEvent->globalPos());
}

void CObjectsListView::mouseDoubleClickEvent(QMouseEvent* pEvent) {
  QTableView::mouseDoubleClickEvent(pEvent);
  const QModelIndex index = indexAt(pEvent->position().toPoint());
  // A double-click on empty space leaves the current row as it is.
  if (!index.isValid()) return;
  m_nCurrent = index.row();
  if (CCommandRouter* pRouter = m_pDoc->Router()) pRouter->Execute(ID_OBJECT_PROPERTIES, this);
}

void CObjectsListView::RegisterCommands() {
  // The update closures read m_nCurrent and the session state when they are called, so one
  // registration serves whichever row is current later.
  const auto writable = [this](CCmdUI& ui) {
    ui.Enable(Model()->Record(m_nCurrent) && !m_pDoc->IsReadOnlySession());
  };
  // A message row has no object to act on.
  const auto onRow = [this](CCmdUI& ui) { ui.Enable(Model()->Record(m_nCurrent) != nullptr); };
  m_commands.Add(
      ID_OBJECT_SAVE, [this] { OnSaveObject(); }, writable);
  m_commands.Add(
      ID_OBJECT_DELETE, [this] { DeleteCurrentObject(); }, writable);
  m_commands.Add(
      ID_OBJECT_REFRESH, [this] { RefreshSelectedObject(); }, onRow);
  m_commands.Add(
      ID_OBJECT_PROPERTIES, [this] { OnObjectProperties(); }, onRow);
  m_commands.Add(
      ID_OBJECT_EXPORT, [this] { OnExportObjects(); },
      [this](CCmdUI& ui) { ui.Enable(Model()->Record(m_nCurrent) || Model()->rowCount() > 0); });
  m_commands.Add(
      ID_OBJECT_IMPORT, [this] { OnImportObjects(); },
      [this](CCmdUI& ui) { ui.Enable(!m_pDoc->IsReadOnlySession()); });
  m_commands.Add(
      ID_OBJECT_NEW, [this] { OnNewObject(); },
      [this](CCmdUI& ui) {
        ui.Enable(m_pDoc->GetBrowseMode() == 0 && !m_pDoc->IsReadOnlySession());
      });
}
