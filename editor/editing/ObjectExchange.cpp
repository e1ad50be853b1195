/*
 * Writes objects as JSON to a file and brings such a file back in two stages. Read parses the
 * whole file into items without saving anything, and compares each with the server to tell new
 * objects from replacements. Save then writes one item at a time, and a replacement goes through
 * only while the server's version is still the one seen by Read. Failures come back as text, with
 * an empty string for success.
 */
#include "editing/ObjectExchange.h"

#include <QFile>
#include <QSaveFile>
#include <QSet>

#include "session/CFwClientConnection.h"
#include "session/QVErrorMessage.h"

namespace {

QString StatusText(VORNSTATUS status) { return QString::fromStdString(QVGetErrorMessage(status)); }

// The server's (or the form's) text of the database's last failure, else
// the status's own text.
QString FailureText(HVORNDB db, VORNSTATUS status) {
  char* text = nullptr;
  if (VORNDbGetExtendedErrorMessage(db, 0, &text) != 0 || !text) return StatusText(status);
  QString result = QString::fromUtf8(text);
  VORNFreeString(text);
  return result;
}

HVORNDB Database() { return CFwClientConnection::GetFwClientConnection()->GetVORNDatabase(); }

QString Utf8(const char* text) { return text ? QString::fromUtf8(text) : QString(); }

// The server's copy of the object; *status VORN_E_NO_OBJECT when it has none.
ObjectHandle ReadServerCopy(HVORNDB db, const QString& table, const QString& name,
                            VORNSTATUS* status) {
  HVORNTBL tbl = nullptr;
  *status = VORNDbGetTable(db, table.toUtf8().constData(), &tbl);
  if (*status < 0) return ObjectHandle();
  HVORNOBJ copy = nullptr;
  *status = VORNTblSyncGetObj(tbl, name.toUtf8().constData(), &copy);
  VORNHandleRelease(tbl);
  // A failed lookup leaves copy null, so the caller gets an empty handle and must go by the
  // status.
  return ObjectHandle(copy);
}

uint64_t VersionOf(HVORNOBJ object) {
  uint64_t version = 0;
  return VORNObjGetVersion(object, &version) < 0 ? 0 : version;
}

// Holds an object's lock from Acquire until it goes.
class HeldLock {
 public:
  // Keeps the bare pointer without a reference, so the object must outlive the lock; in Save the
  // item holds it.
  explicit HeldLock(HVORNOBJ object) : m_object(object) {}
  ~HeldLock() {
    if (m_held) VORNObjReleaseLock(m_object);
  }
  VORNSTATUS Acquire() {
    const VORNSTATUS status = VORNObjSyncAcquireLock(m_object);
    // Only a lock that was obtained is released by the destructor.
    m_held = status >= 0;
    return status;
  }

 private:
  HVORNOBJ m_object;
  bool m_held = false;
};

}  // namespace

QString ExportObjects(const std::vector<HVORNOBJ>& objects, const QString& path) {
  // QSaveFile writes to a temporary file and replaces the target on commit, so an export that
  // stops halfway leaves an existing file as it was.
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly))
    return QStringLiteral("Cannot write %1. %2").arg(path, file.errorString());
  for (HVORNOBJ object : objects) {
    char* line = nullptr;
    const VORNSTATUS status = VORNObjGetJson(object, &line);
    if (status < 0) {
      const char* name = nullptr;
      VORNObjGetName(object, &name);
      file.cancelWriting();
      return QStringLiteral("Cannot export object %1. %2")
          .arg(Utf8(name), FailureText(Database(), status));
    }
    file.write(line);
    VORNFreeString(line);
  }
  // commit() also fails when an earlier write did, which is why the writes are not tested one by
  // one.
  if (!file.commit()) return QStringLiteral("Cannot write %1. %2").arg(path, file.errorString());
  return {};
}

QString CObjectImport::Read(HVORNDB db, const QString& path) {
  m_items.clear();
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly))
    return QStringLiteral("Cannot read %1. %2").arg(path, file.errorString());
  QSet<QString> seen;
  for (int line = 1; !file.atEnd(); ++line) {
    const QByteArray text = file.readLine().trimmed();
    if (text.isEmpty()) continue;
    QString fault = ReadLine(db, line, text);
    if (fault.isEmpty()) {
      const CImportItem& item = m_items.back();
      // The line break between table and name keeps pairs apart that would otherwise join alike,
      // such as "ab" with "c" and "a" with "bc".
      if (!seen.contains(item.strTable + QLatin1Char('\n') + item.strName))
        seen.insert(item.strTable + QLatin1Char('\n') + item.strName);
      else
        fault = QStringLiteral("object %1 is given twice").arg(item.strName);
    }
    if (!fault.isEmpty()) {
      // One bad line drops all items read so far, so that a faulty file is never imported in part.
      m_items.clear();
      return QStringLiteral("Line %1: %2").arg(line).arg(fault);
    }
  }
  return {};
}

QString CObjectImport::ReadLine(HVORNDB db, int line, const QByteArray& text) {
  HVORNOBJ made = nullptr;
  VORNSTATUS status = VORNDbObjFromJson(db, text.constData(), &made);
  if (status < 0) return FailureText(db, status);
  CImportItem item;
  item.nLine = line;
  // The item owns the parsed object from here, so the early returns below free it.
  item.object.reset(made);
  const char* name = nullptr;
  HVORNCLASS cls = nullptr;
  const char* className = nullptr;
  const char* table = nullptr;
  VORNObjGetName(made, &name);
  VORNObjGetClass(made, &cls);
  VORNClassGetName(cls, &className);
  VORNClassGetTableName(cls, &table);
  item.strName = Utf8(name);
  item.strClass = Utf8(className);
  item.strTable = Utf8(table);
  // Released only after the class and table names have been copied into the item.
  VORNHandleRelease(cls);

  ObjectHandle stored = ReadServerCopy(db, item.strTable, item.strName, &status);
  if (status >= 0) {
    // The server's copy, read now, carries the version the save tests.
    status = VORNObjSetFromJson(stored.get(), text.constData());
    if (status < 0) return FailureText(db, status);
    item.bReplace = true;
    item.nReadVersion = VersionOf(stored.get());
    // The updated server copy takes the place of the parsed object, which is released by the move.
    item.object = std::move(stored);
  } else if (status != VORN_E_NO_OBJECT) {
    // Having no such object is the one failure that is accepted: the item keeps the parsed object
    // and will be created.
    return QStringLiteral("Cannot get object %1. %2").arg(item.strName, FailureText(db, status));
  }
  m_items.push_back(std::move(item));
  return {};
}

int CObjectImport::CreateCount() const {
  int count = 0;
  for (const CImportItem& item : m_items) count += item.bReplace ? 0 : 1;
  return count;
}

// A new object is written directly. A replacement is locked, read again, compared and only then
// updated. The index must be below the item count, since at() throws otherwise.
QString CObjectImport::Save(size_t i) {
  CImportItem& item = m_items.at(i);
  HVORNDB db = Database();
  HVORNOBJ object = item.object.get();
  VORNSTATUS status;
  if (!item.bReplace) {
    status = VORNObjSyncUpdate(object);
  } else {
    // Lives to the end of this block, so the lock covers both the version test and the update.
    HeldLock lock(object);
    status = lock.Acquire();
    if (status < 0)
      return QStringLiteral("Cannot lock object %1. %2").arg(item.strName, FailureText(db, status));
    VORNSTATUS readStatus;
    ObjectHandle now = ReadServerCopy(db, item.strTable, item.strName, &readStatus);
    if (readStatus < 0 || VersionOf(now.get()) != item.nReadVersion)
      return QStringLiteral("Object %1 has been changed since it was read; it is not replaced.")
          .arg(item.strName);
    // The version goes along with the update as well. If Read saw version 7 and the server now has
    // 8, the test above has already returned and nothing is written.
    status = VORNObjSyncUpdateIfVersion(object, item.nReadVersion);
  }
  if (status < 0)
    return QStringLiteral("Failure in updating object %1. %2.\n%3")
        .arg(item.strName, StatusText(status), FailureText(db, status));
  return {};
}
