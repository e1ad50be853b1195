// The category tree and the document's Refresh All: categories and
// "Other", what a selection loads, the keyboard delay, and a refresh that
// stops when the objects list keeps its rows.
#include <QTreeWidgetItem>

#include "resources/ResourceIds.h"
#include "tests/EditorFixture.h"

using namespace editor_test;

// Each slot starts its own Editor and checks Started() before it touches the tree, so none depends
// on a selection or an edit left in another slot's window.
class TreeTest : public QObject {
  Q_OBJECT

 private slots:
  void tablesStandUnderTheirCategories();
  void selectingATableLoadsItAndACategoryLoadsNothing();
  void keyboardSelectionLoadsOnlyWhereTheUserStops();
  void refreshAllReloadsTheSelectedTable();
  void refreshAllStopsWhenTheListKeepsItsRows();
};

// Lists the direct children only, in the order the tree shows them, so comparing the result with a
// list checks the order as well as the names.
static QStringList ChildLabels(const QTreeWidgetItem* pItem) {
  QStringList labels;
  for (int i = 0; i < pItem->childCount(); ++i) labels << pItem->child(i)->text(0);
  return labels;
}

void TreeTest::tablesStandUnderTheirCategories() {
  Editor editor;
  QVERIFY(editor.Started());
  CObjTreeView* pTree = editor.Tree();
  QCOMPARE(pTree->topLevelItemCount(), 1);
  QTreeWidgetItem* pRoot = pTree->topLevelItem(0);
  QCOMPARE(pRoot->text(0), QStringLiteral("Table"));
  QCOMPARE(CObjTreeView::ItemKindOf(pRoot), int(CObjTreeView::kItemRoot));
  QVERIFY(pRoot->isExpanded());
  QCOMPARE(pTree->currentItem(), pRoot);

  // The 18 named categories, empty or not, and "Other", sorted ignoring case.
  const QStringList categories = ChildLabels(pRoot);
  QCOMPARE(categories.size(), 19);
  QStringList sorted = categories;
  // The comparison has to ignore case as the tree does: the plain QString order puts every capital
  // ASCII letter before the small ones, and the sorted copy could then differ from a correct tree.
  std::sort(sorted.begin(), sorted.end(), [](const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) < 0;
  });
  QCOMPARE(categories, sorted);
  for (int i = 0; i < pRoot->childCount(); ++i) {
    QCOMPARE(CObjTreeView::ItemKindOf(pRoot->child(i)), int(CObjTreeView::kItemCategory));
    QVERIFY(!pRoot->child(i)->isExpanded());
  }

  struct Case {
    const char* category;
    QStringList tables;
  };
  // Each row gives a category and its exact tables in order. The empty list for "Network Objects"
  // checks that a category without tables is still shown.
  const Case cases[] = {
      {"Other", {"hosts", "routers"}},                  // listed by no row
      {"Services", {"Services"}},                       // listed in another case
      {"Users and Groups", {"userdefaults", "users"}},  // listed, so shown
      {"Network Objects", {}},
  };
  for (const Case& c : cases) {
    QTreeWidgetItem* pCategory = nullptr;
    // Only the children of the root are searched, so "Services" finds the category and not the
    // table of the same name beneath it.
    for (int i = 0; i < pRoot->childCount(); ++i)
      if (pRoot->child(i)->text(0) == QLatin1String(c.category)) pCategory = pRoot->child(i);
    // Stops the test with the category's name in the message; without it a missing category would
    // reach ChildLabels as a null pointer.
    QVERIFY2(pCategory, c.category);
    QCOMPARE(ChildLabels(pCategory), c.tables);
    for (int i = 0; i < pCategory->childCount(); ++i)
      QCOMPARE(CObjTreeView::ItemKindOf(pCategory->child(i)), int(CObjTreeView::kItemTable));
  }
  QCOMPARE(editor.Objects()->Model()->rowCount(), 0);  // nothing loaded before a selection
}

void TreeTest::selectingATableLoadsItAndACategoryLoadsNothing() {
  Editor editor;
  QVERIFY(editor.Started());
  editor.SelectTable(QStringLiteral("hosts"));
  // The server delivers in name order; the list shows the reverse.
  QCOMPARE(editor.ObjectNames(), QStringList({"zulu", "example", "b", "a", "Beta"}));
  QCOMPARE(editor.Objects()->m_strListTable, QStringLiteral("hosts"));

  // The category is chosen while hosts is still loaded, so the checks show that the five old rows
  // and the table's name are cleared, not merely that nothing new arrives.
  editor.SelectTable(QStringLiteral("Other"));
  QCOMPARE(editor.Objects()->Model()->rowCount(), 0);
  QVERIFY(editor.Objects()->m_strListTable.isEmpty());

  // This label belongs to both a category and a table. The row http shows that the table was
  // selected, since a category would leave the list empty.
  editor.SelectTable(QStringLiteral("Services"));
  QCOMPARE(editor.ObjectNames(), QStringList({"http"}));
  QVERIFY(TakeReports().empty());
}

void TreeTest::keyboardSelectionLoadsOnlyWhereTheUserStops() {
  Editor editor;
  QVERIFY(editor.Started());
  CObjTreeView* pTree = editor.Tree();
  QTreeWidgetItem* pCategory = editor.TreeItem(QStringLiteral("Users and Groups"));
  // Categories start collapsed, and the Down key moves over visible rows only. Without this the
  // first press would go to the next category instead of userdefaults.
  pCategory->setExpanded(true);
  pTree->setCurrentItem(pCategory);
  pTree->setFocus();

  // Both presses have to arrive before the refresh delay runs out; otherwise userdefaults would
  // load and the check for an empty table name would fail.
  QTest::keyClick(pTree, Qt::Key_Down);  // userdefaults
  QTest::keyClick(pTree, Qt::Key_Down);  // users
  QCOMPARE(pTree->currentItem()->text(0), QStringLiteral("users"));
  QVERIFY(pTree->IsRefreshPending());
  QVERIFY(editor.Objects()->m_strListTable.isEmpty());  // nothing loaded on the way

  // The wait runs the event loop, which lets the delayed load happen, and ends as soon as the name
  // matches; 5000 ms is only the limit. The rows are read right after it, so they must be in place
  // by the time the name is set.
  QTRY_COMPARE_WITH_TIMEOUT(editor.Objects()->m_strListTable, QStringLiteral("users"), 5000);
  QCOMPARE(editor.ObjectNames(), QStringList({"alice"}));
}

void TreeTest::refreshAllReloadsTheSelectedTable() {
  Editor editor;
  QVERIFY(editor.Started());
  editor.SelectTable(QStringLiteral("hosts"));
  editor.SelectObject(QStringLiteral("b"));
  // Leaves one unsaved change, which is what makes Refresh All ask and where the 1 in the expected
  // question comes from.
  editor.ChangeSelectedComment(QStringLiteral("dropped"));

  CMessageScript script{eAnswerNo};
  QVERIFY(editor.App().Router().Execute(ID_FILE_REFRESH_ALL));
  QCOMPARE(script.Shown().size(), size_t{1});
  QCOMPARE(script.Shown()[0].strText,
           QStringLiteral("1 objects in this table has changed. Do you want to save?"));
  QCOMPARE(script.Shown()[0].eIcon, eMsgQuestion);
  // Both counts are read before the event loop runs again: the panes are already empty while the
  // reload is still to come. The wait after them sees the five rows return.
  QCOMPARE(editor.Objects()->Model()->rowCount(), 0);
  QCOMPARE(editor.Details()->Model()->rowCount(), 0);
  QTRY_COMPARE_WITH_TIMEOUT(editor.Objects()->Model()->rowCount(), 5, 5000);
  // No changed object here and the old comment on the server together show that the answer No
  // dropped the edit instead of saving it.
  QCOMPARE(editor.Objects()->GetChangedCount(), 0);
  QCOMPARE(ServerString(QStringLiteral("hosts"), QStringLiteral("b"), QStringLiteral("comments")),
           QStringLiteral("second"));
}

void TreeTest::refreshAllStopsWhenTheListKeepsItsRows() {
  Editor editor;
  QVERIFY(editor.Started());
  editor.SelectTable(QStringLiteral("hosts"));
  editor.SelectObject(QStringLiteral("a"));
  editor.ChangeSelectedComment(QStringLiteral("mine"));
  // The server's copy changes after the editor has read and edited the same field, so the save
  // that follows the answer Yes fails.
  QVERIFY(ChangeOnServer(QStringLiteral("hosts"), QStringLiteral("a"), QStringLiteral("comments"),
                         QStringLiteral("theirs")));

  CMessageScript script{eAnswerYes};
  QVERIFY(editor.App().Router().Execute(ID_FILE_REFRESH_ALL));
  QCOMPARE(script.Shown().size(), size_t{2});  // the question, then the failed save
  QVERIFY(!editor.Tree()->IsRefreshPending());
  QTest::qWait(50);  // past the refresh delay: no second copy of the rows arrives
  QCOMPARE(editor.Objects()->Model()->rowCount(), 5);
  // The edit is still there and still counted as unsaved, so the user loses nothing when the
  // refresh stops.
  QCOMPARE(editor.Objects()->GetChangedCount(), 1);
}

// A Q_OBJECT class defined in a .cpp file needs its moc output included in that same file, hence
// the include that follows.
EDITOR_TEST_MAIN(TreeTest)
#include "tree_test.moc"
