/*
 * Presents field rows to Qt's views as a flat table. Cell texts are taken from the records on
 * request, through one bounds-checked accessor, so a bad row gives an empty cell. Changing the row
 * set goes through a model reset.
 */
#include "browser/FieldDetailsModel.h"

int CFieldDetailsModel::rowCount(const QModelIndex& parent) const {
  // A valid parent is a cell, and cells have no children; nesting shows only as indentation of the
  // name.
  return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int CFieldDetailsModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : kColumnCount;
}

QVariant CFieldDetailsModel::data(const QModelIndex& index, int role) const {
  const CFieldData* record = index.isValid() ? Record(index.row()) : nullptr;
  // The tooltip is the whole text; the view shows it where the cell cuts it.
  if (!record || (role != Qt::DisplayRole && role != Qt::ToolTipRole)) return {};
  switch (index.column()) {
    case kColName:
      // The tooltip omits the indentation that the display text gets, 14 blanks at depth 2.
      if (role == Qt::ToolTipRole) return record->m_strName;
      return FieldRowIndent(m_rows[size_t(index.row())].depth) + record->m_strName;
    case kColType:
      return record->m_strType;
    case kColValue:
      return record->m_strValue;
    case kColValidValues:
      return record->m_strValidValues;
    case kColDefault:
      return record->m_strDefault;
    case kColDescription:
      return record->m_strDescription;
  }
  return {};
}

QVariant CFieldDetailsModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  static const char* const kTitles[kColumnCount] = {
      "Field Name", "Type", "Value", "Valid Values", "Default Value", "Field description"};
  return section >= 0 && section < kColumnCount ? QString::fromLatin1(kTitles[section])
                                                : QVariant();
}

void CFieldDetailsModel::SetRows(FieldRows rows) {
  // The reset has to enclose the assignment, because views must drop their indexes when the old
  // records go.
  beginResetModel();
  m_rows = std::move(rows);
  endResetModel();
}

// The model keeps ownership, so the pointer is good only until the next SetRows.
CFieldData* CFieldDetailsModel::Record(int row) const {
  return row >= 0 && row < rowCount() ? m_rows[size_t(row)].record.get() : nullptr;
}
