// The record behind one object row of the objects list and the results list.
// Its object may be a header copy (listed without its fields): the row
// shows only what a header holds, and its body is read when first needed
// (CObjectsEditor::LoadBodies).
#pragma once

#include <QString>
#include <cstdint>
#include <memory>

#include "vorn/VORNClient.h"

struct ObjectRowData {
  QString m_strObjName;
  QString m_strObjClass;
  int64_t m_tModified = 0;       // seconds since 1970 as read with the object; 0: none
  HVORNOBJ m_hObject = nullptr;  // one reference, released with the record
  int m_bNew = 0;                // created here and never written
  // Changed on the client and not yet written; the list model keeps these
  // two (CObjectsListModel::SetChanged), so that it can count the rows.
  bool m_bChanged = false;
  uint64_t m_nChangeOrder = 0;  // when it was marked: the newest is the largest
  // The object's fields as it was read, kept just before its first edit (a
  // client-only copy, one reference) for the conflict view; null until
  // then, and again once the row holds another object.
  HVORNOBJ m_hReadCopy = nullptr;

  ObjectRowData() = default;
  ObjectRowData(const ObjectRowData&) = delete;
  ObjectRowData& operator=(const ObjectRowData&) = delete;
  ~ObjectRowData() {
    VORNHandleRelease(m_hReadCopy);
    VORNHandleRelease(m_hObject);
  }

  // Replaces the object (taking over the caller's reference), re-reads its
  // modification time and drops the read copy.
  void ReplaceObject(HVORNOBJ object);
  // Whether the object holds its fields (a header copy does not).
  bool HasBody() const { return VORNObjHasBody(m_hObject) != 0; }
  // The version of the object as read (with its body once that is read); 0
  // when it has none.
  uint64_t Version() const;
  // Shows the object's class and modification time again (its body was
  // read and brought a newer write, or a save stored it) and drops the read
  // copy, which stands for an older state.
  void RereadHeader();
  // Makes readCopy (taking over the caller's reference) the read copy.
  void ReplaceReadCopy(HVORNOBJ readCopy);
};

// A record for the object, taking over the caller's reference: its name,
// its class's name and its modification time (empty texts and 0 for what
// the interface does not give).
std::unique_ptr<ObjectRowData> MakeObjectRowData(HVORNOBJ object, bool bNew);

// The modification time of an object, 0 when it has none.
int64_t ReadModificationTime(HVORNOBJ object);

// The classic 24-character local-time text ("Tue Oct 15 09:41:07 2002");
// empty for 0.
QString ModificationTimeText(int64_t seconds);
