// The record behind one object row of the objects list and the results list.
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

  ObjectRowData() = default;
  ObjectRowData(const ObjectRowData&) = delete;
  ObjectRowData& operator=(const ObjectRowData&) = delete;
  ~ObjectRowData() { VORNHandleRelease(m_hObject); }

  // Replaces the object (taking over the caller's reference) and re-reads
  // its modification time.
  void ReplaceObject(HVORNOBJ object);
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
