// Writing changed objects to the server and reading them back: the lock and
// changed-since-read protocol of the object lists.
#include <QStringList>
#include <vector>

#include "browser/CGuiVarnikDoc.h"
#include "browser/CObjDetailsListView.h"
#include "browser/CObjectsListView.h"
#include "editing/ObjectErrors.h"
#include "session/CFwClientConnection.h"
#include "session/QVErrorMessage.h"
#include "ui/CMessageHelper.h"
#include "ui/CWaitCursor.h"

namespace {

HVORNDB Database() { return CFwClientConnection::GetFwClientConnection()->GetVORNDatabase(); }

// The server's current copy of the object, read by its name in its table.
ObjectHandle ReadServerCopy(HVORNOBJ object, const QString& name) {
  HVORNTBL table = nullptr;
  VORNSTATUS status = VORNObjGetTbl(object, &table);
  if (status < 0) RaiseStatus("Cannot get table. %s.", status);
  HVORNOBJ copy = nullptr;
  status = VORNTblSyncGetObj(table, name.toUtf8().constData(), &copy);
  VORNHandleRelease(table);
  if (status < 0) RaiseStatus("Cannot get object. %s.", status);
  return ObjectHandle(copy);
}

}  // namespace

QString CObjectsListView::SaveObject(ObjectRowData* pRecord) {
  QString text;
  CWaitCursor wait;
  if (!pRecord || !pRecord->m_hObject) return text;
  bool bLocked = false;
  try {
    int64_t serverTime = 0;
    if (!pRecord->m_bNew) {
      if (VORNObjSyncAcquireLock(pRecord->m_hObject) < 0)
        RaiseMessage(
            "The Object you are changing is locked. You would not be able to save it if the lock "
            "remains.");
      bLocked = true;
      // A copy without a modification time compares as 0, like a row read
      // without one.
      serverTime =
          ReadModificationTime(ReadServerCopy(pRecord->m_hObject, pRecord->m_strObjName).get());
    }
    if (pRecord->m_bNew || serverTime == pRecord->m_tModified) {
      const VORNSTATUS status = VORNObjSyncUpdate(pRecord->m_hObject);
      if (status >= 0) {
        ReloadRow(pRecord);
        pRecord->m_bNew = 0;
      } else {
        text = QStringLiteral("Failure in updating object %1. %2.\n%3")
                   .arg(pRecord->m_strObjName, QString::fromStdString(QVGetErrorMessage(status)),
                        ExtendedErrorText(Database()));
      }
    } else {
      CMessageHelper::Show(
          QStringLiteral("The object has been changed since you last read it. You would not be "
                         "able to save your changes."),
          eMsgExclamation);
    }
  } catch (const CErrorHandler& error) {
    error.Report(0);
  }
  if (bLocked) VORNObjReleaseLock(pRecord->m_hObject);
  return text;
}

void CObjectsListView::ReloadRow(ObjectRowData* pRecord) {
  const int row = m_pModel->RowOf(pRecord);
  if (row >= 0) m_pModel->SetImage(row, CObjectsListModel::kImageObject);
  RemoveChanged(pRecord);
  try {
    ObjectHandle fresh = ReadServerCopy(pRecord->m_hObject, pRecord->m_strObjName);
    pRecord->ReplaceObject(fresh.release());
    m_pModel->RowChanged(row);
  } catch (const CErrorHandler& error) {
    error.Report(0);
  }
}

int CObjectsListView::SaveChangedObjects() {
  if (m_listChanged.empty()) return 0;
  // A successful save takes its row out of the list: walk a copy.
  const std::vector<ObjectRowData*> changed(m_listChanged.begin(), m_listChanged.end());
  QStringList refused;
  for (ObjectRowData* pRecord : changed)
    if (const QString text = SaveObject(pRecord); !text.isEmpty()) refused.push_back(text);
  // A write the server refused would otherwise leave the user with a list
  // that did not empty and no word why.
  if (!refused.isEmpty())
    CErrorHandler(refused.join(QStringLiteral("\n\n")), VORN_S_OK, 0, eErrError).Report(0);
  return m_listChanged.empty() ? 1 : 0;
}

void CObjectsListView::RefreshSelectedObject() {
  ObjectRowData* pRecord = m_pModel->Record(SelectedRow());
  if (!pRecord) return;
  const auto isChanged = [this](const ObjectRowData* p) {
    return std::find(m_listChanged.begin(), m_listChanged.end(), p) != m_listChanged.end();
  };
  try {
    bool bReread = false;
    if (isChanged(pRecord)) {
      const EMsgAnswer answer = CMessageHelper::Show(
          QStringLiteral("Object has changed, do you want to save? If you do not save, changes "
                         "will be lost."),
          eMsgExclamation, eMsgYesNo);
      if (answer == eAnswerYes) {
        const QString text = SaveObject(pRecord);
        if (!text.isEmpty()) RaiseText("%s", text);
        // A save that wrote the object has read it back already.
        bReread = !isChanged(pRecord);
      }
    }
    if (!bReread) ReloadRow(pRecord);
    if (m_pDoc->m_pDetailsView) m_pDoc->m_pDetailsView->ShowObject(pRecord->m_hObject);
  } catch (const CErrorHandler& error) {
    error.Report(0);
  }
}

void CObjectsListView::SelectNewRow(int position) {
  SelectRow(position);
  if (g_nSortColumn != -1) SortRows();
  MarkSelectedChanged();
  const int row = SelectedRow();
  if (row >= 0) scrollTo(m_pModel->index(row, 0));
}
