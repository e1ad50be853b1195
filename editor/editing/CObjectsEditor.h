// The editing core of one objects list (the objects list or the results
// list): it owns the list's rows (through their model) and does what the
// object commands do to them on the server: mark a row changed, save one or
// all changed rows under the object's lock and the changed-since-read test,
// reload, refresh, delete and create.
//
// Rows may hold header copies (a table load lists no fields): a row's body
// is read when the row is first shown, saved or searched, in one round trip
// for all rows that need it at once (LoadBodies). A body that shows a
// newer write than the header brings the row up to date, and the save's
// changed-since-read test then holds for what was read with the body.
//
// It shows nothing: every operation returns the messages the user is to see
// (CEditNotice), in the order it met them, and the views show them. Rows
// are named by their index in the model at the time of the call; no
// operation moves rows except Delete (the row goes) and the row inserts.
//
// Talks to the server only through the client interface, on the process's
// connection. Owned by the document; UI thread only.
#pragma once

#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

#include "editing/ConflictMerge.h"
#include "editing/ObjectHandle.h"
#include "editing/ObjectsListModel.h"
#include "vorn/VORNClient.h"

// One message for the user.
struct CEditNotice {
  enum Kind {
    kReport,   // an error report (the session library's report box)
    kWarning,  // a warning (exclamation icon, OK)
  };
  Kind eKind;
  QString strText;  // complete
};
using CEditNotices = std::vector<CEditNotice>;

// Why a save was refused, when the conflict view can resolve it.
enum class EEditConflict {
  kNone,
  kChangedSinceRead,  // the server's copy was written since the row read it
  kDeletedElsewhere,  // the server no longer has the object
};

// What an operation did, and what the user is to see of it.
struct CEditResult {
  bool bDone = false;    // saved / re-read / deleted, as the operation says
  CEditNotices notices;  // to show, in this order
  QString strFailure;    // SaveObject: a refused write, for the caller to show
  EEditConflict eConflict = EEditConflict::kNone;  // saves: refused for this
};

// A row whose save was refused for a reason the conflict view resolves.
struct CEditConflictRow {
  int nRow;
  EEditConflict eConflict;
};

// The server's copy of a row's object read for the conflict view.
struct CConflictRead {
  std::unique_ptr<CConflictMerge> pMerge;  // null when there is nothing to compare
  bool bDeleted = false;                   // the server no longer has the object
  CEditNotices notices;                    // a read that failed otherwise
};

class CObjectsEditor {
 public:
  // bTableColumn: the results list's "Table" column.
  explicit CObjectsEditor(bool bTableColumn);
  CObjectsEditor(const CObjectsEditor&) = delete;
  CObjectsEditor& operator=(const CObjectsEditor&) = delete;

  CObjectsListModel& Model() { return m_model; }
  const CObjectsListModel& Model() const { return m_model; }

  // The rows. Inserting takes over the caller's reference to the object.
  void AppendObjects(ObjectList objects);
  void InsertObject(int position, HVORNOBJ object, bool bNew, const QString& tableText = {});
  // Drops every row, changed or not.
  void Clear() { m_model.Clear(); }

  // Reads the bodies of those rows that hold only a header, all in one
  // call; rows whose object changed since it was listed show it. A message
  // row, or a row that holds its body, is skipped. An object deleted since
  // it was listed keeps its header, and is reported.
  CEditNotices LoadBodies(const std::vector<int>& rows);

  int GetChangedCount() const { return m_model.ChangedCount(); }
  bool IsChanged(int row) const { return m_model.IsChanged(row); }

  // Keeps the row's object as it is now as its read copy, unless the row
  // has one or is new: called before a field of it is first changed.
  void KeepReadCopy(int row);

  // Marks the row changed. An object that exists on the server has its
  // lock probed (taken and let go at once): a warning when it is locked.
  CEditNotices MarkChanged(int row);

  // Writes the row's object: without lock or test when it is new, else
  // under its lock and only when the server's copy did not change since it
  // was read. bDone: written (the row is re-read and no longer changed).
  // A refused write is strFailure, not a notice.
  CEditResult SaveObject(int row);
  // Reads the row's object again and ends its changed state (even when the
  // read fails: the row then keeps its old object).
  CEditNotices ReloadRow(int row);
  // Saves every changed row, the most recently marked first; refused
  // writes are reported together at the end. Non-zero when no changed row
  // is left; 0 also when there was none. *pConflicts (when given): the rows
  // refused for a conflict, in the order saved.
  int SaveChangedObjects(CEditNotices& notices,
                         std::vector<CEditConflictRow>* pConflicts = nullptr);
  // Re-reads the row's object. bSaveFirst (the user chose to save a
  // changed row first): a save that fails keeps the changes and re-reads
  // nothing. bDone: the row now holds the server's copy.
  CEditResult RefreshRow(int row, bool bSaveFirst);
  // Deletes the row's object (by the row's name, in the table) on the
  // server, or only here when it was never written; the row goes.
  CEditResult DeleteRow(int row, const QString& tableName);
  // Makes a new object of the class, named, on the client only (written by
  // its first save). The object is in *pCreated when bDone.
  CEditResult CreateObject(const QString& className, const QString& name, ObjectHandle* pCreated);

  // The conflict view's steps, after SaveObject refused the row's save with
  // eConflict (ConflictSaves.cpp). ReadConflict compares the server's copy
  // now with the row's read copy and the user's copy.
  CConflictRead ReadConflict(int row);
  // The view's OK: re-reads the object; when the server's copy is still the
  // one the merge compared with, the row's object becomes that copy with
  // the merge's choices applied and is saved as SaveObject saves (a refusal
  // sets eConflict again); otherwise a conflict again, saving nothing.
  CEditResult SaveMerged(int row, const CConflictMerge& merge);
  // Deleted elsewhere: writes the user's values as a new object of the
  // same name and class; or drops the row and the changes.
  CEditResult CreateAgain(int row);
  void DiscardDeleted(int row) { m_model.RemoveRowAt(row); }

  // The names of the classes whose objects the table holds.
  static void FillTableClasses(const QString& tableName, QStringList& classNames);
  // 0 when the table of the class holds an object of that name.
  static VORNSTATUS ProbeObjectName(HVORNDB db, const QString& className, const QString& name);
  // Whether the server's copy of the row's object was written since the
  // row read it (their versions differ): the test a save has the server
  // make, for a caller that holds both copies.
  static bool ChangedSinceRead(const ObjectRowData& record, HVORNOBJ serverCopy);
  // The warning of a save refused because the object changed since it was
  // read.
  static CEditNotice ChangedSinceReadWarning();
  // The version the object was read or last written with; 0 when none.
  static uint64_t ReadVersion(HVORNOBJ object);

 private:
  CObjectsListModel m_model;
};
