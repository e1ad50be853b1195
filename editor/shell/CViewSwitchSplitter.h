// A splitter with a fixed grid of panes, each of which can hold several
// views and show one of them at a time; one whole row or column of the grid
// can be hidden and brought back.
//
// Built from QSplitter: the splitter itself runs along the rows (or along
// the columns when there is one row); with several rows and columns each row
// is a nested splitter whose column sizes follow the others. Each pane is a
// QStackedWidget holding its views.
//
// Views get ids 1, 2, 3, ... in the order they are added; a failed add uses
// no id. A view stays in its home pane for the splitter's life. While a row
// or column is hidden its panes keep their views (the frame may switch them
// meanwhile), and the rows or columns after it move up or left by one.
//
// Sizes: each row and column has an ideal size. On layout every visible
// row (column) but the last gets its ideal size and the last one the rest.
// Dragging a divider sets the ideals. Hiding saves the hidden row's
// (column's) size; showing restores it.
//
// Ownership: the splitter owns every view added (views are its
// descendants). UI thread only.
#pragma once

#include <QPointer>
#include <QSplitter>
#include <functional>
#include <map>
#include <utility>
#include <vector>

class QStackedWidget;

class CViewSwitchSplitter : public QSplitter {
 public:
  // Makes a view as a child of pParent (the pane); nullptr on failure. The
  // creation context (document, frame) travels in the function's captures.
  using ViewFactory = std::function<QWidget*(QWidget* pParent)>;

  // REQUIRES: nRows >= 1, nColumns >= 1.
  CViewSwitchSplitter(int nRows, int nColumns, QWidget* pParent = nullptr);
  ~CViewSwitchSplitter() override;

  int GetRowCount() const { return m_nRows; }
  int GetColumnCount() const { return m_nColumns; }
  int GetVisibleRowCount() const;
  int GetVisibleColumnCount() const;
  // The hidden row's or column's index, or -1 when none is hidden.
  int GetHiddenIndex() const { return m_nHiddenIndex; }
  bool IsHiddenColumn() const { return m_bHiddenIsColumn; }

  // Puts a pane's one fixed view (a pane that never switches, or a nested
  // splitter); it gets no view id. Returns the view, or nullptr when the
  // factory failed or the pane is outside the grid.
  QWidget* CreateView(int nRow, int nColumn, const ViewFactory& factory);
  // The view shown in the pane now, or nullptr.
  QWidget* GetPane(int nRow, int nColumn) const;

  // Creates a view in the pane and shows it there (hiding the pane's view
  // before it). Returns its id, or -1 when the factory failed or the pane
  // is outside the grid; the pane then stays as it was.
  int AddPaneView(int nRow, int nColumn, const ViewFactory& factory);
  // Shows the view in its home pane, hiding the one shown there; false
  // when no view has that id.
  bool ShowPaneView(int nViewId);
  // Hides the row (bRow) or column that holds the view's home pane. Does
  // nothing when no view has that id, when a row or column is hidden
  // already (one at a time; a second hide would lose the first), or when it
  // is the grid's only row or column.
  void HideRowColumn(int nViewId, bool bRow);
  // Puts the hidden row or column back; nothing when none is hidden.
  void ShowHiddenRowColumn();
  // The view, or nullptr when no view has that id.
  QWidget* FindPaneView(int nViewId) const;

  // Ideal and minimum size (pixels) of a row's height or a column's width.
  void SetRowInfo(int nRow, int nIdeal, int nMinimum);
  void SetColumnInfo(int nColumn, int nIdeal, int nMinimum);
  // Lays the grid out again from the ideal sizes.
  void RecalcLayout();

 protected:
  void resizeEvent(QResizeEvent* pEvent) override;

 private:
  struct CSizeInfo {
    int nIdeal = -1;  // -1: keep what the splitter gave it
    int nMinimum = 0;
  };

  QStackedWidget* Cell(int nRow, int nColumn) const;
  bool InGrid(int nRow, int nColumn) const;
  // The splitters whose children are rows / columns.
  QSplitter* RowLine() const;
  std::vector<QSplitter*> ColumnLines() const;
  void LayOutLine(QSplitter* pLine, std::vector<CSizeInfo>& info, int nHidden);
  void TrackIdeals(QSplitter* pLine, std::vector<CSizeInfo>& info, bool bRows);
  void SetLineVisible(bool bRow, int nIndex, bool bVisible);
  QWidget* Place(int nRow, int nColumn, const ViewFactory& factory);

  const int m_nRows;
  const int m_nColumns;
  std::vector<QSplitter*> m_rowSplitters;  // nested rows; empty unless rows and columns > 1
  std::vector<QStackedWidget*> m_cells;    // row-major
  std::vector<CSizeInfo> m_rowInfo;
  std::vector<CSizeInfo> m_columnInfo;

  int m_nNextViewId = 1;
  int m_nHiddenIndex = -1;
  bool m_bHiddenIsColumn = false;
  int m_nSavedSize = 0;
  std::map<int, std::pair<short, short>> m_homePanes;  // view id -> (row, column)
  std::map<std::pair<int, int>, int> m_paneContents;   // (row, column) -> view id shown
  std::map<int, QPointer<QWidget>> m_views;            // view id -> view
};
