// The rows of an objects list: object rows, each owning its ObjectRowData,
// and message rows (a text, no record). The results list adds a "Table"
// column. The model owns the rows and keeps their changed mark (image 1)
// and the mark of a change made elsewhere (images 3 and 4, drawn beside);
// the editing core (CObjectsEditor) decides when a row changes, views
// present the rows. Nothing outside keeps a pointer to a row's record.
#pragma once

#include <QAbstractTableModel>
#include <QIcon>
#include <map>
#include <memory>
#include <vector>

#include "editing/ObjectRowData.h"

// What another administrator did to a row's object, as the server told it.
struct CRemoteMark {
  enum Kind { kNone = 0, kChanged, kDeleted };
  Kind eKind = kNone;
  QString strModifier;
  QString strHost;
  int64_t tModified = 0;  // of the change (or the delete)

  // "Changed by NAME from HOST at TIME", "Deleted on the server by ..."; empty
  // for kNone.
  QString TipText() const;
};

class CObjectsListModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  enum Column { kColName = 0, kColClass = 1, kColTime = 2, kColTable = 3 };
  enum Image {
    kImageObject = 0,
    kImageChanged = 1,
    kImageMessage = 2,
    kImageRemoteChanged = 3,  // changed by another administrator
    kImageRemoteDeleted = 4,  // deleted on the server
  };

  CObjectsListModel(bool bTableColumn, QObject* parent = nullptr);
  ~CObjectsListModel() override;

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  // Row images, in Image order (the view sets them once).
  void SetImages(std::vector<QIcon> images);
  // The header arrow: on the column (none for -1), ascending or descending.
  void SetSortArrow(int column, bool ascending);

  // The row's record; null for a message row or a row out of range.
  ObjectRowData* Record(int row) const;
  // The row that holds the record, or -1.
  int RowOf(const ObjectRowData* record) const;
  QString TableText(int row) const;
  QString NameText(int row) const;

  // position is clamped to 0..rowCount().
  void InsertObjectRow(int position, std::unique_ptr<ObjectRowData> record,
                       const QString& tableText = {});
  // Appends many rows in one change (a table load).
  void AppendObjectRows(std::vector<std::unique_ptr<ObjectRowData>> records);
  void InsertMessageRow(int position, const QString& text);
  void RemoveRowAt(int row);
  void Clear();
  // Marks the object row changed (the newest mark) or not; a message row
  // is never changed.
  void SetChanged(int row, bool bChanged);
  bool IsChanged(int row) const;
  int ChangedCount() const { return m_nChanged; }
  // The changed rows, the most recently marked first.
  std::vector<int> ChangedRows() const;
  // The row's record changed (a reload): redraw its cells.
  void RowChanged(int row);
  // The mark of what another administrator did to the row's object (kNone
  // clears it); a message row has none.
  void SetRemoteMark(int row, CRemoteMark mark);
  const CRemoteMark& RemoteMarkOf(int row) const;
  // The object rows whose name is name (and whose "Table" text is table,
  // unless table is empty).
  std::vector<int> RowsNamed(const QString& name, const QString& table = {}) const;

  // Sorts by the column; rows that compare equal keep their present order.
  // Names, classes and tables compare without regard to case; times oldest
  // first. Persistent indexes (the selection) follow their rows.
  void Sort(int column, bool ascending);

 private:
  struct Row {
    std::unique_ptr<ObjectRowData> record;
    QString text;              // the message of a message row; the table text of an object row
    int image = kImageObject;  // a message row's; an object row's follows its mark
    CRemoteMark remote;
  };
  QString SortKey(const Row& row, int column) const;
  int ImageOf(const Row& row) const;
  QVariant Decoration(const Row& row) const;

  bool m_bTableColumn;
  std::vector<Row> m_rows;
  std::vector<QIcon> m_images;
  // The row image and the remote mark beside it, made when first drawn.
  mutable std::map<std::pair<int, int>, QIcon> m_pairedImages;
  int m_nChanged = 0;
  uint64_t m_nLastChangeOrder = 0;
  int m_nArrowColumn = -1;
  bool m_bArrowAscending = true;
};
