// The field commands Edit, Add, Delete and Reset on the object shown in the
// field details list, without windows: they ask through CFieldPrompts,
// change the client's copy of the object through the client interface
// (nothing reaches the server until the object is saved) and say what the
// view must do next. Every value and wrapper taken from the interface is
// released before a command returns. A failure is shown (ShowReport) where
// it happens and ends the command. UI thread only.
#pragma once

#include "editing/FieldPrompts.h"

class CFieldEditHistory;

// The rows a command works on, resolved by the view. Records are the
// list's; they must live while the command runs.
struct CFieldTarget {
  CFieldData* pRecord = nullptr;     // the current row
  CFieldData* pContainer = nullptr;  // its container field row (FindContainerRow), or null
  CFieldData* pRoot = nullptr;       // the top-level field row it hangs under (itself for one)
};

struct CFieldCommandResult {
  bool bChanged = false;  // the object changed: mark it
  bool bRelist = true;    // list the object again
  int nSelectOffset = 0;  // select the current row plus this after re-listing
};

class CFieldCommands {
 public:
  // db: the session's database (new owned objects are made in it).
  // pHistory (may be null) records each change for undo.
  CFieldCommands(HVORNDB db, CFieldPrompts& prompts, CFieldEditHistory* pHistory);

  CFieldCommandResult Edit(const CFieldTarget& target);
  CFieldCommandResult Add(const CFieldTarget& target);
  CFieldCommandResult Delete(const CFieldTarget& target);
  CFieldCommandResult Reset(const CFieldTarget& target);

 private:
  void EditField(CFieldData* pTarget, CFieldCommandResult& result);
  void EditOwnedField(CFieldData* pTarget, CFieldCommandResult& result);
  void EditReferenceField(CFieldData* pTarget, CFieldCommandResult& result);
  void EditContainerElement(CFieldData* pTarget, CFieldData* pElement, CFieldCommandResult& result);
  void EditOrderedElement(CFieldData* pTarget, CFieldData* pElement, CFieldCommandResult& result);
  // Asks for one element by the container's element type and adds it, or
  // puts it in place of the element at index (bEdit, ordered only).
  bool AddOrEditElement(const CVORNFieldValue& container, CFieldData* pRow, int32_t index,
                        bool bEdit);
  bool AskElement(tagVORN_FIELD_TYPE elementType, bool bOrdered, CFieldData* pRow, int32_t& index,
                  CVORNFieldValue& element);
  QStringList ReferenceTables(const QString& validValues) const;
  // Shows the failure of status (message with "%s" for its text).
  void Report(const char* message, VORNSTATUS status) const;
  // Runs change and, when it reports success, records it for undo.
  template <class Change>
  void Recorded(const CFieldTarget& target, CFieldCommandResult& result, Change change);

  HVORNDB m_db;
  CFieldPrompts& m_prompts;
  CFieldEditHistory* m_pHistory;
};
