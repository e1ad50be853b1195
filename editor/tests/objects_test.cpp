// The objects list: a table load, sorting by each column with the shared
// sort state, the changed mark and the save question asked before the list
// is emptied.
#include <QAbstractItemModelTester>
#include <QHeaderView>
#include <QRegularExpression>
#include <QSignalSpy>

#include "queries/CObjectsListWithQueryView.h"
#include "resources/ResourceIds.h"
#include "session/CFwClientConnection.h"
#include "tests/EditorFixture.h"

using namespace editor_test;

// Each test builds its own Editor and drives it as a user would, by selecting tables and objects,
// clicking headers and running commands, then compares the model, the view and the server's copy.
// Questions are answered by a CMessageScript, which has to exist before the action that asks;
// error reports are collected and fetched with TakeReports.
class ObjectsTest : public QObject {
  Q_OBJECT

 private slots:
  void loadsTheTableIntoTheModel();
  void rowsHoldHeadersUntilShownAndThenTheNewestWrite();
  void headerClicksSort_data();
  void headerClicksSort();
  void sortStateIsSharedWithTheResultsList();
  void changedRowsAreMarkedUntilSaved();
  void clearingAsksToSave_data();
  void clearingAsksToSave();
  void refusedWriteIsReported();
};

// Sends a real click, so the header's own handling is tested too. The point is in viewport
// coordinates and ten pixels inside the section, clear of the left border where a press would
// start a resize. The event goes to the viewport because that is the widget that receives mouse
// input in a scroll area.
static void ClickHeader(CObjectsListView* pList, int column) {
  QHeaderView* pHeader = pList->horizontalHeader();
  const QPoint at(pHeader->sectionViewportPosition(column) + 10, pHeader->height() / 2);
  QTest::mouseClick(pHeader->viewport(), Qt::LeftButton, {}, at);
}

void ObjectsTest::loadsTheTableIntoTheModel() {
  Editor editor;
  QVERIFY(editor.Started());
  CObjectsListModel* pModel = editor.Objects()->Model();
  // Attached before the load, so that the row insertions themselves are checked for consistent
  // model signals and not just the final state.
  QAbstractItemModelTester tester(pModel, QAbstractItemModelTester::FailureReportingMode::QtTest);
  editor.SelectTable(QStringLiteral("hosts"));

  QCOMPARE(pModel->columnCount(), 3);
  QCOMPARE(pModel->headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(),
           QStringLiteral("Object Name"));
  QCOMPARE(pModel->headerData(2, Qt::Horizontal, Qt::DisplayRole).toString(),
           QStringLiteral("Last Modify Time"));
  // Rows are found by name, since their numbers depend on the current sort order.
  const int beta = editor.ObjectRow(QStringLiteral("Beta"));
  QCOMPARE(pModel->index(beta, 1).data().toString(), QStringLiteral("host_extra"));
  QCOMPARE(pModel->index(0, 1).data().toString(), QStringLiteral("host"));
  // e.g. "Tue Oct 15 09:41:07 2002"
  const QRegularExpression classic(
      QStringLiteral("^(Sun|Mon|Tue|Wed|Thu|Fri|Sat) [A-Z][a-z]{2} [ 123]\\d \\d\\d:\\d\\d:\\d\\d "
                     "\\d{4}$"));
  for (int row = 0; row < pModel->rowCount(); ++row) {
    // A time of zero would still format as a valid date in 1970, so the pattern below could not
    // detect a time that was never filled in.
    QVERIFY(pModel->Record(row)->m_tModified > 0);
    // A day below ten is padded with a blank, not a zero: the pattern takes " 5" and "15" but
    // refuses "05".
    QVERIFY2(classic.match(pModel->index(row, 2).data().toString()).hasMatch(),
             qPrintable(pModel->index(row, 2).data().toString()));
  }
  // Loading a table selects nothing; m_nCurrent stays at -1 until an object is chosen.
  QCOMPARE(editor.Objects()->m_nCurrent, -1);
  editor.SelectObject(QStringLiteral("example"));
  QCOMPARE(editor.Objects()->m_nCurrent, editor.ObjectRow(QStringLiteral("example")));
  QCOMPARE(editor.Objects()->m_nRemembered, editor.Objects()->m_nCurrent);
  QVERIFY(editor.Details()->Model()->rowCount() > 0);
}

// A listing brings names, classes, times and versions but no fields; the body is read when a row
// is first shown. The test follows one row through a write made after the listing, a save, and
// then a different row whose object has vanished.
void ObjectsTest::rowsHoldHeadersUntilShownAndThenTheNewestWrite() {
  Editor editor;
  QVERIFY(editor.Started());
  CObjectsListView* pList = editor.Objects();
  CObjectsListModel* pModel = pList->Model();
  editor.SelectTable(QStringLiteral("hosts"));
  QVERIFY(pModel->rowCount() > 2);
  // No row may have a body yet, or the later check that showing a reads one would prove nothing.
  for (int row = 0; row < pModel->rowCount(); ++row) QVERIFY(!pModel->Record(row)->HasBody());
  const int row = editor.ObjectRow(QStringLiteral("a"));
  const uint64_t listedVersion = pModel->Record(row)->Version();
  QVERIFY(listedVersion > 0);

  // Written elsewhere after the listing: shown, the row has that write.
  QVERIFY(ChangeOnServer(QStringLiteral("hosts"), QStringLiteral("a"), QStringLiteral("comments"),
                         QStringLiteral("theirs")));
  // Created after the outside write and just before the selection, so it counts only the signals
  // that showing the row sends.
  QSignalSpy redrawn(pModel, &QAbstractItemModel::dataChanged);
  editor.SelectObject(QStringLiteral("a"));
  const ObjectRowData* pRecord = pModel->Record(row);
  QVERIFY(pRecord->HasBody());
  QCOMPARE(redrawn.count(), 1);  // its time cell among them
  QCOMPARE(redrawn[0][0].toModelIndex().row(), row);
  // The second argument is the bottom right corner, so the redrawn range reaches the time column,
  // whose value may have changed with the newer version.
  QCOMPARE(redrawn[0][1].toModelIndex().column(), CObjectsListModel::kColTime);
  QVERIFY(pRecord->Version() > listedVersion);
  QCOMPARE(ObjectString(pRecord->m_hObject, "comments"), QStringLiteral("theirs"));
  QVERIFY(editor.Details()->Model()->rowCount() > 0);
  // Showing one row reads that row alone; its neighbours keep just their headers.
  QVERIFY(!pModel->Record(editor.ObjectRow(QStringLiteral("b")))->HasBody());

  // The save tests against the version read with the body: it writes.
  CMessageScript script;
  editor.ChangeSelectedComment(QStringLiteral("mine"));
  QVERIFY(editor.App().Router().Execute(ID_OBJECT_SAVE, pList));
  // No question and no report means that the save found no conflict with the outside write,
  // although that write is newer than the listing.
  QVERIFY(script.Shown().empty());
  QVERIFY(TakeReports().empty());
  QCOMPARE(ServerString(QStringLiteral("hosts"), QStringLiteral("a"), QStringLiteral("comments")),
           QStringLiteral("mine"));

  // Deleted since the listing: reported, and no fields are shown.
  HVORNTBL table = nullptr;
  HVORNOBJ gone = nullptr;
  // The object is deleted through the client interface directly, past the list, so the row for b
  // stays behind without an object on the server.
  HVORNDB db = CFwClientConnection::GetFwClientConnection()->GetVORNDatabase();
  QCOMPARE(VORNDbGetTable(db, "hosts", &table), VORN_S_OK);
  QCOMPARE(VORNTblSyncGetObj(table, "b", &gone), VORN_S_OK);
  QCOMPARE(VORNObjSyncDelete(gone), VORN_S_OK);
  // Both handles were obtained here and are released here; the list's own record of b is not
  // touched.
  VORNHandleRelease(gone);
  VORNHandleRelease(table);
  editor.SelectObject(QStringLiteral("b"));
  const std::vector<QString> reports = TakeReports();
  QCOMPARE(reports.size(), size_t(1));
  QVERIFY2(reports[0].startsWith(QStringLiteral("Cannot get object.")), qPrintable(reports[0]));
  // The details must be emptied, not left showing the fields of a, which was selected before.
  QCOMPARE(editor.Details()->Model()->rowCount(), 0);
}

// Rows made by hand, so that names, classes and times tie as the case needs.
static void FillSortRows(CObjectsListView* pList) {
  struct Row {
    const char* name;
    const char* cls;
    int64_t time;
  };
  // Built for ties: echo and Echo differ only in case and share time 300, their class too differs
  // only in case, and Alpha and bravo tie on class in the same way. A comparison that respected
  // case would separate them and fail.
  const Row rows[] = {{"echo", "host", 300},
                      {"Alpha", "router", 100},
                      {"Echo", "Host", 300},
                      {"bravo", "Router", 200},
                      {"charlie", "host", 50}};
  // Rows are appended, so they start in the order of the array. That starting order decides how
  // ties come out.
  int position = 0;
  for (const Row& row : rows) {
    auto record = std::make_unique<ObjectRowData>();
    record->m_strObjName = QLatin1String(row.name);
    record->m_strObjClass = QLatin1String(row.cls);
    record->m_tModified = row.time;
    // The model takes ownership of the record. Only name, class and time are filled in, which is
    // all that sorting needs.
    pList->Model()->InsertObjectRow(position++, std::move(record));
  }
}

// Each case lists the columns clicked in turn and the order expected after the last click. A first
// click on a column sorts ascending and a further click on the same column reverses it.
void ObjectsTest::headerClicksSort_data() {
  QTest::addColumn<QList<int>>("clicks");
  QTest::addColumn<QStringList>("names");
  QTest::addColumn<int>("ascending");
  // Ties keep their present order, in either direction.
  QTest::newRow("name") << QList<int>{0} << QStringList{"Alpha", "bravo", "charlie", "echo", "Echo"}
                        << 1;
  // The second click turns the keys round but not the ties: Alpha comes last, yet echo is still
  // ahead of Echo. Reversing the sorted list would put Echo first.
  QTest::newRow("name twice") << QList<int>{0, 0}
                              << QStringList{"echo", "Echo", "charlie", "bravo", "Alpha"} << 0;
  QTest::newRow("name three times")
      << QList<int>{0, 0, 0} << QStringList{"Alpha", "bravo", "charlie", "echo", "Echo"} << 1;
  // host sorts before router, and inside each group the starting order stays: echo, Echo, charlie,
  // then Alpha, bravo.
  QTest::newRow("class") << QList<int>{1}
                         << QStringList{"echo", "Echo", "charlie", "Alpha", "bravo"} << 1;
  QTest::newRow("class twice") << QList<int>{1, 1}
                               << QStringList{"Alpha", "bravo", "echo", "Echo", "charlie"} << 0;
  QTest::newRow("time") << QList<int>{2} << QStringList{"charlie", "Alpha", "bravo", "echo", "Echo"}
                        << 1;
  QTest::newRow("time twice") << QList<int>{2, 2}
                              << QStringList{"echo", "Echo", "bravo", "Alpha", "charlie"} << 0;
  // Moving to another column starts ascending again, even though the name column was left
  // descending. By time this gives 50, 100, 200, then the two rows at 300.
  QTest::newRow("name down, then time")
      << QList<int>{0, 0, 2} << QStringList{"charlie", "Alpha", "bravo", "echo", "Echo"} << 1;
}

void ObjectsTest::headerClicksSort() {
  QFETCH(QList<int>, clicks);
  QFETCH(QStringList, names);
  QFETCH(int, ascending);
  // Every case needs a fresh sort state. If "class" left column 1 ascending behind, the two clicks
  // of "class twice" would end ascending and its check would fail.
  Editor editor;
  QVERIFY(editor.Started());
  CObjectsListView* pList = editor.Objects();
  QAbstractItemModelTester tester(pList->Model(),
                                  QAbstractItemModelTester::FailureReportingMode::QtTest);
  FillSortRows(pList);
  // Selected before the clicks, so that the sort has a selection to carry along.
  editor.SelectObject(QStringLiteral("bravo"));

  for (int column : clicks) ClickHeader(pList, column);
  QCOMPARE(editor.ObjectNames(), names);
  QCOMPARE(g_nSortColumn, clicks.last());
  QCOMPARE(g_bSortAscending, ascending);
  // The selection follows its row, and the current row is taken from it.
  QCOMPARE(pList->SelectedRow(), names.indexOf(QStringLiteral("bravo")));
  QCOMPARE(pList->m_nCurrent, pList->SelectedRow());
  // An arrow is the header's decoration, and only the column clicked last may have one.
  for (int column = 0; column < 3; ++column)
    QCOMPARE(pList->Model()->headerData(column, Qt::Horizontal, Qt::DecorationRole).isNull(),
             column != clicks.last());
}

// The column and direction live outside the lists in g_nSortColumn and g_bSortAscending, so they
// outlast a table change and apply to whatever is loaded next.
void ObjectsTest::sortStateIsSharedWithTheResultsList() {
  Editor editor;
  QVERIFY(editor.Started());
  // The list is still empty here: the two clicks set only the sort state, class descending, for
  // the load below to pick up.
  ClickHeader(editor.Objects(), 1);
  ClickHeader(editor.Objects(), 1);
  QCOMPARE(g_nSortColumn, 1);
  QCOMPARE(g_bSortAscending, 0);
  // The next load sorts by that column; the other list shows no arrow.
  editor.SelectTable(QStringLiteral("hosts"));
  QCOMPARE(editor.ObjectNames(), QStringList({"Beta", "zulu", "example", "b", "a"}));
  // Beta has class host_extra, which sorts after host, so it was first when descending and goes
  // last now. The other four tie on class and keep the order zulu, example, b, a both times.
  ClickHeader(editor.Objects(), 1);
  QCOMPARE(g_bSortAscending, 1);
  QCOMPARE(editor.ObjectNames(), QStringList({"zulu", "example", "b", "a", "Beta"}));
  CObjectsListModel* pResults = editor.Doc()->m_pResultsView->Model();
  for (int column = 0; column < pResults->columnCount(); ++column)
    QVERIFY(pResults->headerData(column, Qt::Horizontal, Qt::DecorationRole).isNull());
}

void ObjectsTest::changedRowsAreMarkedUntilSaved() {
  Editor editor;
  QVERIFY(editor.Started());
  CObjectsListView* pList = editor.Objects();
  editor.SelectTable(QStringLiteral("hosts"));
  editor.SelectObject(QStringLiteral("a"));
  // Time and version are taken before the edit as the baseline for the checks after the save.
  const int64_t readTime = pList->Model()->Record(pList->SelectedRow())->m_tModified;
  uint64_t readVersion = 0, savedVersion = 0;
  QCOMPARE(VORNObjGetVersion(pList->Model()->Record(pList->SelectedRow())->m_hObject, &readVersion),
           VORN_S_OK);
  // With no changed row there is nothing to save; the command must be off here for its later
  // enabling to mean anything.
  QVERIFY(!editor.IsEnabled(ID_FILE_SAVE_ALL));

  CMessageScript script;
  editor.ChangeSelectedComment(QStringLiteral("saved by Save All"));
  const int row = editor.ObjectRow(QStringLiteral("a"));
  QVERIFY(ShowsChangedImage(pList, row));
  QCOMPARE(pList->GetChangedCount(), 1);
  QVERIFY(editor.IsEnabled(ID_FILE_SAVE_ALL));
  // Moving on asks nothing and keeps the mark.
  editor.SelectObject(QStringLiteral("b"));
  QVERIFY(ShowsChangedImage(pList, row));
  // The mark belongs to the edited row, not to whichever row is selected.
  QVERIFY(!ShowsChangedImage(pList, editor.ObjectRow(QStringLiteral("b"))));

  // The command runs while b is selected, so Save All must find a by its changed state and not by
  // the selection.
  QVERIFY(editor.App().Router().Execute(ID_FILE_SAVE_ALL));
  QVERIFY(script.Shown().empty());
  QVERIFY(TakeReports().empty());
  QCOMPARE(pList->GetChangedCount(), 0);
  QVERIFY(!ShowsChangedImage(pList, row));
  // An unchanged time is accepted, since a save can fall within the same unit of time as the last
  // write. The version has to grow and is what proves the write.
  QVERIFY(pList->Model()->Record(row)->m_tModified >= readTime);
  QCOMPARE(VORNObjGetVersion(pList->Model()->Record(row)->m_hObject, &savedVersion), VORN_S_OK);
  QVERIFY(savedVersion > readVersion);
  // The cell must show the time the save brought back, not the text from the first listing.
  QCOMPARE(pList->Model()->index(row, 2).data().toString(),
           ModificationTimeText(pList->Model()->Record(row)->m_tModified));
  QCOMPARE(ServerString(QStringLiteral("hosts"), QStringLiteral("a"), QStringLiteral("comments")),
           QStringLiteral("saved by Save All"));
  QVERIFY(!editor.IsEnabled(ID_FILE_SAVE_ALL));
}

// Covers both answers and a save that goes through only in part. In the last case a was written
// elsewhere and cannot be saved, while b still is, so the server ends with "elsewhere" for a and
// "edited b" for b.
void ObjectsTest::clearingAsksToSave_data() {
  QTest::addColumn<int>("answer");
  QTest::addColumn<bool>("changedElsewhere");  // a's server copy moved on meanwhile
  QTest::addColumn<bool>("emptied");
  QTest::addColumn<QString>("aOnServer");
  QTest::addColumn<QString>("bOnServer");
  QTest::newRow("No drops the changes")
      << int(eAnswerNo) << false << true << QStringLiteral("first") << QStringLiteral("second");
  QTest::newRow("Yes saves both") << int(eAnswerYes) << false << true << QStringLiteral("edited a")
                                  << QStringLiteral("edited b");
  QTest::newRow("Yes with a failing save keeps everything")
      << int(eAnswerYes) << true << false << QStringLiteral("elsewhere")
      << QStringLiteral("edited b");
}

void ObjectsTest::clearingAsksToSave() {
  QFETCH(int, answer);
  QFETCH(bool, changedElsewhere);
  QFETCH(bool, emptied);
  QFETCH(QString, aOnServer);
  QFETCH(QString, bOnServer);
  Editor editor;
  QVERIFY(editor.Started());
  editor.SelectTable(QStringLiteral("hosts"));
  // Two rows are edited so that the count in the question is tested and so that a partial save is
  // possible.
  for (const char* name : {"a", "b"}) {
    editor.SelectObject(QLatin1String(name));
    editor.ChangeSelectedComment(QStringLiteral("edited ") + QLatin1String(name));
  }
  // Written after the local edit, so the copy of a in the list is behind the server when the save
  // is tried.
  if (changedElsewhere)
    QVERIFY(ChangeOnServer(QStringLiteral("hosts"), QStringLiteral("a"), QStringLiteral("comments"),
                           QStringLiteral("elsewhere")));

  CMessageScript script{EMsgAnswer(answer)};
  editor.SelectTable(QStringLiteral("routers"));  // the tree asks the list to empty itself
  // Checked first, because the lines below index the first message.
  QVERIFY(!script.Shown().empty());
  QCOMPARE(script.Shown()[0].strText,
           QStringLiteral("2 objects in this table has changed. Do you want to save?"));
  QCOMPARE(script.Shown()[0].eButtons, eMsgYesNo);
  QCOMPARE(script.Shown()[0].pOwner, editor.Frame());
  // The save of a that cannot go through brings a message of its own after the question.
  QCOMPARE(script.Shown().size(), size_t(changedElsewhere ? 2 : 1));
  if (emptied) {
    QCOMPARE(editor.Tree()->currentItem()->text(0), QStringLiteral("routers"));
    QCOMPARE(editor.ObjectNames(), QStringList({"r1"}));
    QCOMPARE(editor.Objects()->GetChangedCount(), 0);
  } else {
    // A refused emptying must leave tree and list in agreement: both stay on hosts with all five
    // rows, so that the unsaved edit can still be reached.
    QCOMPARE(editor.Tree()->currentItem()->text(0), QStringLiteral("hosts"));
    QCOMPARE(editor.Objects()->m_strListTable, QStringLiteral("hosts"));
    QCOMPARE(editor.Objects()->Model()->rowCount(), 5);
    QCOMPARE(editor.Objects()->GetChangedCount(), 1);  // b was saved, a was not
    QVERIFY(ShowsChangedImage(editor.Objects(), editor.ObjectRow(QStringLiteral("a"))));
  }
  QCOMPARE(ServerString(QStringLiteral("hosts"), QStringLiteral("a"), QStringLiteral("comments")),
           aOnServer);
  QCOMPARE(ServerString(QStringLiteral("hosts"), QStringLiteral("b"), QStringLiteral("comments")),
           bOnServer);
}

// A write the server refuses (here: a reference into a table that does not
// exist) is reported when the list's save question is answered Yes, and the
// list keeps its rows.
void ObjectsTest::refusedWriteIsReported() {
  Editor editor;
  QVERIFY(editor.Started());
  editor.SelectTable(QStringLiteral("hosts"));
  editor.SelectObject(QStringLiteral("a"));
  // Selecting a has read its body, which the field access below needs.
  ObjectRowData* pRecord = editor.Objects()->Model()->Record(editor.Objects()->SelectedRow());
  QVERIFY(pRecord);
  HVORNCLASS cls = nullptr;
  HVORNFLD field = nullptr;
  QVERIFY(VORNObjGetClass(pRecord->m_hObject, &cls) >= 0);
  QVERIFY(VORNClassGetField(cls, "members", &field) >= 0);
  CVORNFieldValue members;
  QVERIFY(VORNObjGetFieldValue(pRecord->m_hObject, field, &members) >= 0);
  // Must outlive the Add call, because the element carries only its handle.
  VORNRef nowhere("no_such_table", "x");
  tagVORN_FIELD_VALUE element{};
  element.type = VORN_VT_REFERENCE;
  element.u.ref = nowhere.Handle();
  QVERIFY(VORNCntr(members).Add(element) >= 0);
  // The field and class handles were fetched here and are released once the value is in the
  // container.
  VORNHandleRelease(field);
  VORNHandleRelease(cls);
  // The container was changed behind the editor's back, so the document has to be told; without
  // this there would be no changed row and no question.
  editor.Doc()->SetObjectChanged();
  // Drops whatever has been reported so far, so that the count below covers the save alone.
  TakeReports();

  CMessageScript script{eAnswerYes};
  editor.SelectTable(QStringLiteral("routers"));
  const std::vector<QString> reports = TakeReports();
  QCOMPARE(reports.size(), size_t(1));
  QVERIFY2(reports[0].startsWith(QStringLiteral("Failure in updating object a.")),
           qPrintable(reports[0]));
  // The failed save cancels the move to routers, and a remains changed so that its edit is not
  // lost.
  QCOMPARE(editor.Tree()->currentItem()->text(0), QStringLiteral("hosts"));
  QCOMPARE(editor.Objects()->GetChangedCount(), 1);
}

EDITOR_TEST_MAIN(ObjectsTest)
#include "objects_test.moc"
