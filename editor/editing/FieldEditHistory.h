// Undo and redo of the field changes made to objects that are changed and
// not yet saved: one history per object, each step the value of one
// top-level field before and after a command changed it (a command changes
// one field, with everything that hangs below it). Steps are undone and
// redone by writing the field's value back with VORNObjSetFieldValue, so
// that the object's copy ends as it was.
//
// A value is kept in a scratch object of the object's class that exists
// only on this client (the interface copies a written value whole, so the
// scratch holds containers and owned objects of its own, untouched by
// later edits). Each history holds a reference to its object; forget it
// when the object is saved, re-read or leaves its list. UI thread only.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "vorn/VORNClient.h"

struct VornHandleRelease {
  void operator()(VORNHandleBase* handle) const { VORNHandleRelease(handle); }
};
template <class T>
using VornPtr = std::unique_ptr<T, VornHandleRelease>;

// One field's value at one moment.
class CFieldSnapshot {
 public:
  // Copies the field's current value of obj; empty when it cannot.
  static std::optional<CFieldSnapshot> Take(HVORNDB db, HVORNOBJ obj, HVORNFLD field);
  // Writes the kept value into the field of obj.
  VORNSTATUS Restore(HVORNOBJ obj) const;

 private:
  CFieldSnapshot() = default;
  VornPtr<VORNObjHandle> m_hScratch;
  VornPtr<VORNFldHandle> m_hField;
};

class CFieldEditHistory {
 public:
  explicit CFieldEditHistory(HVORNDB db) : m_db(db) {}

  // Starts the object's history unless it has one; bMarkedAtStart: the
  // object was already marked changed (by something else than its fields),
  // so undoing every step does not make it unchanged.
  void Begin(HVORNOBJ obj, bool bMarkedAtStart);
  bool MarkedAtStart(HVORNOBJ obj) const;
  bool Has(HVORNOBJ obj) const { return Find(obj) != nullptr; }
  // The field's value now, to pass to Record once the change succeeded.
  std::optional<CFieldSnapshot> Snapshot(HVORNOBJ obj, HVORNFLD field) const;
  // Adds the change of the field from before to its value now as the
  // object's next step; steps undone before are dropped.
  void Record(HVORNOBJ obj, HVORNFLD field, CFieldSnapshot before);

  bool CanUndo(HVORNOBJ obj) const;
  bool CanRedo(HVORNOBJ obj) const;
  // Puts the field of the last step done back as it was (Redo: as the step
  // left it). False when there is nothing to do or the write failed.
  bool Undo(HVORNOBJ obj);
  bool Redo(HVORNOBJ obj);
  // True when every step of the object's history is undone (also when it
  // has none): the object is as it was read.
  bool IsAtReadState(HVORNOBJ obj) const;

  // Ends the object's history (saved, re-read, or no longer listed).
  void Forget(HVORNOBJ obj);
  // Ends every history whose object keep() does not keep.
  template <class Keep>
  void ForgetUnless(Keep keep) {
    for (auto it = m_histories.begin(); it != m_histories.end();)
      it = keep(it->first) ? std::next(it) : m_histories.erase(it);
  }
  void Clear() { m_histories.clear(); }
  size_t Size() const { return m_histories.size(); }

 private:
  struct Step {
    CFieldSnapshot before;
    CFieldSnapshot after;
  };
  struct History {
    VornPtr<VORNObjHandle> hObj;  // keeps the address from being reused
    std::vector<Step> steps;
    size_t nDone = 0;
    bool bMarkedAtStart = false;
  };
  const History* Find(HVORNOBJ obj) const;

  HVORNDB m_db;
  std::map<HVORNOBJ, History> m_histories;
};
