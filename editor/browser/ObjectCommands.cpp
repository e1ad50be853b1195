// The object commands of the object lists (New, Delete, Save, Refresh,
// Properties) and the saves other code calls: the list asks, its editing
// core acts, the list shows what the core reports.
#include <QStringList>

#include "browser/CGuiVarnikDoc.h"
#include "browser/CObjDetailsListView.h"
#include "browser/CObjectsListView.h"
#include "browser/EditNotices.h"
#include "editing/CCreateObjectDlg.h"
#include "editing/CObjPropertiesDlg.h"
#include "session/CErrorHandler.h"
#include "ui/CMessageHelper.h"
#include "ui/CWaitCursor.h"

namespace {

void ReportText(const QString& text) { CErrorHandler(text, VORN_S_OK, 0, eErrError).Report(0); }

}  // namespace

// The returned text is a failure the caller still has to show. Empty text does not prove a save:
// cancelling the conflict dialog gives it too. The row may also be gone afterwards, if the user
// discarded an object deleted elsewhere.
QString CObjectsListView::SaveObject(int row) {
  CEditResult result;
  {
    // The inner block ends the wait cursor before any message box opens.
    CWaitCursor wait;
    result = m_editor.SaveObject(row);
  }
  ShowNotices(result.notices);
  if (result.eConflict != EEditConflict::kNone && !m_pDoc->IsReadOnlySession())
    return ResolveConflict(row, result.eConflict);
  return result.strFailure;
}

void CObjectsListView::ReloadRow(int row) { ShowNotices(m_editor.ReloadRow(row)); }

// The result is the core's own number unless the conflict view ran; then it is 1 when no changed
// object is left and 0 otherwise.
int CObjectsListView::SaveChangedObjects(bool bOfferConflictView) {
  CEditNotices notices;
  std::vector<CEditConflictRow> conflicts;
  int nResult = 0;
  {
    CWaitCursor wait;
    nResult = m_editor.SaveChangedObjects(notices, &conflicts);
  }
  ShowNotices(notices);
  if (!bOfferConflictView || conflicts.empty() || m_pDoc->IsReadOnlySession()) return nResult;
  ResolveConflicts(std::move(conflicts));
  // Counted anew, because each conflict may have ended in a save, a discard or a cancel since
  // nResult was set.
  return GetChangedCount() == 0 ? 1 : 0;
}

void CObjectsListView::RefreshSelectedObject() {
  const int row = SelectedRow();
  if (!Model()->Record(row)) return;
  // Stays false for an unchanged object and for any answer but Yes; the refresh then goes ahead
  // without saving.
  bool bSaveFirst = false;
  if (m_editor.IsChanged(row)) {
    bSaveFirst = CMessageHelper::Show(QStringLiteral("Object has changed, do you want to save? If "
                                                     "you do not save, changes will be lost."),
                                      eMsgExclamation, eMsgYesNo) == eAnswerYes;
  }
  CEditResult result;
  {
    CWaitCursor wait;
    result = m_editor.RefreshRow(row, bSaveFirst);
  }
  ShowNotices(result.notices);
  if (result.bDone && m_pDoc->m_pDetailsView)
    m_pDoc->m_pDetailsView->ShowObject(Model()->Record(row)->m_hObject);
}

// Sorting can move the new row away from the given position, so the row to scroll to is read back
// from the selection last.
void CObjectsListView::SelectNewRow(int position) {
  SelectRow(position);
  if (g_nSortColumn != -1) SortRows();
  MarkSelectedChanged();
  const int row = SelectedRow();
  if (row >= 0) scrollTo(Model()->index(row, 0));
}

void CObjectsListView::OnSaveObject() {
  const int row = m_nCurrent;
  if (!Model()->Record(row)) return;
  // Compared after the save: a smaller count shows that the conflict view discarded the row, and
  // the old index would then name another object.
  const int nRows = Model()->rowCount();
  const QString text = SaveObject(row);
  if (!text.isEmpty()) return ReportText(text);
  if (Model()->rowCount() != nRows) return;  // discarded: the list shows what it selected then
  if (m_pDoc->m_pDetailsView) m_pDoc->m_pDetailsView->ShowObject(Model()->Record(row)->m_hObject);
}

void CObjectsListView::DeleteCurrentObject() {
  if (m_nCurrent < 0) return;
  const int row = m_nCurrent;
  // Both names go into one arg call, which replaces the markers in a single pass, so an object
  // name containing "%2" stays as it is.
  const EMsgAnswer answer =
      CMessageHelper::Show(QStringLiteral("Are you sure you want to delete '%1' from table '%2'")
                               .arg(Model()->NameText(row), m_strListTable),
                           eMsgExclamation, eMsgYesNo);
  if (answer != eAnswerYes) return;
  CEditResult result;
  {
    CWaitCursor wait;
    result = m_editor.DeleteRow(row, m_strListTable);
  }
  ShowNotices(result.notices);
  if (result.bDone) FollowRemovedRow();
}

// Call this only once the row has left the model, as after a deletion or a discard in the conflict
// view.
void CObjectsListView::FollowRemovedRow() {
  // The selection moved while the row went: the commands act on the row
  // now selected, and the details list shows its object (or nothing).
  m_nCurrent = SelectedRow();
  if (m_nCurrent < 0) {
    if (m_pDoc->m_pDetailsView) m_pDoc->m_pDetailsView->ClearFields();
    return;
  }
  ShowCurrentObject();
  m_nRemembered = m_nCurrent;
}

void CObjectsListView::OnObjectProperties() {
  const ObjectRowData* pRecord = Model()->Record(m_nCurrent);
  if (!pRecord) return;
  CObjPropertiesDlg dialog(*pRecord, this);
  dialog.exec();
}

void CObjectsListView::OnNewObject() {
  const ObjectRowData* pCurrent = Model()->Record(m_nCurrent);
  CCreateObjectDlg dialog(CMessageHelper::MainWindow());
  dialog.m_strDefaultClass = pCurrent ? pCurrent->m_strObjClass : QString();
  QStringList classNames;
  CObjectsEditor::FillTableClasses(m_strListTable, classNames);
  // The dialog holds a pointer to this local list, which therefore must live until exec returns.
  dialog.m_pClassNames = &classNames;
  if (dialog.exec() != QDialog::Accepted) return;
  ObjectHandle created;
  const CEditResult result =
      m_editor.CreateObject(dialog.m_strNewClass, dialog.m_strNewName, &created);
  ShowNotices(result.notices);
  if (!result.bDone) return;
  // Releasing the handle passes it to the new row, so this comes after the check that the creation
  // succeeded.
  AddObjectRow(m_strListTable, created.release(), 0, 1);
  // The rows moved down: the current row index no longer names its row.
  m_nCurrent = -1;
  // Position 0 is where the row was just added; sorting may move it from there.
  SelectNewRow(0);
}
