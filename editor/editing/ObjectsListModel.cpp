/*
 * Keeps object rows and message rows in one vector and serves them to the views as a table.
 * Inserts, removals and SetChanged keep m_nChanged equal to the number of changed records, so once
 * a record is in the model its flag must be set through SetChanged. Sort moves the rows under a
 * layout change and remaps the persistent indexes. Icons are chosen when drawn, from the record's
 * flag and the row's remote mark.
 */
#include "editing/ObjectsListModel.h"

#include <QPainter>
#include <algorithm>
#include <numeric>

#include "resources/ResourceIds.h"
#include "resources/Resources.h"
#include "ui/ItemRoles.h"

QString CRemoteMark::TipText() const {
  // One arg call with three texts fills all places in a single pass, so a "%2" inside a name is
  // not taken for a place.
  const QString who =
      QStringLiteral("%1 from %2 at %3").arg(strModifier, strHost, ModificationTimeText(tModified));
  switch (eKind) {
    case kChanged:
      return QStringLiteral("Changed by ") + who;
    case kDeleted:
      return QStringLiteral("Deleted on the server by ") + who;
    case kNone:
      break;
  }
  return {};
}

CObjectsListModel::CObjectsListModel(bool bTableColumn, QObject* parent)
    : QAbstractTableModel(parent), m_bTableColumn(bTableColumn) {}

CObjectsListModel::~CObjectsListModel() = default;

int CObjectsListModel::rowCount(const QModelIndex& parent) const {
  // The rows have no children, so a valid parent must give 0.
  return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int CObjectsListModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : (m_bTableColumn ? 4 : 3);
}

QVariant CObjectsListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) return {};
  const Row& row = m_rows[static_cast<size_t>(index.row())];
  if (role == Qt::DecorationRole && index.column() == kColName) return Decoration(row);
  if (role == kMarkTipRole) return index.column() == kColName ? row.remote.TipText() : QString();
  // The tooltip is the whole text; the view shows it where the cell cuts it.
  if (role != Qt::DisplayRole && role != Qt::ToolTipRole) return {};
  // A message row shows its text in the first column and leaves the others empty.
  if (!row.record) return index.column() == kColName ? QVariant(row.text) : QVariant();
  switch (index.column()) {
    case kColName:
      return row.record->m_strObjName;
    case kColClass:
      return row.record->m_strObjClass;
    case kColTime:
      return ModificationTimeText(row.record->m_tModified);
    case kColTable:
      return row.text;
  }
  return {};
}

QVariant CObjectsListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal) return {};
  // With m_nArrowColumn at -1 no section matches and no arrow is drawn.
  if (role == Qt::DecorationRole && section == m_nArrowColumn) {
    static const QIcon ascending = LoadIcon(IDI_SORT_ASCENDING);
    static const QIcon descending = LoadIcon(IDI_SORT_DESCENDING);
    return m_bArrowAscending ? ascending : descending;
  }
  if (role != Qt::DisplayRole) return {};
  static const char* const kTitles[] = {"Object Name", "Class Name", "Last Modify Time", "Table"};
  // Without the table column columnCount() is 3, so section 3 gets no title.
  return section >= 0 && section < columnCount() ? QString::fromLatin1(kTitles[section])
                                                 : QVariant();
}

void CObjectsListModel::SetImages(std::vector<QIcon> images) {
  m_images = std::move(images);
  // The cached pairs were painted from the old images.
  m_pairedImages.clear();
}

void CObjectsListModel::SetSortArrow(int column, bool ascending) {
  m_nArrowColumn = column;
  m_bArrowAscending = ascending;
  // The whole header is announced, since the arrow may leave one column and appear on another.
  emit headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
}

ObjectRowData* CObjectsListModel::Record(int row) const {
  return row >= 0 && row < rowCount() ? m_rows[static_cast<size_t>(row)].record.get() : nullptr;
}

int CObjectsListModel::RowOf(const ObjectRowData* record) const {
  if (!record) return -1;
  // Compares addresses only, row by row, so the cost grows with the list.
  for (size_t i = 0; i < m_rows.size(); ++i)
    if (m_rows[i].record.get() == record) return static_cast<int>(i);
  return -1;
}

QString CObjectsListModel::TableText(int row) const {
  // The test on Record keeps a message row's text from passing as a table name.
  return Record(row) ? m_rows[static_cast<size_t>(row)].text : QString();
}

QString CObjectsListModel::NameText(int row) const {
  if (row < 0 || row >= rowCount()) return {};
  const Row& r = m_rows[static_cast<size_t>(row)];
  return r.record ? r.record->m_strObjName : r.text;
}

void CObjectsListModel::InsertObjectRow(int position, std::unique_ptr<ObjectRowData> record,
                                        const QString& tableText) {
  position = std::clamp(position, 0, rowCount());
  // Counted before the move below empties record.
  if (record && record->m_bChanged) ++m_nChanged;
  beginInsertRows({}, position, position);
  m_rows.insert(m_rows.begin() + position, Row{std::move(record), tableText, kImageObject, {}});
  endInsertRows();
}

void CObjectsListModel::AppendObjectRows(std::vector<std::unique_ptr<ObjectRowData>> records) {
  if (records.empty()) return;
  const int first = rowCount();
  // The last row is inclusive: 3 records after 5 rows announce 5 to 7. An empty list would give a
  // last row before the first, hence the early return.
  beginInsertRows({}, first, first + static_cast<int>(records.size()) - 1);
  m_rows.reserve(m_rows.size() + records.size());
  // Each record must be non-null here; InsertObjectRow tests for it, this loop does not.
  for (auto& record : records) {
    if (record->m_bChanged) ++m_nChanged;
    m_rows.push_back(Row{std::move(record), {}, kImageObject, {}});
  }
  endInsertRows();
}

void CObjectsListModel::InsertMessageRow(int position, const QString& text) {
  position = std::clamp(position, 0, rowCount());
  beginInsertRows({}, position, position);
  m_rows.insert(m_rows.begin() + position, Row{nullptr, text, kImageMessage, {}});
  endInsertRows();
}

int CObjectsListModel::ImageOf(const Row& row) const {
  if (!row.record) return row.image;
  return row.record->m_bChanged ? kImageChanged : kImageObject;
}

QVariant CObjectsListModel::Decoration(const Row& row) const {
  const size_t image = static_cast<size_t>(ImageOf(row));
  // Until SetImages has supplied the image, the row is drawn without an icon.
  if (image >= m_images.size()) return {};
  if (row.remote.eKind == CRemoteMark::kNone) return m_images[image];
  const size_t mark =
      row.remote.eKind == CRemoteMark::kChanged ? kImageRemoteChanged : kImageRemoteDeleted;
  if (mark >= m_images.size()) return m_images[image];
  // The lookup adds a null icon for a new pair, which is then painted once and kept. Only object
  // rows carry a mark, so there are at most four pairs: plain or changed, with either mark.
  QIcon& paired = m_pairedImages[{int(image), int(mark)}];
  if (paired.isNull()) {
    const QSize size(16, 16);
    // The pixmap is 32 by 16: the row image at x 0, the mark at x 16.
    QPixmap pixmap(size.width() * 2, size.height());
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.drawPixmap(0, 0, m_images[image].pixmap(size));
    painter.drawPixmap(size.width(), 0, m_images[mark].pixmap(size));
    // Painting must end before the icon takes the pixmap.
    painter.end();
    paired = QIcon(pixmap);
  }
  return paired;
}

void CObjectsListModel::RemoveRowAt(int row) {
  if (row < 0 || row >= rowCount()) return;
  // Must come before the erase, which destroys the record and its flag.
  if (IsChanged(row)) --m_nChanged;
  beginRemoveRows({}, row, row);
  m_rows.erase(m_rows.begin() + row);
  endRemoveRows();
}

void CObjectsListModel::Clear() {
  if (m_rows.empty()) return;
  beginResetModel();
  m_rows.clear();
  // m_nLastChangeOrder runs on, so later marks still get larger numbers.
  m_nChanged = 0;
  endResetModel();
}

void CObjectsListModel::SetChanged(int row, bool bChanged) {
  ObjectRowData* record = Record(row);
  if (!record) return;
  // Marking a changed row again renews its order but not the count. Marking A, B, then A gives
  // orders 3 and 2 and a count of 2, and ChangedRows lists A first.
  if (bChanged) record->m_nChangeOrder = ++m_nLastChangeOrder;
  if (record->m_bChanged != bChanged) m_nChanged += bChanged ? 1 : -1;
  record->m_bChanged = bChanged;
  const QModelIndex cell = index(row, kColName);
  emit dataChanged(cell, cell, {Qt::DecorationRole});
}

bool CObjectsListModel::IsChanged(int row) const {
  const ObjectRowData* record = Record(row);
  return record && record->m_bChanged;
}

std::vector<int> CObjectsListModel::ChangedRows() const {
  std::vector<int> rows;
  rows.reserve(static_cast<size_t>(m_nChanged));
  for (int row = 0; row < rowCount(); ++row)
    if (IsChanged(row)) rows.push_back(row);
  // Each row here passed IsChanged, so Record cannot be null in the comparison.
  std::sort(rows.begin(), rows.end(),
            [this](int a, int b) { return Record(a)->m_nChangeOrder > Record(b)->m_nChangeOrder; });
  return rows;
}

void CObjectsListModel::RowChanged(int row) {
  if (row < 0 || row >= rowCount()) return;
  emit dataChanged(index(row, 0), index(row, columnCount() - 1));
}

void CObjectsListModel::SetRemoteMark(int row, CRemoteMark mark) {
  if (!Record(row)) return;
  m_rows[static_cast<size_t>(row)].remote = std::move(mark);
  const QModelIndex cell = index(row, kColName);
  // The tip role is named too, because the tooltip changes along with the icon.
  emit dataChanged(cell, cell, {Qt::DecorationRole, kMarkTipRole});
}

const CRemoteMark& CObjectsListModel::RemoteMarkOf(int row) const {
  // A shared empty mark gives the returned reference something lasting to refer to. A reference to
  // a row's own mark holds only until the rows are moved or removed.
  static const CRemoteMark none;
  return Record(row) ? m_rows[static_cast<size_t>(row)].remote : none;
}

std::vector<int> CObjectsListModel::RowsNamed(const QString& name, const QString& table) const {
  std::vector<int> rows;
  for (size_t i = 0; i < m_rows.size(); ++i) {
    const Row& r = m_rows[i];
    // The match is exact, case included, unlike the folded keys used by Sort.
    if (r.record && r.record->m_strObjName == name && (table.isEmpty() || r.text == table))
      rows.push_back(static_cast<int>(i));
  }
  return rows;
}

QString CObjectsListModel::SortKey(const Row& row, int column) const {
  // Outside the name column a message row has an empty key, so ascending order puts it ahead of
  // rows with text.
  if (!row.record) return column == kColName ? row.text.toCaseFolded() : QString();
  switch (column) {
    case kColName:
      return row.record->m_strObjName.toCaseFolded();
    case kColClass:
      return row.record->m_strObjClass.toCaseFolded();
    case kColTable:
      return row.text.toCaseFolded();
  }
  return {};
}

void CObjectsListModel::Sort(int column, bool ascending) {
  if (column < 0 || column >= columnCount() || m_rows.size() < 2) return;
  const size_t count = m_rows.size();
  std::vector<int> order(count);
  // order[i] will hold the present row that belongs at position i; the rows themselves stay put
  // until the order is known.
  std::iota(order.begin(), order.end(), 0);

  if (column == kColTime) {
    std::vector<int64_t> times(count);
    for (size_t i = 0; i < count; ++i)
      times[i] = m_rows[i].record ? m_rows[i].record->m_tModified : 0;
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
      // Descending swaps the operands instead of reversing the result, so rows with equal times
      // keep their present order both ways.
      return ascending ? times[size_t(a)] < times[size_t(b)] : times[size_t(b)] < times[size_t(a)];
    });
  } else {
    // Fold once, not in every comparison.
    std::vector<QString> keys(count);
    for (size_t i = 0; i < count; ++i) keys[i] = SortKey(m_rows[i], column);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
      const int c = keys[size_t(a)].compare(keys[size_t(b)]);
      return ascending ? c < 0 : c > 0;
    });
  }

  // Must be sent before any row moves, so that views can save what they hold by index.
  emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
  std::vector<int> newRowOf(count);
  std::vector<Row> sorted;
  sorted.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    // The inverse of order: with order {2, 0, 1}, newRowOf becomes {1, 2, 0}, so old row 2 is
    // found at 0.
    newRowOf[size_t(order[i])] = static_cast<int>(i);
    sorted.push_back(std::move(m_rows[size_t(order[i])]));
  }
  m_rows = std::move(sorted);
  // These indexes still carry the old row numbers. They are translated only after m_rows is filled
  // again, because index() checks the row against rowCount().
  const QModelIndexList before = persistentIndexList();
  QModelIndexList after;
  after.reserve(before.size());
  for (const QModelIndex& old : before)
    after.push_back(index(newRowOf[size_t(old.row())], old.column()));
  changePersistentIndexList(before, after);
  emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}
