/*
 * Flattens an object's fields into one list by depth-first recursion. A record is inserted before
 * its children are read, so the parent's row index is known when they are built and is stored in
 * them. The lookups afterwards climb these indexes, so reordering the list or removing single rows
 * would break the links.
 */
#include "browser/FieldRows.h"

namespace {

class FieldRowsBuilder {
 public:
  explicit FieldRowsBuilder(FieldRows& rows) : m_rows(rows) {}

  void AddObjectFields(int depth, HVORNOBJ object, int parent);

 private:
  void AddFieldRows(std::unique_ptr<CFieldData> record, int depth);
  void AddContainerElements(HVORNCNTR container, int depth, int parent);
  void AddOrderedElements(HVORNORDERCNTR container, int depth, int parent);
  void AddElement(const tagVORN_FIELD_VALUE& value, int depth, int parent);
  // Returns an index rather than a reference, because later insertions may reallocate the vector
  // while the index stays right.
  int Insert(std::unique_ptr<CFieldData> record, int depth) {
    m_rows.push_back(FieldRow{std::move(record), depth});
    return static_cast<int>(m_rows.size()) - 1;
  }

  FieldRows& m_rows;
};

// A failed call and a null text both give an empty string.
QString FieldText(VORNSTATUS (*get)(HVORNFLD, const char**), HVORNFLD field) {
  const char* text = nullptr;
  return get(field, &text) >= 0 && text ? QString::fromUtf8(text) : QString();
}

// The parent is -1 for the fields of the listed object itself, otherwise the row holding the owned
// object. If the class or its field iterator cannot be had, no rows are added.
void FieldRowsBuilder::AddObjectFields(int depth, HVORNOBJ object, int parent) {
  HVORNCLASS cls = nullptr;
  HVORNITER fields = nullptr;
  if (VORNObjGetClass(object, &cls) >= 0 && VORNClassIterFields(cls, &fields) >= 0) {
    // The loop goes on while this returns nonzero, so the call's name reads the other way round.
    // The element loops below follow the same sense.
    while (VORNIterFldIsDone(fields)) {
      HVORNFLD field = nullptr;
      if (VORNIterFldGetNext(fields, &field) < 0 || !field) break;
      std::unique_ptr<CFieldData> record = CreateFieldData(field);
      VORNHandleAddRef(object);
      record->m_hObj = object;
      record->m_hField = field;
      record->m_strName = FieldText(VORNFldGetName, field);
      // Clearing the value keeps whatever a failed read left there from being formatted or
      // followed as a payload handle.
      if (VORNObjGetFieldValue(object, field, &record->m_value) < 0) record->m_value = {};
      record->FormatValue();
      record->m_strDefault = GetDefaultValueText(field);
      record->m_strDescription = FieldText(VORNFldGetDescription, field);
      record->m_strValidValues = FieldText(VORNFldGetValidValues, field);
      record->ParseValidValues();
      record->m_nParent = parent;
      AddFieldRows(std::move(record), depth);
    }
  }
  VORNHandleRelease(fields);
  VORNHandleRelease(cls);
}

void FieldRowsBuilder::AddFieldRows(std::unique_ptr<CFieldData> record, int depth) {
  // Copied because the record is moved into the list before its payload is walked. The handle in
  // the copy stays usable since the record, now owned by the list, lives on.
  const tagVORN_FIELD_VALUE value = record->m_value;
  switch (value.type) {
    case VORN_VT_STRING:
    case VORN_VT_BOOLEAN:
    case VORN_VT_NUMBER:
    case VORN_VT_UNUMBER:
    case VORN_VT_NUMBER64:
    case VORN_VT_UNUMBER64:
    case VORN_VT_REFERENCE:
      Insert(std::move(record), depth);
      break;
    case VORN_VT_OWNED: {
      const int row = Insert(std::move(record), depth);
      // A null payload still leaves the field's own row, just without children.
      if (value.u.obj) AddObjectFields(depth + 1, value.u.obj, row);
      break;
    }
    case VORN_VT_CONTAINER: {
      const int row = Insert(std::move(record), depth);
      if (value.u.cntr) AddContainerElements(value.u.cntr, depth + 1, row);
      break;
    }
    case VORN_VT_ORDERED: {
      const int row = Insert(std::move(record), depth);
      if (value.u.ocntr) AddOrderedElements(value.u.ocntr, depth + 1, row);
      break;
    }
    default:
      break;  // a value of no known type is not shown
  }
}

// Unlike a field record, this one is given no object handle. FindContainerRow and
// GetFieldCommandRules rely on that to tell elements from fields.
void FieldRowsBuilder::AddElement(const tagVORN_FIELD_VALUE& value, int depth, int parent) {
  auto record = std::make_unique<CFieldData>();
  record->m_value = value;  // the record takes over the element's payload
  record->FormatValue();
  record->m_nParent = parent;
  AddFieldRows(std::move(record), depth);
}

void FieldRowsBuilder::AddContainerElements(HVORNCNTR container, int depth, int parent) {
  HVORNITER elements = nullptr;
  if (VORNCntrIterElements(container, &elements) >= 0) {
    // Only exactly 1 continues, so a negative status ends the loop as well.
    while (VORNIterCntrIsDone(elements) == 1) {
      tagVORN_FIELD_VALUE value{};
      if (VORNIterCntrGetNext(elements, &value) < 0) break;
      AddElement(value, depth, parent);
    }
  }
  VORNHandleRelease(elements);
}

// Each element gives a heading row and, below it at the same depth, its value row. The value's
// parent is the heading, and the heading's parent is the container. With the container at row 4
// and two strings in it, the headings are rows 5 and 7 and the values rows 6 and 8.
void FieldRowsBuilder::AddOrderedElements(HVORNORDERCNTR container, int depth, int parent) {
  HVORNITER elements = nullptr;
  if (VORNOrderCntrIterElements(container, &elements) >= 0) {
    for (int i = 0; VORNIterOrdCntrIsDone(elements); ++i) {
      tagVORN_FIELD_VALUE value{};
      if (VORNIterOrdCntrGetNext(elements, &value) < 0) break;
      auto heading = std::make_unique<CFieldData>();
      heading->m_strName = QStringLiteral("Element Index %1").arg(i);
      heading->m_nParent = parent;
      const int headingRow = Insert(std::move(heading), depth);
      AddElement(value, depth, headingRow);
    }
  }
  VORNHandleRelease(elements);
}

}  // namespace

FieldRows BuildFieldRows(HVORNOBJ object) {
  FieldRows rows;
  if (object) FieldRowsBuilder(rows).AddObjectFields(0, object, -1);
  return rows;
}

QString FieldRowIndent(int depth) { return QString(7 * depth, QLatin1Char(' ')); }

// Climbs the parent links to the nearest ancestor that has an object handle, and that row's type
// decides. For an ordered container at row 4 with heading 5 and value 6, the climb from 6 passes
// 5, which has no handle, and returns 4.
int FindContainerRow(const FieldRows& rows, int row) {
  const auto at = [&](int i) -> const CFieldData* {
    return i >= 0 && i < static_cast<int>(rows.size()) ? rows[size_t(i)].record.get() : nullptr;
  };
  const CFieldData* record = at(row);
  if (!record || record->m_nParent == -1) return -1;
  for (int parent = record->m_nParent; const CFieldData* up = at(parent); parent = up->m_nParent) {
    if (up->m_hObj) {
      const int type = up->m_value.type;
      return type == VORN_VT_CONTAINER || type == VORN_VT_ORDERED ? parent : -1;
    }
    if (up->m_nParent == -1) return -1;
  }
  return -1;
}

// A scalar field can be edited and reset, while a scalar element can be edited and deleted.
FieldCommandRules GetFieldCommandRules(const CFieldData& record) {
  const bool fieldLevel = record.m_nParent == -1 || record.m_hObj != nullptr;
  const int type = record.m_value.type;
  // Depends on the scalar type codes forming one unbroken run from VORN_VT_STRING to
  // VORN_VT_REFERENCE.
  const bool scalar = type >= VORN_VT_STRING && type <= VORN_VT_REFERENCE;
  FieldCommandRules rules;
  if (type == VORN_VT_CONTAINER) {
    rules.bAdd = rules.bReset = true;
  } else if (type == VORN_VT_ORDERED) {
    rules.bEdit = rules.bAdd = rules.bReset = true;
  } else if (scalar) {
    rules.bEdit = true;
    rules.bDelete = !fieldLevel;
    rules.bReset = fieldLevel;
  }
  return rules;
}
