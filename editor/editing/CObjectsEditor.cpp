#include "editing/CObjectsEditor.h"

#include <QByteArray>

#include "session/CFwClientConnection.h"
#include "session/QVErrorMessage.h"

namespace {

const char* const kLockedText =
    "The Object you are changing is locked. You would not be able to save it if the lock "
    "remains.";
const char* const kChangedSinceReadText =
    "The object has been changed since you last read it. You would not be able to save your "
    "changes.";

// A failure inside an operation; the operation ends where it catches it and
// reports the text.
struct EditFailure {
  QString strText;
  VORNSTATUS status = VORN_E_FAIL;
};

HVORNDB Database() { return CFwClientConnection::GetFwClientConnection()->GetVORNDatabase(); }

// The message with the detail in place of its "%s", taken literally.
QString FillIn(const char* message, const QString& detail) {
  QString text = QString::fromUtf8(message);
  const qsizetype at = text.indexOf(QLatin1String("%s"));
  return at < 0 ? text : text.replace(at, 2, detail);
}

QString StatusText(VORNSTATUS status) { return QString::fromStdString(QVGetErrorMessage(status)); }

[[noreturn]] void Fail(const char* message, VORNSTATUS status) {
  throw EditFailure{FillIn(message, StatusText(status)), status};
}

// The server's text of the database's last failure, or empty.
QString ExtendedErrorText(HVORNDB db) {
  char* text = nullptr;
  if (VORNDbGetExtendedErrorMessage(db, 0, &text) != 0 || !text) return {};
  QString result = QString::fromUtf8(text);
  VORNFreeString(text);
  return result;
}

CEditNotice Report(QString text) { return {CEditNotice::kReport, std::move(text)}; }
CEditNotice Warning(const char* text) { return {CEditNotice::kWarning, QString::fromUtf8(text)}; }

// The server's current copy of the object, read by its name in its table.
ObjectHandle ReadServerCopy(HVORNOBJ object, const QString& name) {
  HVORNTBL table = nullptr;
  VORNSTATUS status = VORNObjGetTbl(object, &table);
  if (status < 0) Fail("Cannot get table. %s.", status);
  HVORNOBJ copy = nullptr;
  status = VORNTblSyncGetObj(table, name.toUtf8().constData(), &copy);
  VORNHandleRelease(table);
  if (status < 0) Fail("Cannot get object. %s.", status);
  return ObjectHandle(copy);
}

// The lock warning names who holds the lock, as the server says it.
QString LockedText() {
  QString text = QString::fromUtf8(kLockedText);
  if (const QString holder = ExtendedErrorText(Database()); !holder.isEmpty())
    text += QStringLiteral("\n\n") + holder;
  return text;
}

}  // namespace

CObjectsEditor::CObjectsEditor(bool bTableColumn) : m_model(bTableColumn) {}

void CObjectsEditor::AppendObjects(ObjectList objects) {
  // One change for the whole table, not one per row.
  std::vector<std::unique_ptr<ObjectRowData>> records;
  records.reserve(objects.size());
  for (ObjectHandle& object : objects)
    records.push_back(MakeObjectRowData(object.release(), false));
  m_model.AppendObjectRows(std::move(records));
}

void CObjectsEditor::InsertObject(int position, HVORNOBJ object, bool bNew,
                                  const QString& tableText) {
  m_model.InsertObjectRow(position, MakeObjectRowData(object, bNew), tableText);
}

CEditNotice CObjectsEditor::ChangedSinceReadWarning() { return Warning(kChangedSinceReadText); }

uint64_t CObjectsEditor::ReadVersion(HVORNOBJ object) {
  uint64_t version = 0;
  return VORNObjGetVersion(object, &version) >= 0 ? version : 0;
}

bool CObjectsEditor::ChangedSinceRead(const ObjectRowData& record, HVORNOBJ serverCopy) {
  // Versions, not times: two writes within one second carry the same time.
  // The row's copy keeps the version it was read with, whatever was edited.
  return ReadVersion(serverCopy) != ReadVersion(record.m_hObject);
}

CEditNotices CObjectsEditor::LoadBodies(const std::vector<int>& rows) {
  CEditNotices notices;
  std::vector<int> headerRows;
  std::vector<HVORNOBJ> objects;
  std::vector<uint64_t> listedVersions;
  for (int row : rows) {
    const ObjectRowData* record = m_model.Record(row);
    if (!record || !record->m_hObject || record->HasBody()) continue;
    headerRows.push_back(row);
    objects.push_back(record->m_hObject);
    listedVersions.push_back(record->Version());
  }
  if (objects.empty()) return notices;
  const VORNSTATUS status =
      VORNDbSyncReadBodies(Database(), objects.data(), static_cast<int32_t>(objects.size()));
  for (size_t i = 0; i < headerRows.size(); ++i) {
    ObjectRowData* record = m_model.Record(headerRows[i]);
    if (record->Version() == listedVersions[i]) continue;
    record->RereadHeader();
    m_model.RowChanged(headerRows[i]);
  }
  if (status < 0) notices.push_back(Report(FillIn("Cannot get object. %s.", StatusText(status))));
  return notices;
}

void CObjectsEditor::KeepReadCopy(int row) {
  ObjectRowData* record = m_model.Record(row);
  if (!record || record->m_bNew || record->m_hReadCopy || !record->m_hObject) return;
  record->ReplaceReadCopy(CopyObjectFields(Database(), record->m_hObject).release());
}

CEditNotices CObjectsEditor::MarkChanged(int row) {
  CEditNotices notices;
  const ObjectRowData* record = m_model.Record(row);
  if (!record) return notices;
  m_model.SetChanged(row, true);
  if (record->m_bNew) return notices;
  // The lock is only probed, never kept between edits.
  if (VORNObjSyncAcquireLock(record->m_hObject) < 0)
    notices.push_back(Warning(kLockedText));
  else
    VORNObjReleaseLock(record->m_hObject);
  return notices;
}

CEditResult CObjectsEditor::SaveObject(int row) {
  CEditResult result;
  ObjectRowData* record = m_model.Record(row);
  if (!record || !record->m_hObject) return result;
  // A row is changed only through its fields, so it holds its body; a
  // header copy could not be written anyway.
  result.notices = LoadBodies({row});
  if (!record->HasBody()) return result;
  // The lock, the changed-since-read test, the write and the release in one
  // round trip. A new object takes no part in the first two; an existing
  // one is refused with the message of the step that refused it.
  const bool bNew = record->m_bNew != 0;
  tagVORN_SAVE_STEP refused = VORN_SAVE_NONE;
  const VORNSTATUS status =
      VORNObjSyncSave(record->m_hObject, bNew ? 0 : ReadVersion(record->m_hObject), &refused);
  if (status < 0 && !bNew) {
    if (refused == VORN_SAVE_NONE || refused == VORN_SAVE_LOCK) {
      result.notices.push_back(Report(LockedText()));
      return result;
    }
    if (status == VORN_E_CHANGED) {
      result.notices.push_back(Warning(kChangedSinceReadText));
      result.eConflict = EEditConflict::kChangedSinceRead;
      return result;
    }
    if (refused == VORN_SAVE_READ) {  // gone since it was read
      result.notices.push_back(Report(FillIn("Cannot get object. %s.", StatusText(status))));
      if (status == VORN_E_NO_OBJECT) result.eConflict = EEditConflict::kDeletedElsewhere;
      return result;
    }
  }
  if (status < 0) {
    result.strFailure =
        QStringLiteral("Failure in updating object %1. %2.\n%3")
            .arg(record->m_strObjName, StatusText(status), ExtendedErrorText(Database()));
    return result;
  }
  // The copy is what was stored: the save took the server's version and
  // modification data into it.
  m_model.SetChanged(row, false);
  record->RereadHeader();
  record->m_bNew = 0;
  m_model.RowChanged(row);
  result.bDone = true;
  return result;
}

CEditNotices CObjectsEditor::ReloadRow(int row) {
  CEditNotices notices;
  ObjectRowData* record = m_model.Record(row);
  if (!record) return notices;
  m_model.SetChanged(row, false);
  try {
    ObjectHandle fresh = ReadServerCopy(record->m_hObject, record->m_strObjName);
    record->ReplaceObject(fresh.release());
    m_model.RowChanged(row);
  } catch (const EditFailure& failure) {
    notices.push_back(Report(failure.strText));
  }
  return notices;
}

int CObjectsEditor::SaveChangedObjects(CEditNotices& notices,
                                       std::vector<CEditConflictRow>* pConflicts) {
  if (GetChangedCount() == 0) return 0;
  QStringList refused;
  const std::vector<int> changed = m_model.ChangedRows();
  CEditNotices loaded = LoadBodies(changed);
  notices.insert(notices.end(), loaded.begin(), loaded.end());
  for (int row : changed) {
    CEditResult result = SaveObject(row);
    notices.insert(notices.end(), result.notices.begin(), result.notices.end());
    if (!result.strFailure.isEmpty()) refused.push_back(result.strFailure);
    if (pConflicts && result.eConflict != EEditConflict::kNone)
      pConflicts->push_back({row, result.eConflict});
  }
  // A write the server refused would otherwise leave the user with a list
  // that did not empty and no word why.
  if (!refused.isEmpty()) notices.push_back(Report(refused.join(QStringLiteral("\n\n"))));
  return GetChangedCount() == 0 ? 1 : 0;
}

CEditResult CObjectsEditor::RefreshRow(int row, bool bSaveFirst) {
  CEditResult result;
  if (!m_model.Record(row)) return result;
  if (bSaveFirst && IsChanged(row)) {
    result = SaveObject(row);
    if (!result.strFailure.isEmpty()) {
      result.notices.push_back(Report(result.strFailure));
      result.strFailure.clear();
    }
    // A save that wrote the object has read it back already; one that did
    // not keeps the changes the user chose to keep.
    return result;
  }
  result.notices = ReloadRow(row);
  result.bDone = true;
  return result;
}

CEditResult CObjectsEditor::DeleteRow(int row, const QString& tableName) {
  CEditResult result;
  if (row < 0 || row >= m_model.rowCount()) return result;
  const ObjectRowData* record = m_model.Record(row);
  if (record && record->m_bNew) {
    // Never written: nothing to delete on the server.
    m_model.RemoveRowAt(row);
    result.bDone = true;
    return result;
  }
  try {
    const QString name = m_model.NameText(row);
    HVORNDB db = Database();
    HVORNTBL table = nullptr;
    VORNSTATUS status = VORNDbGetTable(db, tableName.toUtf8().constData(), &table);
    if (status < 0) Fail("Cannot get table. %s", status);
    HVORNOBJ found = nullptr;
    status = VORNTblSyncGetObj(table, name.toUtf8().constData(), &found);
    VORNHandleRelease(table);
    if (status < 0) Fail("Cannot get object. %s ", status);
    ObjectHandle object(found);
    if (VORNObjSyncDelete(object.get()) < 0)
      throw EditFailure{FillIn("Could not delete object. %s", ExtendedErrorText(db))};
    m_model.RemoveRowAt(row);
    result.bDone = true;
  } catch (const EditFailure& failure) {
    result.notices.push_back(Report(failure.strText));
  }
  return result;
}

CEditResult CObjectsEditor::CreateObject(const QString& className, const QString& name,
                                         ObjectHandle* pCreated) {
  CEditResult result;
  try {
    HVORNDB db = Database();
    if (ProbeObjectName(db, className, name) == 0)
      throw EditFailure{QStringLiteral("Object already in Database")};
    HVORNOBJ created = nullptr;
    const VORNSTATUS status = VORNDbSyncCreateObj(db, className.toUtf8().constData(), &created);
    if (status < 0) Fail("Creation of object failed. %s", status);
    ObjectHandle object(created);
    VORNSyncObj naming;
    naming.Attach(object.get());
    const VORNSTATUS named = naming.SetName(name.toUtf8().constData());
    naming.Detach();
    if (named != 0) throw EditFailure{QStringLiteral("ObjSetName failed")};
    *pCreated = std::move(object);
    result.bDone = true;
  } catch (const EditFailure& failure) {
    result.notices.push_back(Report(failure.strText));
  }
  return result;
}

void CObjectsEditor::FillTableClasses(const QString& tableName, QStringList& classNames) {
  const QByteArray table = tableName.toUtf8();
  HVORNITER iter = nullptr;
  if (VORNDbIterClasses(Database(), &iter) >= 0) {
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

VORNSTATUS CObjectsEditor::ProbeObjectName(HVORNDB db, const QString& className,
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
