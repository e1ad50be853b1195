// The rows of the field details list, built from one object: a row per
// field of the object's class, and below a container, an ordered container
// or an owned object, rows for its elements or for the owned object's
// fields, one level deeper. UI-free, so that the rules can be tested alone.
#pragma once

#include <memory>
#include <vector>

#include "database/CFieldData.h"

struct FieldRow {
  std::unique_ptr<CFieldData> record;
  int depth = 0;
};
using FieldRows = std::vector<FieldRow>;

// The rows of the object's fields, in the class's field order (the object's
// handle is not taken over; each field row's record takes its own reference).
FieldRows BuildFieldRows(HVORNOBJ object);

// The indentation of a row at depth d: d times seven blanks.
QString FieldRowIndent(int depth);

// The container field row that an element, heading or element value row
// belongs to, or -1 (also for field rows and rows out of range).
int FindContainerRow(const FieldRows& rows, int row);

// Which field commands suit a row (the row's record).
struct FieldCommandRules {
  bool bEdit = false;
  bool bAdd = false;
  bool bDelete = false;
  bool bReset = false;
};
FieldCommandRules GetFieldCommandRules(const CFieldData& record);
