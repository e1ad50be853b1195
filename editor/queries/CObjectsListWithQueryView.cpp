/*
 * Fills and edits a results list whose rows can come from different tables, so each row carries
 * its own table name. Deleting hands that name to the base class for the length of one call, and a
 * resync reads rows again one by one.
 */
#include "queries/CObjectsListWithQueryView.h"

#include "browser/CGuiVarnikDoc.h"

CObjectsListWithQueryView::CObjectsListWithQueryView(CGuiVarnikDoc* pDoc, QWidget* pParent)
    : CObjectsListView(pDoc, pDoc->ResultsEditor(), pParent) {
  m_pDoc->m_pResultsView = this;
}

// Gives an empty text when the class or its table name cannot be had.
static QString ClassTableName(HVORNOBJ object) {
  HVORNCLASS cls = nullptr;
  const char* name = nullptr;
  QString table;
  if (VORNObjGetClass(object, &cls) >= 0 && VORNClassGetTableName(cls, &name) >= 0 && name)
    table = QString::fromUtf8(name);
  VORNHandleRelease(cls);
  return table;
}

void CObjectsListWithQueryView::AddObjectRow(const QString& tableName, HVORNOBJ object,
                                             int position, int bNew) {
  const QString table =
      tableName.isEmpty() || tableName == QLatin1String("*") ? ClassTableName(object) : tableName;
  Editor().InsertObject(position, object, bNew != 0, table);
}

void CObjectsListWithQueryView::InsertMessageRow(const QString& text) {
  Model()->InsertMessageRow(0, text);
}

void CObjectsListWithQueryView::DeleteCurrentObject() {
  if (!Model()->Record(m_nCurrent)) return;  // a message row: nothing to delete
  // Must be set before the base class deletes and cleared after it.
  m_strListTable = Model()->TableText(m_nCurrent);
  CObjectsListView::DeleteCurrentObject();
  m_strListTable.clear();
}

void CObjectsListWithQueryView::Resync() { ShowAgainIfReread(m_remote.RereadUnchanged()); }
