/*
 * Lays out a grid of view stacks from one table of row sizes and one of column sizes. Resizes,
 * divider drags, view switches, hiding and showing all end in RecalcLayout, which hands each
 * splitter line to LayOutLine. Dragging writes the sizes back into the tables, so the next layout
 * keeps them. At most one row or column is hidden, and its index and direction steer both the
 * layout and the tracking.
 */
#include "shell/CViewSwitchSplitter.h"

#include <QResizeEvent>
#include <QStackedWidget>

namespace {

// A nested row of panes; lays its columns out again whenever it is resized.
class CRowLine : public QSplitter {
 public:
  CRowLine(QWidget* pParent, std::function<void()> onResize)
      : QSplitter(Qt::Horizontal, pParent), m_onResize(std::move(onResize)) {}

 protected:
  void resizeEvent(QResizeEvent* pEvent) override {
    // The base class goes first, so that the callback lays out over the sizes it has just given
    // the panes.
    QSplitter::resizeEvent(pEvent);
    m_onResize();
  }

 private:
  std::function<void()> m_onResize;
};

// Changing a stretch factor makes the splitter lay out again: only on change.
void SetStretch(QSplitter* pLine, int nIndex, int nStretch) {
  // setStretchFactor stores the factor in the child's size policy, so the present value can be
  // read back from there.
  const QSizePolicy policy = pLine->widget(nIndex)->sizePolicy();
  const int nNow =
      pLine->orientation() == Qt::Vertical ? policy.verticalStretch() : policy.horizontalStretch();
  if (nNow != nStretch) pLine->setStretchFactor(nIndex, nStretch);
}

int Extent(const QSplitter* pLine) {
  return pLine->orientation() == Qt::Vertical ? pLine->height() : pLine->width();
}

}  // namespace

CViewSwitchSplitter::CViewSwitchSplitter(int nRows, int nColumns, QWidget* pParent)
    : QSplitter(nRows > 1 ? Qt::Vertical : Qt::Horizontal, pParent),
      m_nRows(nRows),
      m_nColumns(nColumns),
      m_rowInfo(nRows),
      m_columnInfo(nColumns) {
  const bool bNested = nRows > 1 && nColumns > 1;
  for (int nRow = 0; nRow < nRows; ++nRow) {
    QSplitter* pLine = this;
    if (bNested) {
      // A nested row can change width apart from the outer splitter's own resize event, so it asks
      // for a layout itself.
      pLine = new CRowLine(this, [this] { RecalcLayout(); });
      addWidget(pLine);
      m_rowSplitters.push_back(pLine);
    }
    for (int nColumn = 0; nColumn < nColumns; ++nColumn) {
      auto* pCell = new QStackedWidget(pLine);
      pLine->addWidget(pCell);
      m_cells.push_back(pCell);
    }
  }
  // The handlers keep references to the two size tables, which therefore must not be replaced or
  // outlived; they are members that keep their length from here on.
  if (QSplitter* pRows = RowLine()) TrackIdeals(pRows, m_rowInfo, true);
  for (QSplitter* pLine : ColumnLines()) TrackIdeals(pLine, m_columnInfo, false);
}

CViewSwitchSplitter::~CViewSwitchSplitter() {
  // Only the bookkeeping is dropped here; the views are children of the stacks and go with them
  // when the base class deletes its children.
  m_homePanes.clear();
  m_paneContents.clear();
  m_views.clear();
}

QStackedWidget* CViewSwitchSplitter::Cell(int nRow, int nColumn) const {
  // Row-major: with 2 columns, pane (1, 0) is cell 1 * 2 + 0 = 2. There is no range check, so
  // callers test InGrid first.
  return m_cells[static_cast<size_t>(nRow * m_nColumns + nColumn)];
}

bool CViewSwitchSplitter::InGrid(int nRow, int nColumn) const {
  return nRow >= 0 && nRow < m_nRows && nColumn >= 0 && nColumn < m_nColumns;
}

QSplitter* CViewSwitchSplitter::RowLine() const {
  // With a single row there is no line to size rows along, so callers must expect null. The cast
  // lets const methods share this lookup.
  return m_nRows > 1 ? const_cast<CViewSwitchSplitter*>(this) : nullptr;
}

std::vector<QSplitter*> CViewSwitchSplitter::ColumnLines() const {
  if (m_nRows == 1) return {const_cast<CViewSwitchSplitter*>(this)};
  return m_rowSplitters;  // empty for a single column
}

int CViewSwitchSplitter::GetVisibleRowCount() const {
  return m_nRows - (m_nHiddenIndex >= 0 && !m_bHiddenIsColumn ? 1 : 0);
}

int CViewSwitchSplitter::GetVisibleColumnCount() const {
  return m_nColumns - (m_nHiddenIndex >= 0 && m_bHiddenIsColumn ? 1 : 0);
}

QWidget* CViewSwitchSplitter::Place(int nRow, int nColumn, const ViewFactory& factory) {
  if (!InGrid(nRow, nColumn) || !factory) return nullptr;
  QStackedWidget* pCell = Cell(nRow, nColumn);
  // The factory runs before the stack is touched, so a null result leaves the pane showing what it
  // showed.
  QWidget* pView = factory(pCell);
  if (!pView) return nullptr;
  pCell->addWidget(pView);
  // A stack makes only its first widget current by itself; later views need this call to appear.
  pCell->setCurrentWidget(pView);
  return pView;
}

QWidget* CViewSwitchSplitter::CreateView(int nRow, int nColumn, const ViewFactory& factory) {
  QWidget* pView = Place(nRow, nColumn, factory);
  // A fixed view has no id, so the pane must not go on naming an earlier one as shown.
  if (pView) m_paneContents.erase({nRow, nColumn});
  return pView;
}

QWidget* CViewSwitchSplitter::GetPane(int nRow, int nColumn) const {
  return InGrid(nRow, nColumn) ? Cell(nRow, nColumn)->currentWidget() : nullptr;
}

int CViewSwitchSplitter::AddPaneView(int nRow, int nColumn, const ViewFactory& factory) {
  QWidget* pView = Place(nRow, nColumn, factory);
  if (!pView) return -1;
  // The number is taken only after Place succeeded, which is why a failed add uses none.
  const int nViewId = m_nNextViewId++;
  m_homePanes[nViewId] = {static_cast<short>(nRow), static_cast<short>(nColumn)};
  m_views[nViewId] = pView;
  m_paneContents[{nRow, nColumn}] = nViewId;
  update();
  return nViewId;
}

bool CViewSwitchSplitter::ShowPaneView(int nViewId) {
  QWidget* pView = FindPaneView(nViewId);
  if (!pView) return false;
  const auto [nRow, nColumn] = m_homePanes.at(nViewId);
  // This works in a hidden row or column too: the stack changes its current view while the stack
  // or its row stays hidden.
  Cell(nRow, nColumn)->setCurrentWidget(pView);
  m_paneContents[{nRow, nColumn}] = nViewId;
  RecalcLayout();
  return true;
}

QWidget* CViewSwitchSplitter::FindPaneView(int nViewId) const {
  auto it = m_views.find(nViewId);
  // The pointer turns null if the view was deleted elsewhere, so such an id is treated like an
  // unknown one.
  return it == m_views.end() ? nullptr : it->second.data();
}

void CViewSwitchSplitter::SetLineVisible(bool bRow, int nIndex, bool bVisible) {
  if (bRow) {
    RowLine()->widget(nIndex)->setVisible(bVisible);
  } else {
    // A column has one cell in each nested row, and all of them must change together.
    for (QSplitter* pLine : ColumnLines()) pLine->widget(nIndex)->setVisible(bVisible);
  }
}

void CViewSwitchSplitter::HideRowColumn(int nViewId, bool bRow) {
  if (!FindPaneView(nViewId) || m_nHiddenIndex != -1) return;
  if ((bRow ? m_nRows : m_nColumns) < 2) return;
  const auto [nRow, nColumn] = m_homePanes.at(nViewId);
  const int nIndex = bRow ? nRow : nColumn;
  QSplitter* pLine = bRow ? RowLine() : ColumnLines().front();
  // Read before hiding, while the line still has its size. For a column the first row speaks for
  // the others, since they share their widths.
  m_nSavedSize = pLine->sizes().value(nIndex);
  m_nHiddenIndex = nIndex;
  m_bHiddenIsColumn = !bRow;
  SetLineVisible(bRow, nIndex, false);
  RecalcLayout();
}

void CViewSwitchSplitter::ShowHiddenRowColumn() {
  if (m_nHiddenIndex == -1) return;
  const bool bRow = !m_bHiddenIsColumn;
  const int nIndex = m_nHiddenIndex;
  // Cleared before the layout below, which would otherwise still skip the returning line. The
  // saved size becomes its ideal, though the last line takes the rest whatever its ideal is.
  m_nHiddenIndex = -1;
  (bRow ? m_rowInfo : m_columnInfo)[static_cast<size_t>(nIndex)].nIdeal = m_nSavedSize;
  SetLineVisible(bRow, nIndex, true);
  RecalcLayout();
}

void CViewSwitchSplitter::SetRowInfo(int nRow, int nIdeal, int nMinimum) {
  if (nRow < 0 || nRow >= m_nRows) return;
  // This only stores the sizes and sets the minimum; RecalcLayout has to follow for the ideal to
  // take effect.
  m_rowInfo[static_cast<size_t>(nRow)] = {nIdeal, nMinimum};
  if (QSplitter* pRows = RowLine()) pRows->widget(nRow)->setMinimumHeight(nMinimum);
}

void CViewSwitchSplitter::SetColumnInfo(int nColumn, int nIdeal, int nMinimum) {
  if (nColumn < 0 || nColumn >= m_nColumns) return;
  m_columnInfo[static_cast<size_t>(nColumn)] = {nIdeal, nMinimum};
  for (QSplitter* pLine : ColumnLines()) pLine->widget(nColumn)->setMinimumWidth(nMinimum);
}

void CViewSwitchSplitter::RecalcLayout() {
  if (QSplitter* pRows = RowLine())
    LayOutLine(pRows, m_rowInfo, m_bHiddenIsColumn ? -1 : m_nHiddenIndex);
  for (QSplitter* pLine : ColumnLines())
    LayOutLine(pLine, m_columnInfo, m_bHiddenIsColumn ? m_nHiddenIndex : -1);
}

// For example, 200 pixels with a 5 pixel divider and two visible panes leave 195: an ideal of 60
// gives 60 and 135, no ideal gives 97 and 98. If the ideals add up to more than the total, the
// last pane is given 0 and the splitter settles the sizes within the minimums.
void CViewSwitchSplitter::LayOutLine(QSplitter* pLine, std::vector<CSizeInfo>& info, int nHidden) {
  const int nCount = pLine->count();
  const int nVisible = nCount - (nHidden >= 0 && nHidden < nCount ? 1 : 0);
  // Not laid out yet: sizes now would collapse every pane; the first resize
  // lays the line out.
  if (nVisible == 0 || Extent(pLine) <= 0) return;
  // When the last line is hidden the one before it takes the rest: of three rows with row 2
  // hidden, that is row 1.
  int nLast = nCount - 1;
  if (nLast == nHidden) --nLast;
  const int nTotal = Extent(pLine) - pLine->handleWidth() * (nVisible - 1);
  // Starts from the present sizes so that the hidden child keeps an entry, as setSizes matches
  // entries to children by position.
  QList<int> sizes = pLine->sizes();
  int nUsed = 0;
  for (int i = 0; i < nCount; ++i) {
    if (i == nHidden) continue;
    // The last visible one takes the rest; the splitter gives it the
    // growth too (the only stretching child).
    SetStretch(pLine, i, i == nLast ? 1 : 0);
    if (i == nLast) continue;
    const int nIdeal = info[static_cast<size_t>(i)].nIdeal;
    sizes[i] = nIdeal >= 0 ? nIdeal : nTotal / nVisible;  // no ideal yet: an even share
    nUsed += sizes[i];
  }
  sizes[nLast] = std::max(0, nTotal - nUsed);
  pLine->setSizes(sizes);
}

void CViewSwitchSplitter::TrackIdeals(QSplitter* pLine, std::vector<CSizeInfo>& info, bool bRows) {
  // The signal comes from moving a divider and not from setSizes, so the layout started here does
  // not call back into this handler.
  connect(pLine, &QSplitter::splitterMoved, this, [this, pLine, &info, bRows] {
    // The hidden index counts only for lines of its own direction: a hidden column must not make a
    // row of the same number be skipped.
    const int nHidden = (bRows != m_bHiddenIsColumn) ? m_nHiddenIndex : -1;
    const QList<int> sizes = pLine->sizes();
    for (int i = 0; i < sizes.size(); ++i)
      if (i != nHidden) info[static_cast<size_t>(i)].nIdeal = sizes[i];
    // Nested rows share their column widths.
    if (!bRows) RecalcLayout();
  });
}

void CViewSwitchSplitter::resizeEvent(QResizeEvent* pEvent) {
  QSplitter::resizeEvent(pEvent);
  RecalcLayout();
}
