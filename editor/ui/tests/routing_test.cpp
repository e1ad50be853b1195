// Routing (view, document, frame, application), the update record and its
// application to menus, toolbar and context menus, the status prompt and the
// wait cursor.
#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QtTest>

#include "resources/ResourceIds.h"
#include "ui/CCommandActions.h"
#include "ui/CCommandMap.h"
#include "ui/CCommandRouter.h"
#include "ui/CCommandUpdater.h"
#include "ui/CStatusBarPanes.h"
#include "ui/CWaitCursor.h"
#include "ui/ContextMenu.h"
#include "ui/MenuLayout.h"

namespace {

// A target that handles the commands it is given, through a CCommandMap,
// and records what reached it.
class CFakeTarget : public CCommandTarget {
 public:
  explicit CFakeTarget(QString name) : m_strName(std::move(name)) {}

  // Claims nID: the command handler logs the run, the update handler logs the source of the
  // request and then calls onUpdate if there is one. Without onUpdate the record is left
  // untouched, and the command counts as enabled. The handlers capture this, so a target must stay
  // where it was built.
  void Handle(int nID, std::function<void(CCmdUI&)> onUpdate = {}) {
    m_commands.Add(
        nID, [this, nID] { m_ran.push_back(nID); },
        [this, onUpdate](CCmdUI& ui) {
          m_sources.push_back(ui.m_eSource);
          if (onUpdate) onUpdate(ui);
        });
  }
  bool OnCommand(int nID) override { return m_commands.Dispatch(nID); }
  bool OnUpdateCommand(int nID, CCmdUI& ui) override { return m_commands.DispatchUpdate(nID, ui); }

  QString m_strName;
  std::vector<int> m_ran;
  std::vector<ECmdSource> m_sources;

 private:
  CCommandMap m_commands;
};

// The router gets pointers to the sibling members, so a CChain must not be copied or moved. A test
// claims commands by calling Handle on the targets afterwards.
struct CChain {
  CFakeTarget view{"view"}, doc{"doc"}, frame{"frame"}, app{"app"};
  CCommandRouter router;
  CChain() {
    router.SetActiveView(&view);
    router.SetDocument(&doc);
    router.SetFrame(&frame);
    router.SetApplication(&app);
  }
  // Names each target that ran nID, in routing order: "view,doc" if two did. Comparing with one
  // name therefore also proves that no other target ran it.
  QString WhoRan(int nID) const {
    QStringList who;
    for (const CFakeTarget* p : {&view, &doc, &frame, &app})
      if (std::count(p->m_ran.begin(), p->m_ran.end(), nID)) who << p->m_strName;
    return who.join(QLatin1Char(','));
  }
};

}  // namespace

class RoutingTest : public QObject {
  Q_OBJECT
 private slots:
  void firstClaimingTargetRuns_data();
  void firstClaimingTargetRuns();
  void disabledOrUnclaimedCommandsDoNotRun();
  void updateRecordReachesMenusAndToolbar();
  void triggeredActionRunsThroughTheRouter();
  void contextMenuAsksItsOwnerFirst();
  void statusPaneShowsPromptThenReady();
  void waitCursorNests();
};

void RoutingTest::firstClaimingTargetRuns_data() {
  QTest::addColumn<QStringList>("claimants");
  QTest::addColumn<bool>("withView");
  QTest::addColumn<QString>("ran");
  QTest::newRow("all claim: view") << QStringList{"view", "doc", "frame", "app"} << true << "view";
  QTest::newRow("doc before frame") << QStringList{"doc", "frame", "app"} << true << "doc";
  QTest::newRow("frame before app") << QStringList{"frame", "app"} << true << "frame";
  QTest::newRow("app last") << QStringList{"app"} << true << "app";
  // The view claims the command here but is taken out of the chain, so the document is next in
  // line.
  QTest::newRow("no active view") << QStringList{"view", "doc"} << false << "doc";
  QTest::newRow("nobody") << QStringList{} << true << "";
}

void RoutingTest::firstClaimingTargetRuns() {
  QFETCH(QStringList, claimants);
  QFETCH(bool, withView);
  QFETCH(QString, ran);
  CChain chain;
  for (CFakeTarget* p : {&chain.view, &chain.doc, &chain.frame, &chain.app})
    if (claimants.contains(p->m_strName)) p->Handle(ID_FILE_REFRESH_ALL);
  if (!withView) chain.router.SetActiveView(nullptr);
  QCOMPARE(chain.router.Execute(ID_FILE_REFRESH_ALL), !ran.isEmpty());
  QCOMPARE(chain.WhoRan(ID_FILE_REFRESH_ALL), ran);
}

void RoutingTest::disabledOrUnclaimedCommandsDoNotRun() {
  CChain chain;
  bool bEnabled = false;
  // Captured by reference, so changing bEnabled alters the next update without registering again.
  chain.doc.Handle(ID_FILE_SAVE_ALL, [&](CCmdUI& ui) { ui.Enable(bEnabled); });
  QVERIFY(!chain.router.Execute(ID_FILE_SAVE_ALL));
  QCOMPARE(chain.WhoRan(ID_FILE_SAVE_ALL), QString());
  // Execute asks for an update of its own before running anything, which is how it learned that
  // the command was disabled.
  QCOMPARE(chain.doc.m_sources.back(), eCmdSourceExecute);
  bEnabled = true;
  QVERIFY(chain.router.Execute(ID_FILE_SAVE_ALL));
  QCOMPARE(chain.WhoRan(ID_FILE_SAVE_ALL), QStringLiteral("doc"));

  // No target claims this id, so Update returns false and the record ends up disabled.
  CCmdUI unclaimed(ID_FIELD_EDIT, eCmdSourceMenu);
  QVERIFY(!chain.router.Update(unclaimed));
  QVERIFY(!unclaimed.m_bEnabled);
}

// Drives the update record through its three triggers: a menu about to show, the idle pass and the
// timer. Menus and watched list share one QAction per id, so a state set by one pass is seen
// through the other.
void RoutingTest::updateRecordReachesMenusAndToolbar() {
  CChain chain;
  bool bAdvanced = false;
  bool bCanSave = false;
  chain.frame.Handle(ID_QUERY_SIMPLE, [&](CCmdUI& ui) { ui.SetRadio(!bAdvanced); });
  chain.frame.Handle(ID_QUERY_ADVANCED, [&](CCmdUI& ui) { ui.SetRadio(bAdvanced); });
  chain.frame.Handle(ID_VIEW_TOOLBAR, [&](CCmdUI& ui) { ui.SetCheck(true); });
  chain.doc.Handle(ID_FILE_SAVE_ALL, [&](CCmdUI& ui) { ui.Enable(bCanSave); });
  chain.doc.Handle(ID_FILE_REFRESH_ALL);

  CCommandActions actions(chain.router);
  QMenuBar bar;
  const std::vector<QMenu*> menus = actions.BuildMenuBar(&bar);
  CCommandUpdater updater(chain.router);
  // Submenus come as entries of their own in this list and are watched one by one.
  for (QMenu* pMenu : menus) updater.WatchMenu(pMenu);
  // The list leaves out ID_VIEW_TOOLBAR, which the idle pass therefore does not reach.
  updater.WatchActions({actions.Action(ID_FILE_SAVE_ALL), actions.Action(ID_QUERY_SIMPLE),
                        actions.Action(ID_QUERY_ADVANCED)});
  int nIdle = 0;
  connect(&updater, &CCommandUpdater::Idle, this, [&] { ++nIdle; });

  // The File menu about to show: Save All follows the document, Refresh All
  // is claimed and enabled, Exit is claimed by nobody and greyed.
  emit menus[0]->aboutToShow();
  QVERIFY(!actions.Action(ID_FILE_SAVE_ALL)->isEnabled());
  QVERIFY(actions.Action(ID_FILE_REFRESH_ALL)->isEnabled());
  QVERIFY(!actions.Action(ID_FILE_EXIT)->isEnabled());
  QCOMPARE(chain.doc.m_sources.back(), eCmdSourceMenu);

  // The idle pass updates the watched buttons only.
  bCanSave = true;
  bAdvanced = true;
  // Changing the flags alone does not touch the actions; this pass asks the handlers again, so
  // Save All becomes enabled and the radio mark moves to Advanced.
  updater.UpdateIdle();
  QCOMPARE(nIdle, 1);
  QVERIFY(actions.Action(ID_FILE_SAVE_ALL)->isEnabled());
  QVERIFY(actions.Action(ID_QUERY_ADVANCED)->isChecked());
  QVERIFY(!actions.Action(ID_QUERY_SIMPLE)->isChecked());
  QCOMPARE(chain.doc.m_sources.back(), eCmdSourceToolbar);
  QVERIFY(!actions.Action(ID_VIEW_TOOLBAR)->isChecked());  // not watched, not shown yet

  bAdvanced = false;
  emit menus[5]->aboutToShow();  // "&Queries": its "Type" submenu has its own pass
  // Still the mark of the idle pass: bAdvanced is already false, but showing the parent menu does
  // not refresh the submenu's items.
  QVERIFY(actions.Action(ID_QUERY_ADVANCED)->isChecked());
  emit menus[6]->aboutToShow();  // "Type"
  QVERIFY(actions.Action(ID_QUERY_SIMPLE)->isChecked());
  QVERIFY(!actions.Action(ID_QUERY_ADVANCED)->isChecked());
  emit menus[1]->aboutToShow();  // "&View"
  QVERIFY(actions.Action(ID_VIEW_TOOLBAR)->isChecked());

  // The timer runs the same pass.
  updater.Start(1);
  // nIdle is 1 from the direct call, so only the timer can raise it. QTRY_VERIFY runs the event
  // loop while it waits.
  QTRY_VERIFY(nIdle > 1);
}

void RoutingTest::triggeredActionRunsThroughTheRouter() {
  CChain chain;
  chain.app.Handle(ID_HELP_ABOUT);
  CCommandActions actions(chain.router);
  actions.Action(ID_HELP_ABOUT)->trigger();
  QCOMPARE(chain.WhoRan(ID_HELP_ABOUT), QStringLiteral("app"));
}

void RoutingTest::contextMenuAsksItsOwnerFirst() {
  CChain chain;
  CFakeTarget owner("owner");
  bool bHasRow = false;
  for (int nID : {ID_OBJECT_DELETE, ID_OBJECT_SAVE, ID_OBJECT_REFRESH, ID_OBJECT_PROPERTIES})
    owner.Handle(nID, [&](CCmdUI& ui) { ui.Enable(bHasRow); });
  owner.Handle(ID_OBJECT_NEW);
  chain.view.Handle(ID_OBJECT_REFRESH);  // the active view would take it from the menu bar
  chain.frame.Handle(ID_FILE_EXIT);

  // The menu is updated while it is built, with no aboutToShow, so a later change of bHasRow needs
  // a new menu.
  std::unique_ptr<QMenu> pMenu =
      BuildContextMenu(PopupLayout(IDR_LIST_POPUP), chain.router, &owner, nullptr);
  QStringList texts;
  for (const QAction* pAction : pMenu->actions())
    texts << (pAction->isSeparator() ? QStringLiteral("-")
                                     : pAction->text() + (pAction->isEnabled() ? "" : " (grey)"));
  // Export and Import: no handler in this chain, so greyed.
  QCOMPARE(texts, QStringList({"&New...", "&Delete (grey)", "&Save (grey)", "&Refresh (grey)", "-",
                               "E&xport Selected Objects... (grey)", "&Import Objects... (grey)",
                               "-", "&Properties (grey)"}));
  QCOMPARE(owner.m_sources.back(), eCmdSourceContextMenu);

  bHasRow = true;
  // Assigning destroys the first menu and its actions, so the action to trigger is fetched
  // afterwards.
  pMenu = BuildContextMenu(PopupLayout(IDR_LIST_POPUP), chain.router, &owner, nullptr);
  // Counted from 0 with separators included: New, Delete, Save, Refresh.
  QAction* pRefresh = pMenu->actions().at(3);
  QVERIFY(pRefresh->isEnabled());
  pRefresh->trigger();
  QCOMPARE(owner.m_ran, std::vector<int>{ID_OBJECT_REFRESH});
  // The view handles this id as well; its empty list shows that the owner took the command and it
  // went no further.
  QVERIFY(chain.view.m_ran.empty());

  // Ids outside the table are left out; the rest of the chain still answers.
  pMenu = BuildContextMenu({12345, ID_FILE_EXIT}, chain.router, &owner, nullptr);
  // Only Exit is left. The owner does not claim it, so it is enabled through the frame.
  QCOMPARE(pMenu->actions().size(), 1);
  QVERIFY(pMenu->actions().at(0)->isEnabled());
}

void RoutingTest::statusPaneShowsPromptThenReady() {
  QMainWindow window;
  CStatusBarPanes panes(window.statusBar());
  QCOMPARE(panes.MessageText(), QStringLiteral("Ready"));
  QCOMPARE(panes.PaneText(ID_INDICATOR_CONNECTION), QStringLiteral("No Connection"));
  QCOMPARE(panes.PaneText(ID_INDICATOR_ACCESS), QStringLiteral("Read/Write"));
  panes.SetPaneText(ID_INDICATOR_CONNECTION, "Local Mode");
  QCOMPARE(panes.PaneText(ID_INDICATOR_CONNECTION), QStringLiteral("Local Mode"));

  // This router has no targets: the prompt is shown even though nothing handles the command.
  CCommandRouter router;
  CCommandActions actions(router);
  window.menuBar()->addAction(actions.Action(ID_OBJECT_PROPERTIES));
  // Sends a status tip event to the window, and QMainWindow shows its text in the status bar.
  actions.Action(ID_OBJECT_PROPERTIES)->showStatusText(&window);  // what a hover does
  QCOMPARE(panes.MessageText(), QStringLiteral("Dipslay properties of the selected object"));
  window.statusBar()->clearMessage();  // what leaving the item does
  QCOMPARE(panes.MessageText(), QStringLiteral("Ready"));
}

void RoutingTest::waitCursorNests() {
  // Override cursors form an application-wide stack, so the test needs it empty at the start.
  QVERIFY(!QApplication::overrideCursor());
  {
    CWaitCursor outer;
    {
      CWaitCursor inner;
      QCOMPARE(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    }
    // The inner cursor is gone but the outer one remains. The null test comes first because
    // overrideCursor() returns null once the stack is empty.
    QVERIFY(QApplication::overrideCursor());
    QCOMPARE(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
  }
  QVERIFY(!QApplication::overrideCursor());
}

QTEST_MAIN(RoutingTest)
#include "routing_test.moc"
