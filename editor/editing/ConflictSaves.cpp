// The conflict view's steps of the editing core: reading the server's copy
// to compare, saving the merged object, and an object deleted elsewhere.
#include <QByteArray>

#include "editing/CObjectsEditor.h"
#include "session/CFwClientConnection.h"
#include "session/QVErrorMessage.h"

namespace {

HVORNDB Database() { return CFwClientConnection::GetFwClientConnection()->GetVORNDatabase(); }

CEditNotice ReadFailure(VORNSTATUS status) {
  return {CEditNotice::kReport, QStringLiteral("Cannot get object. %1.")
                                    .arg(QString::fromStdString(QVGetErrorMessage(status)))};
}

// The server's copy of the object now, read by its name in its table.
VORNSTATUS ReadServerCopy(HVORNOBJ object, const QString& name, ObjectHandle* pCopy) {
  HVORNTBL table = nullptr;
  VORNSTATUS status = VORNObjGetTbl(object, &table);
  HVORNOBJ copy = nullptr;
  if (status >= 0) status = VORNTblSyncGetObj(table, name.toUtf8().constData(), &copy);
  VORNHandleRelease(table);
  pCopy->reset(copy);
  return status;
}

}  // namespace

CConflictRead CObjectsEditor::ReadConflict(int row) {
  CConflictRead read;
  const ObjectRowData* record = m_model.Record(row);
  if (!record || !record->m_hObject) return read;
  ObjectHandle theirs;
  const VORNSTATUS status = ReadServerCopy(record->m_hObject, record->m_strObjName, &theirs);
  if (status == VORN_E_NO_OBJECT) {
    read.bDeleted = true;
  } else if (status < 0) {
    read.notices.push_back(ReadFailure(status));
  } else {
    read.pMerge =
        std::make_unique<CConflictMerge>(record->m_hReadCopy, record->m_hObject, theirs.get());
  }
  return read;
}

CEditResult CObjectsEditor::SaveMerged(int row, const CConflictMerge& merge) {
  CEditResult result;
  ObjectRowData* record = m_model.Record(row);
  if (!record || !record->m_hObject) return result;
  ObjectHandle fresh;
  const VORNSTATUS status = ReadServerCopy(record->m_hObject, record->m_strObjName, &fresh);
  if (status < 0) {
    result.notices.push_back(ReadFailure(status));
    if (status == VORN_E_NO_OBJECT) result.eConflict = EEditConflict::kDeletedElsewhere;
    return result;
  }
  // Written again while the view was open: the choices were made against a
  // copy that is gone.
  if (ReadVersion(fresh.get()) != merge.TheirsVersion()) {
    result.notices.push_back(ChangedSinceReadWarning());
    result.eConflict = EEditConflict::kChangedSinceRead;
    return result;
  }
  // The server's copy is the new read state; a later conflict compares
  // with it.
  ObjectHandle base = CopyObjectFields(Database(), fresh.get());
  const VORNSTATUS applied = merge.ApplyChoices(record->m_hObject, fresh.get());
  if (applied < 0) {
    result.notices.push_back(
        {CEditNotice::kReport, QStringLiteral("Failure in setting field. %1")
                                   .arg(QString::fromStdString(QVGetErrorMessage(applied)))});
    return result;
  }
  record->ReplaceObject(fresh.release());
  record->ReplaceReadCopy(base.release());
  m_model.RowChanged(row);
  return SaveObject(row);
}

CEditResult CObjectsEditor::CreateAgain(int row) {
  CEditResult result;
  ObjectRowData* record = m_model.Record(row);
  if (!record || !record->m_hObject) return result;
  ObjectHandle again = CopyObjectFields(Database(), record->m_hObject);
  if (!again) {
    result.notices.push_back({CEditNotice::kReport, QStringLiteral("Creation of object failed.")});
    return result;
  }
  if (VORNObjSetName(again.get(), record->m_strObjName.toUtf8().constData()) < 0) {
    result.notices.push_back({CEditNotice::kReport, QStringLiteral("ObjSetName failed")});
    return result;
  }
  // Written as a new object: no lock or version to test.
  record->ReplaceObject(again.release());
  record->m_bNew = 1;
  m_model.RowChanged(row);
  return SaveObject(row);
}
