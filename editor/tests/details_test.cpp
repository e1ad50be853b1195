// The field details list: the rows of an object (containers, ordered
// containers, owned objects, indentation, parents) and which field
// commands each kind of row offers.
#include <QAbstractItemModelTester>
#include <QContextMenuEvent>

#include "resources/ResourceIds.h"
#include "tests/EditorFixture.h"

using namespace editor_test;

// Checks the flat list that an object's fields are turned into, and the commands that each kind of
// row offers. Every test starts its own Editor, picks a table and an object through ShowObject,
// then compares what the details list and its model report with literal values. Two tests take
// their cases from _data functions. The row numbers in the command cases are positions in the
// lists written out for the row test, so a change to the fixture objects has to be followed in
// both. The last test moves the current row and watches the menu commands follow it.
class DetailsTest : public QObject {
  Q_OBJECT

 private slots:
  void rowsOfTheObject_data();
  void rowsOfTheObject();
  void commandRulesByRowKind_data();
  void commandRulesByRowKind();
  void menuEnablingFollowsTheCurrentRow();
};

// One row as the list shows it: column 0 (with its indentation), the type
// and value columns, and the row it hangs under.
using RowText = std::tuple<QString, QString, QString, int>;
// QFETCH and addColumn keep the value in a QVariant, which needs this registration. The RowText
// alias also keeps the commas of the tuple out of the macro's arguments.
Q_DECLARE_METATYPE(QList<RowText>)

static const QString kLevel(7, QLatin1Char(' '));

// The texts come from the model's display data, so they include the indentation. The parent is
// taken from the record, as the model itself is flat: it is a row number in this same list, or -1
// for a top row.
static QList<RowText> ShownRows(const CFieldDetailsModel* pModel) {
  QList<RowText> rows;
  for (int row = 0; row < pModel->rowCount(); ++row)
    rows << RowText{pModel->index(row, 0).data().toString(),
                    pModel->index(row, 1).data().toString(),
                    pModel->index(row, 2).data().toString(), pModel->Record(row)->m_nParent};
  return rows;
}

// The table comes first because SelectObject is given only the object's name.
static void ShowObject(Editor& editor, const QString& table, const QString& object) {
  editor.SelectTable(table);
  editor.SelectObject(object);
}

// The last number of each row is the position, counted from 0 within its own list, of the row it
// hangs under. Adding a row in the middle therefore shifts the parents of the rows below it.
void DetailsTest::rowsOfTheObject_data() {
  QTest::addColumn<QString>("table");
  QTest::addColumn<QString>("object");
  QTest::addColumn<QList<RowText>>("rows");
  const QString d1 = kLevel, d2 = kLevel + kLevel;
  // An ordered element takes two rows, a heading and its value. "Element Index 1" is row 7 under
  // "order" in row 4, and its value in row 8 has parent 7. Both have one level of indentation, so
  // the indentation does not count the parents.
  QTest::newRow("containers and ordered containers")
      << QStringLiteral("hosts") << QStringLiteral("example")
      << QList<RowText>{{"comments", "string", "hello", -1},
                        {"members", "container", "", -1},
                        {d1, "reference", "a ('hosts' table)", 1},
                        {d1, "reference", "b ('hosts' table)", 1},
                        {"order", "ordered container", "", -1},
                        {d1 + "Element Index 0", "", "", 4},
                        {d1, "number", "5", 5},
                        {d1 + "Element Index 1", "", "", 4},
                        {d1, "number", "7", 7}};
  QTest::newRow("empty containers give their own row only")
      << QStringLiteral("hosts") << QStringLiteral("a")
      << QList<RowText>{{"comments", "string", "first", -1},
                        {"members", "container", "", -1},
                        {"order", "ordered container", "", -1}};
  // Row 10 is a heading under "rules" in row 9, the owned object in row 11 hangs under the
  // heading, and "action" in row 12 under the object. The heading adds a parent but no
  // indentation, so "action" has two levels and three ancestors.
  QTest::newRow("owned objects, nested and in containers")
      << QStringLiteral("routers") << QStringLiteral("r1")
      << QList<RowText>{
             {"nat", "owned object", "", -1},        {d1 + "method", "string", "static", 0},
             {d1 + "track", "owned object", "", 0},  {d2 + "level", "number", "3", 2},
             {"interfaces", "container", "", -1},    {d1 + "eth0", "owned object", "", 4},
             {d2 + "ip", "string", "10.0.0.1", 5},   {d1 + "eth1", "owned object", "", 4},
             {d2 + "ip", "string", "10.0.0.2", 7},   {"rules", "ordered container", "", -1},
             {d1 + "Element Index 0", "", "", 9},    {d1, "owned object", "", 10},
             {d2 + "action", "string", "accept", 11}};
}

void DetailsTest::rowsOfTheObject() {
  QFETCH(QString, table);
  QFETCH(QString, object);
  QFETCH(QList<RowText>, rows);
  Editor editor;
  QVERIFY(editor.Started());
  CFieldDetailsModel* pModel = editor.Details()->Model();
  // Attached before the object is shown, so that it also watches the model while its rows are
  // replaced, and reports a broken model rule as a test failure.
  QAbstractItemModelTester tester(pModel, QAbstractItemModelTester::FailureReportingMode::QtTest);
  ShowObject(editor, table, object);
  QCOMPARE(ShownRows(pModel), rows);
  QCOMPARE(editor.Details()->m_nSelItem, -1);  // nothing current after a new object
  // The name alone is kept in the record; the indentation is only shown.
  QVERIFY(!pModel->Record(pModel->rowCount() - 1)->m_strName.startsWith(QLatin1Char(' ')));
}

// The command lists are compared in order, so they must be written in the order in which
// ApplicableCommands gives them. A container of -1 means that no container lies above the row.
void DetailsTest::commandRulesByRowKind_data() {
  QTest::addColumn<QString>("table");
  QTest::addColumn<QString>("object");
  QTest::addColumn<int>("row");
  QTest::addColumn<QList<int>>("commands");
  QTest::addColumn<int>("container");  // FindContainerRow
  const int e = ID_FIELD_EDIT, a = ID_FIELD_ADD, d = ID_FIELD_DELETE, r = ID_FIELD_RESET;
  const QString hosts = QStringLiteral("hosts"), example = QStringLiteral("example");
  const QString routers = QStringLiteral("routers"), r1 = QStringLiteral("r1");
  QTest::newRow("string field") << hosts << example << 0 << QList<int>{e, r} << -1;
  QTest::newRow("container field") << hosts << example << 1 << QList<int>{a, r} << -1;
  QTest::newRow("container element") << hosts << example << 2 << QList<int>{e, d} << 1;
  // Unlike the plain container in row 1, an ordered one can also be edited.
  QTest::newRow("ordered container field") << hosts << example << 4 << QList<int>{e, a, r} << -1;
  QTest::newRow("heading row") << hosts << example << 5 << QList<int>{} << 4;
  // The parent of row 6 is the heading in row 5, but the expected container is row 4: the search
  // goes past the heading.
  QTest::newRow("ordered element value") << hosts << example << 6 << QList<int>{e, d} << 4;
  QTest::newRow("owned object field") << routers << r1 << 0 << QList<int>{e, r} << -1;
  QTest::newRow("field of an owned object") << routers << r1 << 1 << QList<int>{e, r} << -1;
  QTest::newRow("owned element") << routers << r1 << 5 << QList<int>{e, d} << 4;
  // Row 6 lies under the element in row 5, so its container is row 4, yet it offers Reset and not
  // Delete. Delete goes with the element's own row, not with the fields inside it.
  QTest::newRow("field of an owned element") << routers << r1 << 6 << QList<int>{e, r} << 4;
}

void DetailsTest::commandRulesByRowKind() {
  QFETCH(QString, table);
  QFETCH(QString, object);
  QFETCH(int, row);
  QFETCH(QList<int>, commands);
  QFETCH(int, container);
  Editor editor;
  QVERIFY(editor.Started());
  ShowObject(editor, table, object);
  CObjDetailsListView* pDetails = editor.Details();
  const CFieldData* pRecord = pDetails->Model()->Record(row);
  QVERIFY(pRecord);
  const std::vector<int> applicable = pDetails->ApplicableCommands(*pRecord);
  // Copied into a QList so that both sides of the comparison have the same type.
  QCOMPARE(QList<int>(applicable.begin(), applicable.end()), commands);
  QCOMPARE(pDetails->FindContainerRow(row), container);
}

void DetailsTest::menuEnablingFollowsTheCurrentRow() {
  Editor editor;
  QVERIFY(editor.Started());
  ShowObject(editor, QStringLiteral("hosts"), QStringLiteral("example"));
  CObjDetailsListView* pDetails = editor.Details();
  const int kFieldCommands[] = {ID_FIELD_EDIT, ID_FIELD_ADD, ID_FIELD_DELETE, ID_FIELD_RESET};
  // Before any row is current, none of the four commands is enabled in the menu.
  for (int nID : kFieldCommands) QVERIFY(!editor.IsEnabled(nID, pDetails, eCmdSourceMenu));

  pDetails->selectRow(5);  // a heading row: nothing suits it in a menu
  QCOMPARE(pDetails->m_nSelItem, 5);
  for (int nID : kFieldCommands) {
    QVERIFY(!editor.IsEnabled(nID, pDetails, eCmdSourceMenu));
    // The same row gives another answer for the toolbar, so the enabling depends on where the
    // command comes from and not only on the row.
    QVERIFY(editor.IsEnabled(nID, pDetails, eCmdSourceToolbar));
  }
  pDetails->selectRow(0);  // comments
  QVERIFY(editor.IsEnabled(ID_FIELD_EDIT, pDetails, eCmdSourceMenu));
  QVERIFY(!editor.IsEnabled(ID_FIELD_DELETE, pDetails, eCmdSourceMenu));

  // A right-click below the last row: no current row, no menu.
  const QPoint below(10, pDetails->viewport()->height() - 2);
  // The test needs free space below the last row. If the fixture object grew to fill the view, the
  // click would land on a row.
  QVERIFY(pDetails->indexAt(below).row() < 0);
  QContextMenuEvent click(QContextMenuEvent::Mouse, below,
                          pDetails->viewport()->mapToGlobal(below));
  // Sent to the viewport, whose coordinates indexAt uses, and handled before sendEvent returns, so
  // the checks below see its effect.
  QApplication::sendEvent(pDetails->viewport(), &click);
  QCOMPARE(pDetails->m_nSelItem, -1);
  for (int nID : kFieldCommands) QVERIFY(!editor.IsEnabled(nID, pDetails, eCmdSourceMenu));
  QVERIFY(QApplication::activePopupWidget() == nullptr);
}

EDITOR_TEST_MAIN(DetailsTest)
#include "details_test.moc"
