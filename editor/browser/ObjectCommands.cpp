// The object commands of the object lists: New, Delete, Save, Refresh and
// Properties.
#include "browser/CGuiVarnikDoc.h"
#include "browser/CObjDetailsListView.h"
#include "browser/CObjectsListView.h"
#include "editing/CCreateObjectDlg.h"
#include "editing/CObjPropertiesDlg.h"
#include "editing/ObjectErrors.h"
#include "session/CFwClientConnection.h"
#include "ui/CMessageHelper.h"

void CObjectsListView::OnSaveObject() {
  ObjectRowData* pRecord = m_pModel->Record(m_nCurrent);
  if (!pRecord) return;
  try {
    const QString text = SaveObject(pRecord);
    if (!text.isEmpty()) RaiseText("%s", text);
    if (m_pDoc->m_pDetailsView) m_pDoc->m_pDetailsView->ShowObject(pRecord->m_hObject);
  } catch (const CErrorHandler& error) {
    error.Report(0);
  }
}

void CObjectsListView::OnRefreshObject() { RefreshSelectedObject(); }

void CObjectsListView::OnDeleteObject() { DeleteCurrentObject(); }

void CObjectsListView::DeleteCurrentObject() {
  if (m_nCurrent < 0) return;
  const int row = m_nCurrent;
  const QString name = m_pModel->NameText(row);
  ObjectRowData* pRecord = m_pModel->Record(row);
  const EMsgAnswer answer =
      CMessageHelper::Show(QStringLiteral("Are you sure you want to delete '%1' from table '%2'")
                               .arg(name, m_strListTable),
                           eMsgExclamation, eMsgYesNo);
  if (answer != eAnswerYes) return;
  if (pRecord && pRecord->m_bNew) {
    // Never written: nothing to delete on the server.
    RemoveChanged(pRecord);
    m_pModel->RemoveRowAt(row);
    return;
  }
  try {
    HVORNDB db = CFwClientConnection::GetFwClientConnection()->GetVORNDatabase();
    HVORNTBL table = nullptr;
    VORNSTATUS status = VORNDbGetTable(db, m_strListTable.toUtf8().constData(), &table);
    if (status < 0) RaiseStatus("Cannot get table. %s", status);
    HVORNOBJ found = nullptr;
    status = VORNTblSyncGetObj(table, name.toUtf8().constData(), &found);
    VORNHandleRelease(table);
    if (status < 0) RaiseStatus("Cannot get object. %s ", status);
    ObjectHandle object(found);
    if (VORNObjSyncDelete(object.get()) < 0)
      RaiseText("Could not delete object. %s", ExtendedErrorText(db));
    RemoveChanged(pRecord);
    m_pModel->RemoveRowAt(row);
  } catch (const CErrorHandler& error) {
    error.Report(0);
  }
}

void CObjectsListView::OnObjectProperties() {
  const ObjectRowData* pRecord = m_pModel->Record(m_nCurrent);
  if (!pRecord) return;
  CObjPropertiesDlg dialog(*pRecord, this);
  dialog.exec();
}

void CObjectsListView::FillTableClasses(const QString& tableName, QStringList& classNames) {
  HVORNDB db = CFwClientConnection::GetFwClientConnection()->GetVORNDatabase();
  const QByteArray table = tableName.toUtf8();
  HVORNITER iter = nullptr;
  if (VORNDbIterClasses(db, &iter) >= 0) {
    while (VORNIterClassIsDone(iter)) {
      HVORNCLASS cls = nullptr;
      if (VORNIterClassGetNext(iter, &cls) < 0 || !cls) break;
      const char* classTable = nullptr;
      const char* name = nullptr;
      if (VORNClassGetTableName(cls, &classTable) >= 0 && classTable && table == classTable &&
          VORNClassGetName(cls, &name) >= 0 && name)
        classNames.push_back(QString::fromUtf8(name));
      VORNHandleRelease(cls);
    }
  }
  VORNHandleRelease(iter);
}

VORNSTATUS CObjectsListView::ProbeObjectName(HVORNDB db, const QString& className,
                                             const QString& name) {
  HVORNCLASS cls = nullptr;
  if (VORNDbGetClassByName(db, className.toUtf8().constData(), &cls) < 0) return VORN_E_NO_CLASS;
  const char* tableName = nullptr;
  QByteArray table;
  if (VORNClassGetTableName(cls, &tableName) >= 0 && tableName) table = tableName;
  VORNHandleRelease(cls);
  if (table.isEmpty()) return VORN_E_NO_CLASS;
  HVORNTBL hTable = nullptr;
  if (VORNDbGetTable(db, table.constData(), &hTable) < 0) return VORN_E_NO_TABLE;
  HVORNOBJ found = nullptr;
  const VORNSTATUS status = VORNTblSyncGetObj(hTable, name.toUtf8().constData(), &found);
  VORNHandleRelease(hTable);
  if (status < 0) return VORN_E_FAIL;
  VORNSyncObj object;
  object.Attach(found);
  const int valid = object.IsValid();
  VORNHandleRelease(object.Detach());
  return valid;
}

void CObjectsListView::OnNewObject() {
  const ObjectRowData* pCurrent = m_pModel->Record(m_nCurrent);
  CCreateObjectDlg dialog(CMessageHelper::MainWindow());
  dialog.m_strDefaultClass = pCurrent ? pCurrent->m_strObjClass : QString();
  QStringList classNames;
  FillTableClasses(m_strListTable, classNames);
  dialog.m_pClassNames = &classNames;
  if (dialog.exec() != QDialog::Accepted) return;
  const QString name = dialog.m_strNewName;
  const QString className = dialog.m_strNewClass;
  try {
    HVORNDB db = CFwClientConnection::GetFwClientConnection()->GetVORNDatabase();
    if (ProbeObjectName(db, className, name) == 0) RaiseMessage("Object already in Database");
    HVORNOBJ created = nullptr;
    const VORNSTATUS status = VORNDbSyncCreateObj(db, className.toUtf8().constData(), &created);
    if (status < 0) RaiseStatus("Creation of object failed. %s", status);
    ObjectHandle object(created);
    VORNSyncObj naming;
    naming.Attach(object.get());
    const VORNSTATUS named = naming.SetName(name.toUtf8().constData());
    naming.Detach();
    if (named != 0) RaiseMessage("ObjSetName failed");
    AddObjectRow(m_strListTable, object.release(), 0, 1);
    // The rows moved down: the current row index no longer names its row.
    m_nCurrent = -1;
    SelectNewRow(0);
  } catch (const CErrorHandler& error) {
    error.Report(0);
  }
}
