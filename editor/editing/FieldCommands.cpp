/*
 * Carries out the edit, add, delete and reset commands on a field of an object or on an element of
 * a container field. Editing and adding ask the user through m_prompts, then change the object
 * through the client interface, and Report shows a call that failed. Container changes work on a
 * value that CurrentValue reads from the object at that moment, and new elements pass through
 * AddOrEditElement. Recorded wraps each command's change, so that the root field's earlier value
 * reaches the history only when the change set bChanged. The returned result tells the caller what
 * happened.
 */
#include "editing/FieldCommands.h"

#include "database/CFieldData.h"
#include "database/ClassLists.h"
#include "database/ValueTypes.h"
#include "editing/FieldEditHistory.h"
#include "session/QVErrorMessage.h"

namespace {

// The field's value as the object holds it now (a container's live handle).
CVORNFieldValue CurrentValue(const CFieldData* pRow) {
  CVORNFieldValue value;
  // After a failed read the value is released, so the caller gets an empty value and not a partly
  // filled one.
  if (VORNObjGetFieldValue(pRow->m_hObj, pRow->m_hField, &value) < 0) VORNReleaseFieldValue(&value);
  return value;
}

// Makes record hold a new reference value (the record owns it).
void SetReference(CVORNFieldValue& record, const QString& table, const QString& object) {
  // The plain value only borrows the handle of ref, so it is not released here; record has its own
  // reference by the time ref goes out of scope.
  VORNRef ref(table.toUtf8().constData(), object.toUtf8().constData());
  tagVORN_FIELD_VALUE value{};
  value.type = VORN_VT_REFERENCE;
  value.u.ref = ref.Handle();
  record = value;  // copies: takes its own reference
}

// Makes record hold the new object as an owned object (taking it over).
void SetOwned(CVORNFieldValue& record, HVORNOBJ object) {
  // The type and handle are written directly, because an assignment would take a second reference
  // and leave the caller's over. What record held must therefore be released first, and the caller
  // must not release the object afterwards.
  VORNReleaseFieldValue(&record);
  (&record)->type = VORN_VT_OWNED;
  (&record)->u.obj = object;
}

}  // namespace

CFieldCommands::CFieldCommands(HVORNDB db, CFieldPrompts& prompts, CFieldEditHistory* pHistory)
    : m_db(db), m_prompts(prompts), m_pHistory(pHistory) {}

// Runs change between taking a snapshot and recording it. The snapshot is of the root field, so a
// change to one element of a list is recorded as the earlier value of the whole list field. The
// change must report success through this same result, which is read after it has run. Without a
// history or a root the change still runs, unrecorded.
template <class Change>
void CFieldCommands::Recorded(const CFieldTarget& target, CFieldCommandResult& result,
                              Change change) {
  const CFieldData* pRoot = target.pRoot;
  std::optional<CFieldSnapshot> before;
  if (m_pHistory && pRoot) before = m_pHistory->Snapshot(pRoot->m_hObj, pRoot->m_hField);
  change();
  if (result.bChanged && before)
    m_pHistory->Record(pRoot->m_hObj, pRoot->m_hField, std::move(*before));
}

QStringList CFieldCommands::ReferenceTables(const QString& validValues) const {
  QStringList tables;
  const VORNSTATUS status = GetReferenceTables(m_db, validValues, tables);
  if (status < 0) Report(kCannotGetClassText, status);  // the tables found so far still count
  return tables;
}

void CFieldCommands::Report(const char* message, VORNSTATUS status) const {
  m_prompts.ShowReport(QString::fromUtf8(message),
                       QString::fromStdString(QVGetErrorMessage(status)));
}

// ------------------------------------------------------------------ Edit

CFieldCommandResult CFieldCommands::Edit(const CFieldTarget& target) {
  CFieldCommandResult result;
  CFieldData* pTarget = target.pRecord;
  CFieldData* pElement = nullptr;
  if (!pTarget) return result;
  // A record without an object handle is an element of a container. The command then works on the
  // container's record and keeps the element apart, to find the value to replace.
  if (!pTarget->m_hObj) {
    pElement = pTarget;
    pTarget = target.pContainer;
    if (!pTarget) return result;
  }
  Recorded(target, result, [&] {
    switch (pTarget->m_value.type) {
      case VORN_VT_STRING:
      case VORN_VT_BOOLEAN:
      case VORN_VT_NUMBER:
      case VORN_VT_UNUMBER:
      case VORN_VT_NUMBER64:
      case VORN_VT_UNUMBER64:
        return EditField(pTarget, result);
      case VORN_VT_OWNED:
        return EditOwnedField(pTarget, result);
      case VORN_VT_REFERENCE:
        return EditReferenceField(pTarget, result);
      case VORN_VT_CONTAINER:
        // On the row of an unordered container itself there is no element to replace, so nothing
        // happens.
        if (pElement) EditContainerElement(pTarget, pElement, result);
        return;
      case VORN_VT_ORDERED:
        return EditOrderedElement(pTarget, pElement, result);
    }
  });
  return result;
}

void CFieldCommands::EditField(CFieldData* pTarget, CFieldCommandResult& result) {
  CVORNFieldValue value;
  QString text;
  if (!m_prompts.AskFieldValue(*pTarget, value, text)) {
    // A cancelled prompt clears bRelist, as the object is untouched. A failed set below leaves
    // bRelist as it was and only reports.
    result.bRelist = false;
    return;
  }
  const VORNSTATUS status = VORNObjSetFieldValue(pTarget->m_hObj, pTarget->m_hField, &value);
  if (status < 0) {
    Report("Failure in setting field. %s", status);
    return;
  }
  result.bChanged = true;
}

// Replaces the owned object with a new one of the class the user names; the old object's field
// values are not carried over.
void CFieldCommands::EditOwnedField(CFieldData* pTarget, CFieldCommandResult& result) {
  CVORNFieldValue value;
  QString className;
  if (!m_prompts.AskFieldValue(*pTarget, value, className)) {
    result.bRelist = false;
    return;
  }
  HVORNOBJ object = nullptr;
  VORNSTATUS status = VORNDbSyncCreateObj(m_db, className.toUtf8().constData(), &object);
  if (status < 0) {
    Report("Failure in creating object. %s.", status);
    return;
  }
  // Drops whatever the prompt put into value, since only the class name is used from it, and makes
  // value the owner of the new object.
  SetOwned(value, object);
  status = VORNObjSetFieldValue(pTarget->m_hObj, pTarget->m_hField, &value);
  if (status < 0) {
    Report("Failure in setting field. %s", status);
    return;
  }
  result.bChanged = true;
}

void CFieldCommands::EditReferenceField(CFieldData* pTarget, CFieldCommandResult& result) {
  const QStringList tables = ReferenceTables(pTarget->m_strValidValues);
  // Without a table there is nothing to refer to, so the command ends before the user is asked.
  if (tables.isEmpty()) {
    m_prompts.ShowError(QStringLiteral("No tables found for this reference"));
    result.bRelist = false;
    return;
  }
  QString table, object;
  if (!m_prompts.AskReference(QStringLiteral("Edit element"), tables, table, object)) {
    result.bRelist = false;
    return;
  }
  CVORNFieldValue value;
  SetReference(value, table, object);
  const VORNSTATUS status = VORNObjSetFieldValue(pTarget->m_hObj, pTarget->m_hField, &value);
  if (status < 0) {
    Report("Failure in setting field. %s", status);
    return;
  }
  result.bChanged = true;
}

void CFieldCommands::EditContainerElement(CFieldData* pTarget, CFieldData* pElement,
                                          CFieldCommandResult& result) {
  // IsValid() returns 0 for a usable container, here and in EditOrderedElement.
  if (VORNCntr(pTarget->m_value.u.cntr).IsValid() != 0) return;
  const CVORNFieldValue container = CurrentValue(pTarget);
  // Passes false for bEdit even though this is an edit: an unordered container has no positions,
  // so AddOrEditElement just adds. When the user cancels or the add fails, the method returns here
  // and the old element is still in place.
  if (!AddOrEditElement(container, pTarget, 0, false)) return;
  // An element of an unordered container is replaced by adding the new
  // value first and then removing the old one.
  VORNCntr cntr = container;
  const VORNSTATUS status = cntr.Remove(pElement->m_value);
  if (status < 0) {
    Report("Error removing object %s", status);
    return;
  }
  result.bChanged = true;
}

void CFieldCommands::EditOrderedElement(CFieldData* pTarget, CFieldData* pElement,
                                        CFieldCommandResult& result) {
  // Stays -1 when no element was given or the element is not found in the shown list.
  int32_t index = -1;
  if (pElement) {
    const VORNOrderCntr shown(pTarget->m_value.u.ocntr);
    int32_t found = -1;
    if (shown.IsValid() == 0 && shown.IndexOf(pElement->m_value, &found) >= 0 && found >= 0) {
      CVORNFieldValue check;
      // The value fetched is not used; the call only checks that the position can be read before
      // it becomes the index to edit.
      const VORNSTATUS status = shown.GetAt(found, check);
      if (status < 0) {
        Report("Failure in getting index. %s", status);
        return;
      }
      index = found;
    }
  }
  const CVORNFieldValue container = CurrentValue(pTarget);
  if (static_cast<VORNOrderCntr>(container).IsValid() != 0) return;
  if (AddOrEditElement(container, pTarget, index, true)) result.bChanged = true;
}

// ------------------------------------------------------------------ elements

bool CFieldCommands::AddOrEditElement(const CVORNFieldValue& container, CFieldData* pRow,
                                      int32_t index, bool bEdit) {
  const bool bOrdered = pRow->m_value.type == VORN_VT_ORDERED;
  VORNOrderCntr ordered;
  VORNCntr unordered;
  tagVORN_FIELD_TYPE elementType = VORN_FT_NONE;
  VORNSTATUS status;
  if (bOrdered) {
    ordered = container;
    status = ordered.GetElementType(&elementType);
  } else {
    unordered = container;
    // The index means nothing in an unordered container, so the caller's value is dropped.
    index = 0;
    status = unordered.GetElementType(&elementType);
  }
  if (status < 0) {
    Report("Error: %s.", status);
    return false;
  }
  CVORNFieldValue element;
  // The index is passed by reference, so the position used below is the one left there after the
  // prompt. False means that the user cancelled or that no element could be made.
  if (!AskElement(elementType, bOrdered, pRow, index, element)) return false;
  if (bOrdered && bEdit) {
    // The old element goes first, so that the new one takes its place: with [a, b, c], index 1 and
    // x, the list becomes [a, c] and then [a, x, c].
    status = ordered.RemoveAt(index);
    if (status >= 0) status = ordered.AddAt(index, element.Get());
  } else if (bOrdered) {
    status = ordered.AddAt(index, element.Get());
  } else {
    status = unordered.Add(element.Get());
  }
  if (status < 0) {
    Report("Error: %s.", status);
    return false;
  }
  return true;
}

// Fills element with a value of the container's element type. The prompts for an ordered container
// are given the index as well; those for owned objects and references in an unordered one are not.
bool CFieldCommands::AskElement(tagVORN_FIELD_TYPE elementType, bool bOrdered, CFieldData* pRow,
                                int32_t& index, CVORNFieldValue& element) {
  switch (elementType) {
    case VORN_FT_STRING:
    case VORN_FT_NUMBER:
    case VORN_FT_UNUMBER:
    case VORN_FT_NUMBER64:
    case VORN_FT_UNUMBER64:
    case VORN_FT_BOOLEAN:
      return m_prompts.AskElementValue(GetElementValueType(elementType), index, element);
    case VORN_FT_OWNED: {
      QStringList classNames;
      // The classes offered come from the valid values of the container's row, as an element has
      // no field of its own.
      GetClassNames(pRow->m_strValidValues, classNames);
      QString className;
      const bool bOk = bOrdered ? m_prompts.AskElementOwned(classNames, index, className)
                                : m_prompts.AskOwnedClass(classNames, className);
      if (!bOk) return false;
      HVORNOBJ object = nullptr;
      const VORNSTATUS status = VORNDbSyncCreateObj(m_db, className.toUtf8().constData(), &object);
      if (status < 0) {
        Report("Error creating object. %s.", status);
        return false;
      }
      // From here on element owns the new object, and the container is given it through element.
      SetOwned(element, object);
      return true;
    }
    case VORN_FT_REFERENCE:
    // Links are asked for and stored just as references are.
    case VORN_FT_LINK: {
      const QStringList tables = ReferenceTables(pRow->m_strValidValues);
      if (tables.isEmpty()) return false;
      QString table, object;
      const bool bOk = bOrdered ? m_prompts.AskElementReference(tables, index, table, object)
                                : m_prompts.AskReference(QStringLiteral("Add/Edit Element"), tables,
                                                         table, object);
      if (!bOk) return false;
      SetReference(element, table, object);
      return true;
    }
    default:
      // An element type not listed above cannot be entered, so the container is left unchanged.
      return false;
  }
}

// ------------------------------------------------------------------ Add, Delete, Reset

CFieldCommandResult CFieldCommands::Add(const CFieldTarget& target) {
  CFieldCommandResult result;
  CFieldData* pRecord = target.pRecord;
  if (!pRecord) return result;
  Recorded(target, result, [&] {
    const CVORNFieldValue container = CurrentValue(pRecord);
    // Here the record is the container's own row, not an element. The index starts at -1, as no
    // position has been chosen yet.
    if (AddOrEditElement(container, pRecord, -1, false)) result.bChanged = true;
  });
  return result;
}

CFieldCommandResult CFieldCommands::Delete(const CFieldTarget& target) {
  CFieldCommandResult result;
  result.nSelectOffset = -1;  // the row above the deleted one
  const CFieldData* pRecord = target.pRecord;
  if (!pRecord) return result;
  // Only an element can be deleted: a row with no parent, a row with an object handle of its own,
  // or one without a container record is refused before any snapshot is taken.
  if (pRecord->m_nParent == -1 || pRecord->m_hObj || !target.pContainer) {
    m_prompts.ShowReport(QStringLiteral("You cannot delete object. It is not a contained object."),
                         QString());
    return result;
  }
  Recorded(target, result, [&] {
    const CVORNFieldValue container = CurrentValue(target.pContainer);
    VORNSTATUS status;
    if (target.pContainer->m_value.type == VORN_VT_ORDERED) {
      VORNOrderCntr ordered = container;
      int32_t index = -1;
      // An ordered container removes by position, so the element is looked up by its value first.
      // When the lookup fails, RemoveAt is skipped and the same status is reported below.
      status = ordered.IndexOf(pRecord->m_value, &index);
      if (status >= 0) status = ordered.RemoveAt(index);
    } else {
      VORNCntr unordered = container;
      status = unordered.Remove(pRecord->m_value);
    }
    if (status < 0) {
      Report("Error: %s.", status);
      return;
    }
    result.bChanged = true;
  });
  return result;
}

// Hands the field to the client interface to reset, without asking the user. Running inside
// Recorded, it leaves the field's earlier value in the history when the reset succeeds.
CFieldCommandResult CFieldCommands::Reset(const CFieldTarget& target) {
  CFieldCommandResult result;
  const CFieldData* pRecord = target.pRecord;
  if (!pRecord) return result;
  Recorded(target, result, [&] {
    const VORNSTATUS status = VORNObjResetField(pRecord->m_hObj, pRecord->m_hField);
    if (status < 0) {
      Report("Failure in reseting field. %s", status);
      return;
    }
    result.bChanged = true;
  });
  return result;
}
