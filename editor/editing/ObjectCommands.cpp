// The object commands of the object lists: Save, Refresh and Delete.
#include "CGuiVarnikDoc.h"
#include "CMessageHelper.h"
#include "CObjDetailsListView.h"
#include "CObjectsListView.h"
#include "ObjectErrors.h"
#include "session/CFwClientConnection.h"

void CObjectsListView::OnSaveObject() {
  ObjectRowData* pRecord = m_pModel->Record(m_nCurrent);
  if (!pRecord) return;
  try {
    const QString text = SaveObject(pRecord);
    // SaveObject hands back a failure as text; raising it here sends it through the same catch as
    // the errors thrown on the way. The details view is refreshed only when the text was empty.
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
  // Row and name are taken before the question, so that the deletion applies to what the question
  // named.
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
  // The object is fetched again by name from the listed table and deleted through that handle.
  // Each failure throws, so the row leaves the list only after the server has deleted the object.
  try {
    HVORNDB db = CFwClientConnection::GetFwClientConnection()->GetVORNDatabase();
    HVORNTBL table = nullptr;
    VORNSTATUS status = VORNDbGetTable(db, m_strListTable.toUtf8().constData(), &table);
    if (status < 0) RaiseStatus("Cannot get table. %s", status);
    HVORNOBJ found = nullptr;
    status = VORNTblSyncGetObj(table, name.toUtf8().constData(), &found);
    VORNHandleRelease(table);
    if (status < 0) RaiseStatus("Cannot get object. %s ", status);
    // Owns the fetched object, so it is released also when the failed delete below throws.
    ObjectHandle object(found);
    if (VORNObjSyncDelete(object.get()) < 0)
      RaiseText("Could not delete object. %s", ExtendedErrorText(db));
    // Done while the row still exists, because pRecord came from the model that is about to drop
    // it.
    RemoveChanged(pRecord);
    m_pModel->RemoveRowAt(row);
  } catch (const CErrorHandler& error) {
    error.Report(0);
  }
}
