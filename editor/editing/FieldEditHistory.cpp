/*
 * Keeps, for one object, a row of steps and a count of how many are done: steps below nDone are in
 * effect, those from nDone on are undone and can be redone. A caller takes a Snapshot before it
 * changes a field and passes it to Record afterwards, which takes the second value itself. Undo
 * and Redo then write one of the two values back and move nDone by one.
 */
#include "editing/FieldEditHistory.h"

std::optional<CFieldSnapshot> CFieldSnapshot::Take(HVORNDB db, HVORNOBJ obj, HVORNFLD field) {
  if (!db || !obj || !field) return std::nullopt;
  HVORNCLASS cls = nullptr;
  const char* className = nullptr;
  HVORNOBJ scratch = nullptr;
  VORNSTATUS status = VORNObjGetClass(obj, &cls);
  if (status >= 0) status = VORNClassGetName(cls, &className);
  if (status >= 0 && className) status = VORNDbSyncCreateObj(db, className, &scratch);
  // The class handle goes only after className has been used for the create call above.
  VORNHandleRelease(cls);
  if (status < 0 || !scratch) return std::nullopt;
  CFieldSnapshot snapshot;
  // From here the snapshot owns the scratch object, so a failed copy below frees it on return.
  snapshot.m_hScratch.reset(scratch);
  // The field handle is the caller's; reset() takes over a reference without adding one, so one is
  // added first.
  VORNHandleAddRef(field);
  snapshot.m_hField.reset(field);
  tagVORN_FIELD_VALUE value{};
  status = VORNObjGetFieldValue(obj, field, &value);
  if (status >= 0) status = VORNObjSetFieldValue(scratch, field, &value);
  VORNReleaseFieldValue(&value);
  if (status < 0) return std::nullopt;
  return snapshot;
}

VORNSTATUS CFieldSnapshot::Restore(HVORNOBJ obj) const {
  tagVORN_FIELD_VALUE value{};
  VORNSTATUS status = VORNObjGetFieldValue(m_hScratch.get(), m_hField.get(), &value);
  if (status >= 0) status = VORNObjSetFieldValue(obj, m_hField.get(), &value);
  VORNReleaseFieldValue(&value);
  return status;
}

void CFieldEditHistory::Begin(HVORNOBJ obj, bool bMarkedAtStart) {
  // A second Begin changes nothing, so the mark noted the first time stays.
  if (!obj || Has(obj)) return;
  History& history = m_histories[obj];
  VORNHandleAddRef(obj);
  history.hObj.reset(obj);
  history.bMarkedAtStart = bMarkedAtStart;
}

bool CFieldEditHistory::MarkedAtStart(HVORNOBJ obj) const {
  const History* history = Find(obj);
  return history && history->bMarkedAtStart;
}

std::optional<CFieldSnapshot> CFieldEditHistory::Snapshot(HVORNOBJ obj, HVORNFLD field) const {
  return CFieldSnapshot::Take(m_db, obj, field);
}

void CFieldEditHistory::Record(HVORNOBJ obj, HVORNFLD field, CFieldSnapshot before) {
  std::optional<CFieldSnapshot> after = CFieldSnapshot::Take(m_db, obj, field);
  if (!after) return;
  History& history = m_histories[obj];
  // Record also works without a Begin; the new history then counts as not marked at the start.
  if (!history.hObj) {
    VORNHandleAddRef(obj);
    history.hObj.reset(obj);
  }
  // A new change cuts off what was undone. With three steps and two undone, nDone is 1: steps 1
  // and 2 are erased, the new step becomes step 1, and nDone ends at 2.
  history.steps.erase(history.steps.begin() + static_cast<std::ptrdiff_t>(history.nDone),
                      history.steps.end());
  history.steps.push_back(Step{std::move(before), std::move(*after)});
  history.nDone = history.steps.size();
}

const CFieldEditHistory::History* CFieldEditHistory::Find(HVORNOBJ obj) const {
  const auto it = m_histories.find(obj);
  return it == m_histories.end() ? nullptr : &it->second;
}

bool CFieldEditHistory::CanUndo(HVORNOBJ obj) const {
  const History* history = Find(obj);
  return history && history->nDone > 0;
}

bool CFieldEditHistory::CanRedo(HVORNOBJ obj) const {
  const History* history = Find(obj);
  return history && history->nDone < history->steps.size();
}

bool CFieldEditHistory::Undo(HVORNOBJ obj) {
  if (!CanUndo(obj)) return false;
  History& history = m_histories[obj];
  // nDone moves only after the write succeeded, so a failed undo can be tried again. With nDone 2
  // this restores steps[1].before, and a following Redo writes steps[1].after.
  if (history.steps[history.nDone - 1].before.Restore(obj) < 0) return false;
  --history.nDone;
  return true;
}

bool CFieldEditHistory::Redo(HVORNOBJ obj) {
  if (!CanRedo(obj)) return false;
  History& history = m_histories[obj];
  if (history.steps[history.nDone].after.Restore(obj) < 0) return false;
  ++history.nDone;
  return true;
}

bool CFieldEditHistory::IsAtReadState(HVORNOBJ obj) const {
  const History* history = Find(obj);
  return !history || history->nDone == 0;
}

// Erasing the entry also releases the reference to the object and the scratch objects of its
// steps.
void CFieldEditHistory::Forget(HVORNOBJ obj) { m_histories.erase(obj); }
