// CViewSwitchSplitter on its own: view ids, switching, hiding and showing a
// row or column, and the sizes.
#include <QLabel>
#include <QtTest>
#include <set>

#include "shell/CViewSwitchSplitter.h"

namespace {

// The name is captured by value, since the factory may run after the argument is gone. It also
// becomes the object name, by which a test can tell the views apart.
CViewSwitchSplitter::ViewFactory Label(const QString& name) {
  return [name](QWidget* pParent) {
    auto* pLabel = new QLabel(name, pParent);
    pLabel->setObjectName(name);
    pLabel->setMinimumSize(0, 0);
    return pLabel;
  };
}

const CViewSwitchSplitter::ViewFactory kFailing = [](QWidget*) -> QWidget* { return nullptr; };

// The pane's geometry inside the splitter (the stack holding its views).
QRect PaneRect(const CViewSwitchSplitter& splitter, int nRow, int nColumn) {
  QWidget* pView = splitter.GetPane(nRow, nColumn);
  // Visibility is asked relative to the splitter, so a pane in a hidden row or column gives a null
  // rectangle whether or not the window itself is on screen.
  if (!pView || !pView->parentWidget()->isVisibleTo(&splitter)) return {};
  QWidget* pCell = pView->parentWidget();
  // mapTo also adds the offset of a nested row, so panes of different rows can be compared in one
  // coordinate system.
  return QRect(pCell->mapTo(&splitter, QPoint(0, 0)), pCell->size());
}

// A shown splitter of 300x200 with one labelled view per pane.
struct CGrid {
  CViewSwitchSplitter splitter;
  std::vector<int> ids;
  // The ids are collected row by row, so pane (r, c) is ids[r * columns + c]; in a 2x2 grid, (1,
  // 0) is ids[2], whose value is 3.
  CGrid(int nRows, int nColumns) : splitter(nRows, nColumns) {
    for (int r = 0; r < nRows; ++r)
      for (int c = 0; c < nColumns; ++c)
        ids.push_back(splitter.AddPaneView(r, c, Label(QStringLiteral("%1,%2").arg(r).arg(c))));
    splitter.resize(300, 200);
    splitter.show();
    // Lets the resize and layout events that showing has posted run before a test reads
    // rectangles.
    QCoreApplication::processEvents();
  }
  std::vector<QRect> Rects() const {
    std::vector<QRect> rects;
    for (int r = 0; r < splitter.GetRowCount(); ++r)
      for (int c = 0; c < splitter.GetColumnCount(); ++c) rects.push_back(PaneRect(splitter, r, c));
    return rects;
  }
};

}  // namespace

// Each slot is one test with its own splitter, so no state passes between them. Qt Test runs
// hideAndShow once for each row that hideAndShow_data adds.
class SplitterTest : public QObject {
  Q_OBJECT
 private slots:
  void idsStartAtOneAndAFailedAddUsesNone();
  void secondViewOfAPaneHidesTheFirst();
  void unknownIdsAreIgnored();
  void hideAndShow_data();
  void hideAndShow();
  void hiddenPaneComesBackWithItsLatestView();
  void showWithNothingHiddenChangesNothing();
  void aSecondHideIsRefused();
  void lastVisibleRowTakesTheRest();
};

void SplitterTest::idsStartAtOneAndAFailedAddUsesNone() {
  CViewSwitchSplitter splitter(2, 1);
  QCOMPARE(splitter.AddPaneView(0, 0, Label("a")), 1);
  QWidget* pA = splitter.GetPane(0, 0);
  QCOMPARE(splitter.AddPaneView(0, 0, kFailing), -1);
  QCOMPARE(splitter.GetPane(0, 0), pA);  // the pane is as it was
  // Rows are 0 and 1 here, so row 2 fails the grid check before the factory is called.
  QCOMPARE(splitter.AddPaneView(2, 0, Label("outside")), -1);
  // Getting 2 shows that neither of the two failed adds used up a number.
  QCOMPARE(splitter.AddPaneView(1, 0, Label("b")), 2);
  QCOMPARE(splitter.FindPaneView(2)->objectName(), QStringLiteral("b"));
}

void SplitterTest::secondViewOfAPaneHidesTheFirst() {
  CViewSwitchSplitter splitter(2, 1);
  const int nFirst = splitter.AddPaneView(0, 0, Label("results"));
  const int nSecond = splitter.AddPaneView(0, 0, Label("objects"));
  splitter.show();
  QWidget* pFirst = splitter.FindPaneView(nFirst);
  QWidget* pSecond = splitter.FindPaneView(nSecond);
  QCOMPARE(splitter.GetPane(0, 0), pSecond);
  // isHidden tells that the stack itself hid the view; isVisible alone would also be false if some
  // parent were hidden.
  QVERIFY(pFirst->isHidden());
  QVERIFY(pSecond->isVisible());

  QVERIFY(splitter.ShowPaneView(nFirst));
  QCOMPARE(splitter.GetPane(0, 0), pFirst);
  QVERIFY(pSecond->isHidden());
  QVERIFY(pFirst->isVisible());
}

void SplitterTest::unknownIdsAreIgnored() {
  CGrid grid(2, 1);
  const std::vector<QRect> before = grid.Rects();
  QVERIFY(!grid.splitter.ShowPaneView(99));
  QVERIFY(!grid.splitter.ShowPaneView(-1));
  QCOMPARE(grid.splitter.FindPaneView(99), nullptr);
  grid.splitter.HideRowColumn(99, true);
  QCOMPARE(grid.splitter.GetHiddenIndex(), -1);
  // The hide with an unknown id must return before it touches the layout, so each rectangle has to
  // be the same as before.
  QCOMPARE(grid.Rects(), before);
}

void SplitterTest::hideAndShow_data() {
  QTest::addColumn<int>("rows");
  QTest::addColumn<int>("columns");
  QTest::addColumn<bool>("row");    // hide a row (else a column)
  QTest::addColumn<int>("pane");    // index into the grid's views, row-major
  QTest::addColumn<int>("hidden");  // the row or column hidden
  QTest::addColumn<int>("ideal");   // ideal size of the first row or column, pixels
  QTest::newRow("2x1, lower row") << 2 << 1 << true << 1 << 1 << 60;
  QTest::newRow("2x1, upper row") << 2 << 1 << true << 0 << 0 << 60;
  QTest::newRow("3x1, middle row") << 3 << 1 << true << 1 << 1 << 50;
  QTest::newRow("1x2, left column") << 1 << 2 << false << 0 << 0 << 90;
  // Pane 3 is (1, 1), so hiding its row must hide row 1. In the next case pane 2 is (1, 0), so its
  // column is 0: the index must come from the view's home pane and the direction asked for.
  QTest::newRow("2x2, lower row") << 2 << 2 << true << 3 << 1 << 70;
  QTest::newRow("2x2, left column") << 2 << 2 << false << 2 << 0 << 110;
}

void SplitterTest::hideAndShow() {
  QFETCH(int, rows);
  QFETCH(int, columns);
  QFETCH(bool, row);
  QFETCH(int, pane);
  QFETCH(int, hidden);
  QFETCH(int, ideal);
  CGrid grid(rows, columns);
  CViewSwitchSplitter& splitter = grid.splitter;
  if (row) {
    splitter.SetRowInfo(0, ideal, 0);
    // Three rows need two ideals, since only the last takes the rest. Hiding the middle one must
    // then leave the first at 50 and give the last all that is left below one divider.
    if (rows > 2) splitter.SetRowInfo(1, ideal, 0);
  } else {
    splitter.SetColumnInfo(0, ideal, 0);
  }
  splitter.RecalcLayout();
  QCoreApplication::processEvents();
  const std::vector<QRect> before = grid.Rects();

  splitter.HideRowColumn(grid.ids[size_t(pane)], row);
  QCoreApplication::processEvents();
  QCOMPARE(splitter.GetHiddenIndex(), hidden);
  QCOMPARE(splitter.IsHiddenColumn(), !row);
  QCOMPARE(splitter.GetVisibleRowCount(), rows - (row ? 1 : 0));
  QCOMPARE(splitter.GetVisibleColumnCount(), columns - (row ? 0 : 1));
  // The remaining rows (columns) fill the splitter one after the other,
  // with a divider between them, and the hidden one shows nothing.
  const std::vector<QRect> during = grid.Rects();
  // Panes side by side in a visible row have the same span and merge into one entry, so the count
  // below also proves that nested rows line up. The set sorts by start, which lets the walk go
  // from edge to edge.
  std::set<std::pair<int, int>> spans;  // [start, end) along the hidden dimension
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < columns; ++c) {
      const QRect rect = during[size_t(r * columns + c)];
      if ((row ? r : c) == hidden) {
        QVERIFY(rect.isNull());
        QVERIFY(!splitter.GetPane(r, c)->isVisible());
        continue;
      }
      // QRect's bottom and right are the last pixel inside, hence the + 1 for an end that is not
      // included.
      spans.insert(row ? std::pair(rect.top(), rect.bottom() + 1)
                       : std::pair(rect.left(), rect.right() + 1));
    }
  QCOMPARE(int(spans.size()), (row ? rows : columns) - 1);
  // Starts one divider before the edge, so the first span is expected at 0 by the same formula as
  // the later ones.
  int nEdge = -splitter.handleWidth();
  for (const auto& [nStart, nEnd] : spans) {
    QCOMPARE(nStart, nEdge + splitter.handleWidth());
    nEdge = nEnd;
  }
  // No gap may remain at the end: with the lower of two rows hidden, the upper one, whose ideal is
  // 60, has to fill the full 200.
  QCOMPARE(nEdge, row ? splitter.height() : splitter.width());

  // The upper row then goes back to its ideal of 60 and the lower one takes the rest. If the upper
  // row was the hidden one, its 60 comes from the size saved on hiding.
  splitter.ShowHiddenRowColumn();
  QCoreApplication::processEvents();
  QCOMPARE(splitter.GetHiddenIndex(), -1);
  QCOMPARE(grid.Rects(), before);  // every pane back where it was, at its size
}

void SplitterTest::hiddenPaneComesBackWithItsLatestView() {
  CViewSwitchSplitter splitter(2, 1);
  splitter.AddPaneView(0, 0, Label("objects"));
  const int nAdvanced = splitter.AddPaneView(1, 0, Label("advanced"));
  const int nSimple = splitter.AddPaneView(1, 0, Label("simple"));
  splitter.resize(300, 200);
  splitter.show();
  splitter.HideRowColumn(nSimple, true);
  // The view is still the current one of its stack; it is invisible only because the stack around
  // it is hidden.
  QVERIFY(!splitter.FindPaneView(nSimple)->isVisible());

  // Back as it went.
  splitter.ShowHiddenRowColumn();
  QCOMPARE(splitter.GetPane(1, 0), splitter.FindPaneView(nSimple));
  QVERIFY(splitter.FindPaneView(nSimple)->isVisible());

  // Switched while hidden: back with the view switched to.
  splitter.HideRowColumn(nSimple, true);
  // Switching succeeds in a hidden row, but must not bring the row back, as the next check shows.
  QVERIFY(splitter.ShowPaneView(nAdvanced));
  QVERIFY(!splitter.FindPaneView(nAdvanced)->isVisible());
  splitter.ShowHiddenRowColumn();
  QCOMPARE(splitter.GetPane(1, 0), splitter.FindPaneView(nAdvanced));
  QVERIFY(splitter.FindPaneView(nAdvanced)->isVisible());
  // The simple view must be hidden by the stack itself now, as its row is visible again.
  QVERIFY(splitter.FindPaneView(nSimple)->isHidden());
}

void SplitterTest::showWithNothingHiddenChangesNothing() {
  CGrid grid(2, 2);
  const std::vector<QRect> before = grid.Rects();
  // The call has to return at once: going on with index -1 would reach outside the size tables.
  grid.splitter.ShowHiddenRowColumn();
  QCoreApplication::processEvents();
  QCOMPARE(grid.splitter.GetHiddenIndex(), -1);
  QCOMPARE(grid.splitter.GetVisibleRowCount(), 2);
  QCOMPARE(grid.splitter.GetVisibleColumnCount(), 2);
  QCOMPARE(grid.Rects(), before);
}

void SplitterTest::aSecondHideIsRefused() {
  CGrid grid(2, 2);
  // The view at (1, 1) is used to hide row 1; the next call names a column, and is refused all the
  // same, because only one line of either direction can be hidden.
  grid.splitter.HideRowColumn(grid.ids[3], true);   // row 1
  grid.splitter.HideRowColumn(grid.ids[0], false);  // column 0: refused
  QCOMPARE(grid.splitter.GetHiddenIndex(), 1);
  QVERIFY(!grid.splitter.IsHiddenColumn());
  grid.splitter.ShowHiddenRowColumn();
  // One show brings back all four panes, so the refused hide left nothing hidden behind it.
  for (const QRect& rect : grid.Rects()) QVERIFY(!rect.isNull());

  // The only row of a grid cannot go.
  CGrid single(1, 2);
  // A grid with one row has no row line to hide a child of, so the size check must stop this call
  // first.
  single.splitter.HideRowColumn(single.ids[0], true);
  QCOMPARE(single.splitter.GetHiddenIndex(), -1);
}

void SplitterTest::lastVisibleRowTakesTheRest() {
  CGrid grid(2, 1);
  grid.splitter.SetRowInfo(0, 80, 0);
  grid.splitter.RecalcLayout();
  QCoreApplication::processEvents();
  QCOMPARE(PaneRect(grid.splitter, 0, 0).height(), 80);
  // The 120 added pixels all go to the lower row; the upper one stays at its ideal of 80.
  grid.splitter.resize(300, 320);
  QCoreApplication::processEvents();
  QCOMPARE(PaneRect(grid.splitter, 0, 0).height(), 80);
  QCOMPARE(PaneRect(grid.splitter, 1, 0).bottom() + 1, 320);
}

// Makes the application object, which widgets need before they can be created, and then runs the
// slots.
QTEST_MAIN(SplitterTest)
#include "splitter_test.moc"
