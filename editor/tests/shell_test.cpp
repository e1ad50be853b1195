// Start-up and the main window's layouts: the login paths, the title and
// status panes, and the tab view switching the right-hand panes.
#include <QTabBar>

#include "queries/CObjectsListWithQueryView.h"
#include "queries/CQueryView.h"
#include "resources/ResourceIds.h"
#include "session/CFwClientConnection.h"
#include "session/CWndTabCtrl.h"
#include "shell/CMainTabView.h"
#include "shell/CViewSwitchSplitter.h"
#include "tests/EditorFixture.h"
#include "ui/CStatusBarPanes.h"

using namespace editor_test;

// The first two tests cover the login, with and without a main window at the end; the others start
// from a finished login and move between the tabs. Each has its own application object, so layouts
// and query forms start anew.
class ShellTest : public QObject {
  Q_OBJECT

 private slots:
  void givingUpAtTheLoginEndsWithoutAWindow();
  void localModeIsRefusedUntilAServerIsGiven();
  void startsInTheTablesLayout();
  void tabsSwitchTheLayoutAndKeepTheQueryForm();
  void aFailedSaveKeepsTheTablesTab();
};

// Looks the form up by its pane id on every call, so the tests ask about the view the splitter
// holds at that moment.
static QWidget* SimpleForm(Editor& editor) {
  return editor.Frame()->InnerSplitter()->FindPaneView(editor.Frame()->m_nSimpleFormId);
}

static QWidget* AdvancedForm(Editor& editor) {
  return editor.Frame()->InnerSplitter()->FindPaneView(editor.Frame()->m_nAdvancedFormId);
}

// Qt signals a tab change only when the index differs, so choosing the current tab does nothing.
static void ChooseTab(Editor& editor, int index) {
  editor.Frame()->TabView()->TabCtrl()->tabBar()->setCurrentIndex(index);  // as a click does
}

void ShellTest::givingUpAtTheLoginEndsWithoutAWindow() {
  CMessageScript script;
  LoginDriver driver({});  // nothing to say: Cancel
  CGuiVarnikApp app;
  QVERIFY(!app.InitInstance());
  // One dialog only: Cancel ends the start-up and the login is not offered again.
  QCOMPARE(driver.DialogsShown(), 1);
  QCOMPARE(app.MainFrame(), nullptr);
  QCOMPARE(app.Document(), nullptr);
  QCOMPARE(app.m_pNotificationHandler, nullptr);
  // Hidden top-level widgets may still exist; what counts is that none can be seen.
  for (QWidget* pWindow : QApplication::topLevelWidgets()) QVERIFY(!pWindow->isVisible());
  QVERIFY(!CFwClientConnection::GetFwClientConnection()->IsConnected());
  QVERIFY(script.Shown().empty());
}

void ShellTest::localModeIsRefusedUntilAServerIsGiven() {
  // In place before the editor is built, because the refusals are shown during its start-up.
  CMessageScript script;
  Editor editor(
      {{QStringLiteral("*local")}, {QStringLiteral("*local")}, {QStringLiteral("*localdb")}});
  QVERIFY(editor.Started());
  // Three answers, three dialogs: each "*local" is refused with a message and brings the login
  // back, and "*localdb" is let in. That makes two messages.
  QCOMPARE(editor.LoginDialogsShown(), 3);
  QCOMPARE(script.Shown().size(), size_t{2});
  for (const CMessageRecord& message : script.Shown()) {
    QCOMPARE(message.strText, QStringLiteral("Local mode is not supported"));
    QCOMPARE(message.eIcon, eMsgStop);
    QCOMPARE(message.eButtons, eMsgOk);
    QCOMPARE(message.pOwner, nullptr);  // no main window yet
  }
  QVERIFY(editor.App().m_strLoginText3.isEmpty());
  QVERIFY(editor.Frame()->isVisible());
  QCOMPARE(editor.Frame()->windowTitle(), QStringLiteral("*localdb - Tessaly Varnik"));
  CStatusBarPanes* pPanes = editor.Frame()->StatusPanes();
  QCOMPARE(pPanes->PaneText(ID_INDICATOR_CONNECTION), QStringLiteral("Local Mode"));
  QCOMPARE(pPanes->PaneText(ID_INDICATOR_ACCESS), QStringLiteral("Read/Write"));
  QCOMPARE(editor.App().m_bReadOnly, 0);
}

void ShellTest::startsInTheTablesLayout() {
  Editor editor;
  QVERIFY(editor.Started());
  CMainFrame* pFrame = editor.Frame();
  QCOMPARE(pFrame->GetBrowseMode(), 0);
  // The cast gives QCOMPARE the same type on both sides; it does not compare an enum with an int.
  QCOMPARE(pFrame->TabView()->TabCtrl()->GetCurSel(), int(CMainTabView::kTabTables));
  QVERIFY(editor.Objects()->isVisible());
  QVERIFY(!editor.Doc()->m_pResultsView->isVisible());
  QVERIFY(editor.Details()->isVisible());
  QVERIFY(editor.Tree()->isVisible());
  QCOMPARE(pFrame->InnerSplitter()->GetHiddenIndex(), 1);  // the query-form row
  QVERIFY(!SimpleForm(editor)->isVisible());
  QVERIFY(!editor.IsEnabled(ID_QUERY_SIMPLE));
  QVERIFY(!editor.IsEnabled(ID_QUERY_ADVANCED));
  // Nothing has been changed yet, so there is nothing to save.
  QVERIFY(!editor.IsEnabled(ID_FILE_SAVE_ALL));
  QVERIFY(editor.IsEnabled(ID_FILE_REFRESH_ALL));
}

void ShellTest::tabsSwitchTheLayoutAndKeepTheQueryForm() {
  Editor editor;
  QVERIFY(editor.Started());
  CMainFrame* pFrame = editor.Frame();
  ChooseTab(editor, CMainTabView::kTabQueries);
  // The first start's "New Query", selected.
  QTreeWidget* pQueries = editor.Doc()->m_pQueryView;
  // The query item may arrive only after the event loop has run, so the test waits for it before
  // selecting it.
  QTRY_COMPARE(pQueries->topLevelItem(0)->childCount(), 1);
  pQueries->setCurrentItem(pQueries->topLevelItem(0)->child(0));
  QCOMPARE(pFrame->GetBrowseMode(), 1);
  QVERIFY(editor.Doc()->m_pResultsView->isVisible());
  QVERIFY(!editor.Objects()->isVisible());
  // -1 means that no row is hidden: the query form's row, index 1 in the Tables layout, is back.
  QCOMPARE(pFrame->InnerSplitter()->GetHiddenIndex(), -1);
  QVERIFY(SimpleForm(editor)->isVisible());
  QVERIFY(editor.IsEnabled(ID_QUERY_ADVANCED));

  QVERIFY(editor.App().Router().Execute(ID_QUERY_ADVANCED));
  QCOMPARE(pFrame->GetQueryForm(), CMainFrame::kFormAdvanced);
  QVERIFY(AdvancedForm(editor)->isVisible());
  QVERIFY(!SimpleForm(editor)->isVisible());

  ChooseTab(editor, CMainTabView::kTabTables);
  QCOMPARE(pFrame->GetBrowseMode(), 0);
  QCOMPARE(pFrame->InnerSplitter()->GetHiddenIndex(), 1);
  // The whole row is hidden, so the advanced form goes with it although it stays the chosen form.
  QVERIFY(!AdvancedForm(editor)->isVisible());
  QVERIFY(editor.Objects()->isVisible());
  QVERIFY(!editor.IsEnabled(ID_QUERY_SIMPLE));  // only in the Queries layout

  ChooseTab(editor, CMainTabView::kTabQueries);
  QVERIFY(AdvancedForm(editor)->isVisible());  // the form last shown comes back
  QCOMPARE(pFrame->GetQueryForm(), CMainFrame::kFormAdvanced);
}

void ShellTest::aFailedSaveKeepsTheTablesTab() {
  Editor editor;
  QVERIFY(editor.Started());
  editor.SelectTable(QStringLiteral("hosts"));
  editor.SelectObject(QStringLiteral("a"));
  editor.ChangeSelectedComment(QStringLiteral("edited here"));
  // Changed on the server after the local edit, so the editor's copy is out of date and its save
  // must be refused.
  QVERIFY(ChangeOnServer(QStringLiteral("hosts"), QStringLiteral("a"), QStringLiteral("comments"),
                         QStringLiteral("edited elsewhere")));
  // Kept to show later that the list was not emptied or refilled by the refused tab change.
  const int rows = editor.Objects()->Model()->rowCount();

  // Yes answers the question about saving, which leads to the save that fails.
  CMessageScript script{eAnswerYes};
  ChooseTab(editor, CMainTabView::kTabQueries);
  QCOMPARE(script.Shown().size(), size_t{2});
  QCOMPARE(script.Shown()[0].strText,
           QStringLiteral("1 objects in this table has changed. Do you want to save?"));
  QCOMPARE(script.Shown()[1].strText,
           QStringLiteral("The object has been changed since you last read it. You would not be "
                          "able to save your changes."));
  QCOMPARE(editor.Frame()->TabView()->TabCtrl()->GetCurSel(), int(CMainTabView::kTabTables));
  // The bar itself was told to move, so its index is checked too: it has to be back in step with
  // the control's selection.
  QCOMPARE(editor.Frame()->TabView()->TabCtrl()->tabBar()->currentIndex(),
           int(CMainTabView::kTabTables));
  QCOMPARE(editor.Frame()->GetBrowseMode(), 0);
  QCOMPARE(editor.Objects()->Model()->rowCount(), rows);
  // The local edit is still there and still marked as unsaved, so the user loses nothing.
  QCOMPARE(editor.Objects()->GetChangedCount(), 1);
  // The other client's value stands: the failed save wrote nothing over it.
  QCOMPARE(ServerString(QStringLiteral("hosts"), QStringLiteral("a"), QStringLiteral("comments")),
           QStringLiteral("edited elsewhere"));
}

EDITOR_TEST_MAIN(ShellTest)
#include "shell_test.moc"
