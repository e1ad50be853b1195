// The rows of the field details list: six columns over the field rows of
// one object. The model owns the rows and their records.
#pragma once

#include <QAbstractTableModel>

#include "browser/FieldRows.h"

class CFieldDetailsModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  enum Column {
    kColName = 0,
    kColType,
    kColValue,
    kColValidValues,
    kColDefault,
    kColDescription,
    kColumnCount
  };

  using QAbstractTableModel::QAbstractTableModel;

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  // Replaces every row; the old records are destroyed.
  void SetRows(FieldRows rows);
  void Clear() { SetRows({}); }

  const FieldRows& Rows() const { return m_rows; }
  // The row's record, or null.
  CFieldData* Record(int row) const;

 private:
  FieldRows m_rows;
};
