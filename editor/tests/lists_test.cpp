// How the lists present their cells: the whole text of a cut cell as its
// tooltip, the selection of the list without the focus in the inactive
// colour, and the Properties dialog's time shown whole.
#include <QHelpEvent>
#include <QLineEdit>
#include <QToolTip>

#include "browser/FieldDetailsModel.h"
#include "editing/CObjPropertiesDlg.h"
#include "resources/ResourceIds.h"
#include "tests/EditorFixture.h"

using namespace editor_test;

class ListsTest : public QObject {
  Q_OBJECT

 private slots:
  void cutCellsShowTheirWholeTextAsATooltip_data();
  void cutCellsShowTheirWholeTextAsATooltip();
  void theSelectionOfAListWithoutTheFocusLooksInactive();
  void propertiesShowTheWholeTime();
};

namespace {

// The tooltip the view shows when the mouse rests on the cell; empty: none.
QString TooltipAt(QAbstractItemView* pView, const QModelIndex& index) {
  QToolTip::hideText();
  const QPoint at = pView->visualRect(index).center();
  QHelpEvent event(QEvent::ToolTip, at, pView->viewport()->mapToGlobal(at));
  QApplication::sendEvent(pView->viewport(), &event);
  return QToolTip::isVisible() ? QToolTip::text() : QString();
}

int RowOfField(CObjDetailsListView* pDetails, const QString& name) {
  for (int row = 0; row < pDetails->Model()->rowCount(); ++row)
    if (pDetails->Model()->Record(row)->m_strName == name) return row;
  return -1;
}

}  // namespace

void ListsTest::cutCellsShowTheirWholeTextAsATooltip_data() {
  QTest::addColumn<bool>("details");  // else the objects list
  QTest::addColumn<QString>("name");  // of the field or object
  QTest::addColumn<int>("column");
  QTest::addColumn<int>("width");
  QTest::addColumn<bool>("shown");
  const QString comments = QStringLiteral("comments");
  const QString example = QStringLiteral("example");
  QTest::newRow("value, cut") << true << comments << int(CFieldDetailsModel::kColValue) << 12
                              << true;
  QTest::newRow("value, whole") << true << comments << int(CFieldDetailsModel::kColValue) << 300
                                << false;
  QTest::newRow("type, cut") << true << comments << int(CFieldDetailsModel::kColType) << 12 << true;
  QTest::newRow("valid values, cut") << true << QStringLiteral("members")
                                     << int(CFieldDetailsModel::kColValidValues) << 12 << true;
  QTest::newRow("object name, cut")
      << false << example << int(CObjectsListModel::kColName) << 30 << true;
  QTest::newRow("object name, whole")
      << false << example << int(CObjectsListModel::kColName) << 300 << false;
}

void ListsTest::cutCellsShowTheirWholeTextAsATooltip() {
  QFETCH(bool, details);
  QFETCH(QString, name);
  QFETCH(int, column);
  QFETCH(int, width);
  QFETCH(bool, shown);
  Editor editor;
  QVERIFY(editor.Started());
  editor.SelectTable(QStringLiteral("hosts"));
  editor.SelectObject(QStringLiteral("example"));
  QTableView* pView = details ? static_cast<QTableView*>(editor.Details()) : editor.Objects();
  const int row = details ? RowOfField(editor.Details(), name) : editor.ObjectRow(name);
  QVERIFY(row >= 0);
  const QModelIndex cell = pView->model()->index(row, column);
  const QString whole = cell.data(Qt::DisplayRole).toString();
  QVERIFY(!whole.isEmpty());
  QCOMPARE(cell.data(Qt::ToolTipRole).toString(), whole.trimmed());

  pView->setColumnWidth(column, width);
  QCOMPARE(TooltipAt(pView, cell), shown ? whole.trimmed() : QString());
  QToolTip::hideText();
}

void ListsTest::theSelectionOfAListWithoutTheFocusLooksInactive() {
  Editor editor;
  QVERIFY(editor.Started());
  editor.SelectTable(QStringLiteral("hosts"));
  editor.SelectObject(QStringLiteral("b"));
  CObjectsListView* pList = editor.Objects();
  QPalette palette = pList->palette();
  palette.setColor(QPalette::Active, QPalette::Highlight, QColor(200, 0, 0));
  palette.setColor(QPalette::Inactive, QPalette::Highlight, QColor(0, 200, 0));
  pList->setPalette(palette);
  QApplication::setActiveWindow(editor.Frame());

  const QRect cell =
      pList->visualRect(pList->Model()->index(pList->SelectedRow(), CObjectsListModel::kColTime));
  const QPoint spot(cell.right() - 2, cell.center().y());  // right of the text
  const auto selectionColour = [&] { return pList->viewport()->grab().toImage().pixelColor(spot); };

  pList->setFocus(Qt::TabFocusReason);
  QTRY_VERIFY(pList->hasFocus());
  QCOMPARE(selectionColour(), QColor(200, 0, 0));
  QVERIFY(editor.App().Router().Execute(ID_PANE_NEXT));  // F6: on to the details
  QTRY_VERIFY(editor.Details()->hasFocus());
  QCOMPARE(selectionColour(), QColor(0, 200, 0));
}

void ListsTest::propertiesShowTheWholeTime() {
  Editor editor;
  QVERIFY(editor.Started());
  editor.SelectTable(QStringLiteral("hosts"));
  const ObjectRowData* pRecord =
      editor.Objects()->Model()->Record(editor.ObjectRow(QStringLiteral("example")));
  QVERIFY(pRecord);
  CObjPropertiesDlg dialog(*pRecord, editor.Frame());
  dialog.show();
  auto* pTime = dialog.findChild<QLineEdit*>(QStringLiteral("time"));
  QVERIFY(pTime);
  QCOMPARE(pTime->text().size(), 24);
  // With the cursor at the end, a box too narrow scrolls the start away and
  // the cursor stands left of where the whole text ends (less the cursor's
  // own offset of a pixel or two).
  pTime->setCursorPosition(0);
  pTime->end(false);
  pTime->grab();  // the box scrolls its text when it paints
  const QRect cursor = pTime->inputMethodQuery(Qt::ImCursorRectangle).toRect();
  QVERIFY2(cursor.x() + 4 >= pTime->fontMetrics().horizontalAdvance(pTime->text()),
           qPrintable(QStringLiteral("cursor at %1 of %2, text %3")
                          .arg(cursor.x())
                          .arg(pTime->width())
                          .arg(pTime->fontMetrics().horizontalAdvance(pTime->text()))));
}

EDITOR_TEST_MAIN(ListsTest)
#include "lists_test.moc"
