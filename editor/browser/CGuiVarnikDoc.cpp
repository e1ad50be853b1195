/*
 * Passes commands, notices and idle calls on to whichever views have registered, and reads tables
 * from the server for them. Each view pointer may still be null, so it is tested before use. The
 * two editing cores hold the rows and changed marks; questions about an object are answered by
 * finding its handle in their models. A table read goes from database to table, result and
 * iterator, and a failure on the way to the iterator is reported to the user and ends the read.
 */
#include "browser/CGuiVarnikDoc.h"

#include "browser/CObjDetailsListView.h"
#include "browser/CObjTreeView.h"
#include "browser/CObjectsListView.h"
#include "resources/ResourceIds.h"
#include "session/CErrorHandler.h"
#include "session/CFwClientConnection.h"
#include "session/QVErrorMessage.h"

CGuiVarnikDoc::CGuiVarnikDoc()
    : m_pQuerySel(std::make_unique<CQuerySelection>()),
      m_pObjectsEditor(std::make_unique<CObjectsEditor>(false)),
      m_pResultsEditor(std::make_unique<CObjectsEditor>(true)) {
  // The second function, where there is one, sets whether the command is enabled: Save All only
  // while one of the two lists holds a changed object. Refresh All is added without one.
  m_commands.Add(
      ID_FILE_SAVE_ALL, [this] { OnSaveAll(); },
      [this](CCmdUI& ui) { ui.Enable(HasChangedObjects()); });
  m_commands.Add(ID_FILE_REFRESH_ALL, [this] { OnRefreshAll(); });
  // Undo and Redo act on the object shown below, whichever pane is active.
  for (const bool bUndo : {true, false})
    m_commands.Add(
        bUndo ? ID_EDIT_UNDO : ID_EDIT_REDO,
        [this, bUndo] {
          if (m_pDetailsView) m_pDetailsView->OnUndoRedo(bUndo);
        },
        [this, bUndo](CCmdUI& ui) {
          ui.Enable(m_pDetailsView && m_pDetailsView->CanUndoRedo(bUndo));
        });
}

CGuiVarnikDoc::~CGuiVarnikDoc() = default;

bool CGuiVarnikDoc::HasChangedObjects() const {
  return m_pObjectsEditor->GetChangedCount() > 0 || m_pResultsEditor->GetChangedCount() > 0;
}

void CGuiVarnikDoc::SetObjectChanged() {
  // Mode 1 picks the results list; both 0 and -1, the value without a frame, pick the objects
  // list.
  CObjectsListView* list = GetBrowseMode() == 1 ? m_pResultsView : m_pObjectsView;
  if (list) list->MarkSelectedChanged();
}

void CGuiVarnikDoc::SetObjectUnchanged() {
  CObjectsListView* list = GetBrowseMode() == 1 ? m_pResultsView : m_pObjectsView;
  if (list) list->Model()->SetChanged(list->SelectedRow(), false);
}

bool CGuiVarnikDoc::HoldsObject(HVORNOBJ object, bool* pbChanged) const {
  CObjectsEditor* pEditor = nullptr;
  // pEditor is set only when a row is found, so the tests below look at the row first and never
  // follow a null pointer.
  const int row = FindObjectRow(object, &pEditor);
  *pbChanged = row >= 0 && pEditor->IsChanged(row);
  return row >= 0;
}

void CGuiVarnikDoc::KeepReadCopy(HVORNOBJ object) {
  CObjectsEditor* pEditor = nullptr;
  const int row = FindObjectRow(object, &pEditor);
  if (row >= 0) pEditor->KeepReadCopy(row);
}

// Looks in two steps: first at the selected row of each list, then through all rows of both cores.
// Handles are compared, not names, so another copy of the same database object does not match.
// *ppEditor is written only on a match.
int CGuiVarnikDoc::FindObjectRow(HVORNOBJ object, CObjectsEditor** ppEditor) const {
  // Mostly asked about the object shown, the selected row of its list.
  for (CObjectsListView* list : {m_pObjectsView, m_pResultsView}) {
    const int row = list ? list->SelectedRow() : -1;
    const ObjectRowData* pRecord = list ? list->Model()->Record(row) : nullptr;
    if (pRecord && pRecord->m_hObject == object) {
      *ppEditor = &list->Editor();
      return row;
    }
  }
  // The slow step also works without views, because the cores belong to the document. Its cost
  // grows with the number of rows in both lists.
  for (CObjectsEditor* pEditor : {m_pObjectsEditor.get(), m_pResultsEditor.get()}) {
    const CObjectsListModel& model = pEditor->Model();
    for (int row = 0; row < model.rowCount(); ++row) {
      if (model.Record(row)->m_hObject != object) continue;
      *ppEditor = pEditor;
      return row;
    }
  }
  return -1;
}

namespace {

// Releases the handles a table read holds, on every path.
struct TableRead {
  HVORNTBL table = nullptr;
  HVORNRESULT result = nullptr;
  HVORNITER iter = nullptr;
  // Releases in the reverse of the order in which GetTableObjects obtains the handles. After an
  // early return, those not reached are still null.
  ~TableRead() {
    VORNHandleRelease(iter);
    VORNHandleRelease(result);
    VORNHandleRelease(table);
  }
};

void Report(const char* message, VORNSTATUS status, int flag) {
  CErrorHandler(QString::fromUtf8(message), QString::fromStdString(QVGetErrorMessage(status)), flag,
                eErrError)
      .Report(0);
}

}  // namespace

void CGuiVarnikDoc::GetTableObjects(const QString& tableName, ObjectList& objectList) {
  HVORNDB db = CFwClientConnection::GetFwClientConnection()->GetVORNDatabase();
  TableRead read;
  // objectList is not touched until all three calls have succeeded, which is how a failure in any
  // of them leaves it as it was.
  VORNSTATUS status = VORNDbGetTable(db, tableName.toUtf8().constData(), &read.table);
  if (status < 0) return Report("Cannot load database table. %s.", status, 1);
  // Headers only: a list shows no fields, and most rows are never opened.
  status = VORNTblSyncQueryHeaders(read.table, nullptr, &read.result);
  if (status < 0) return Report("Cannot build query for table. %s", status, 1);
  status = VORNResultIterObj(read.result, &read.iter);
  if (status < 0) return Report("Cannot get query handle for table. %s", status, 1);
  for (;;) {
    HVORNOBJ object = nullptr;
    if (VORNIterObjGetNext(read.iter, &object) < 0 || !object) break;
    // Each object goes in front of the one before: if a, b, c arrive and the list already holds x,
    // it ends as c, b, a, x.
    objectList.emplace_front(object);
  }
}

QStringList CGuiVarnikDoc::GetTableObjectNames(const QString& tableName) {
  ObjectList objects;
  GetTableObjects(tableName, objects);
  QStringList names;
  names.reserve(static_cast<qsizetype>(objects.size()));
  for (const ObjectHandle& object : objects) {
    const char* name = nullptr;
    // An object whose name cannot be read is left out, so there may be fewer names than objects.
    // fromUtf8 copies the text, so the names outlive the handles, which go when this function
    // returns.
    if (VORNObjGetName(object.get(), &name) >= 0 && name) names << QString::fromUtf8(name);
  }
  return names;
}

void CGuiVarnikDoc::OnSaveAll() {
  for (CObjectsListView* list : {m_pObjectsView, m_pResultsView}) {
    if (!list) continue;
    list->SaveChangedObjects(true);
    // Comes after the save because a save gives the row a new object handle, and the selected
    // object should be shown from that one.
    list->RefreshSelectedObject();
  }
}

void CGuiVarnikDoc::OnServerNotice(const CServerNotice& notice) {
  if (m_pObjectsView) m_pObjectsView->OnServerNotice(notice);
  if (m_pResultsView) m_pResultsView->OnServerNotice(notice);
}

void CGuiVarnikDoc::OnIdle() {
  if (m_pObjectsView) m_pObjectsView->OnIdle();
  if (m_pResultsView) m_pResultsView->OnIdle();
}

QString CGuiVarnikDoc::RemoteStatusText() const {
  return m_pObjectsView ? m_pObjectsView->RemoteStatusText() : QString();
}

// Clears the lists before the tree's timer is started. A view that is not registered is passed
// over, so the refresh also goes on without an objects list.
void CGuiVarnikDoc::OnRefreshAll() {
  // An objects list that keeps its rows (the user chose to save and the save
  // failed) stops the refresh: reloading would add the table's rows again.
  if (m_pObjectsView && !m_pObjectsView->ClearList(false)) return;
  if (m_pResultsView) m_pResultsView->ClearList(false);
  if (m_pTreeView) m_pTreeView->StartRefreshTimer(10);
}
