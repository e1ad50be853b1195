#include "editing/RemoteChanges.h"

void CRemoteChanges::Reset(const QString& tableOfRows) {
  m_strTable = tableOfRows;
  m_newNames.clear();
  m_bResyncDue = false;
}

QString CRemoteChanges::NewObjectsText() const {
  if (m_newNames.isEmpty()) return {};
  return QStringLiteral("%1 new objects in %2 - Refresh to show them")
      .arg(m_newNames.size())
      .arg(m_strTable);
}

bool CRemoteChanges::Reread(int row) {
  ObjectRowData* record = m_editor.Model().Record(row);
  HVORNTBL table = nullptr;
  HVORNOBJ fresh = nullptr;
  VORNSTATUS status = VORNObjGetTbl(record->m_hObject, &table);
  if (status >= 0)
    status = VORNTblSyncGetObj(table, record->m_strObjName.toUtf8().constData(), &fresh);
  VORNHandleRelease(table);
  // Gone again already: its delete notice follows and marks it.
  if (status < 0) return false;
  record->ReplaceObject(fresh);
  record->RereadHeader();
  m_editor.Model().RowChanged(row);
  return true;
}

std::vector<int> CRemoteChanges::RereadUnchanged() {
  m_bResyncDue = false;
  std::vector<int> reread;
  CObjectsListModel& model = m_editor.Model();
  for (int row = 0; row < model.rowCount(); ++row) {
    const ObjectRowData* record = model.Record(row);
    if (record && !record->m_bNew && !model.IsChanged(row) && Reread(row)) reread.push_back(row);
  }
  return reread;
}

std::vector<int> CRemoteChanges::Apply(const CServerNotice& notice) {
  std::vector<int> reread;
  if (notice.nKind == VORN_NOTICE_RESYNC) {
    m_bResyncDue = true;
    return reread;
  }
  CObjectsListModel& model = m_editor.Model();
  std::vector<int> rows;
  if (m_strTable.isEmpty()) {
    rows = model.RowsNamed(notice.strName, notice.strTable);
  } else if (notice.strTable == m_strTable) {
    rows = model.RowsNamed(notice.strName);
    if (notice.nKind == VORN_NOTICE_DELETED) m_newNames.remove(notice.strName);
    if (notice.nKind == VORN_NOTICE_CREATED && rows.empty()) m_newNames.insert(notice.strName);
  }
  const bool deleted = notice.nKind == VORN_NOTICE_DELETED;
  const CRemoteMark mark{deleted ? CRemoteMark::kDeleted : CRemoteMark::kChanged,
                         notice.strModifier, notice.strHost, notice.tModified};
  for (int row : rows) {
    ObjectRowData* record = model.Record(row);
    const bool written = !record->m_bNew;
    // Read after this change already: what it shows is not older.
    if (!deleted && written && record->Version() >= notice.nVersion) continue;
    // The user's own values are never overwritten; a new row has none to read.
    if (!deleted && written && !model.IsChanged(row)) {
      if (record->HasBody()) {
        if (Reread(row)) reread.push_back(row);
      } else {
        // Listed as a header: its body is read when first needed, and brings
        // this write along; until then the header says what changed.
        record->m_strObjClass = notice.strClass;
        record->m_tModified = notice.tModified;
        model.RowChanged(row);
      }
    }
    model.SetRemoteMark(row, mark);
  }
  return reread;
}
