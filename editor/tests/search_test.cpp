// Find and Find Next as a user reaches them (the Search menu's commands
// through the router, F3, the Find dialog's controls), in the real main
// window against the embedded fixture. Every case runs twice: with the
// server's candidate scan and with the client-side walk alone; both must
// select the same tree item, object and field row.
#include <QCheckBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QtTest>
#include <functional>

#include "resources/ResourceIds.h"
#include "search/CDocumentSearch.h"
#include "search/CFindDlg.h"
#include "search/CSearchProgressDlg.h"
#include "search/SearchText.h"
#include "session/CWndTabCtrl.h"
#include "shell/CMainTabView.h"
#include "tests/EditorFixture.h"
#include "ui/CCommandActions.h"
#include "ui/CCommandRouter.h"

using namespace editor_test;

namespace {

// The dialogs name each control "control" plus its resource id, so Control<QPushButton>(pDialog,
// 1) looks for the child "control1". findChild gives null when no child of type T has that name,
// and the callers use the result unchecked, so the id and the type must both fit the dialog.
template <typename T>
T* Control(QWidget* pDialog, int nId) {
  return pDialog->findChild<T*>(QStringLiteral("control%1").arg(nId));
}

// Fills the dialog as a user does and presses "Find Next".
void FillAndFind(CFindDlg* pDialog, const QString& text, int flags) {
  // Each box is paired with its flag, and every one of them is set, on or off, so the state the
  // dialog opened with has no effect on the search.
  const std::pair<int, int> boxes[] = {
      {IDC_FIND_TABLES, kSearchTables}, {IDC_FIND_OBJECTS, kSearchObjects},
      {IDC_FIND_FIELDS, kSearchFields}, {IDC_FIND_VALUES, kSearchValues},
      {IDC_FIND_WHOLE, kSearchWhole},   {IDC_FIND_CASE, kSearchCase}};
  // A nonzero flags & flag checks the box. For flags = kSearchTables | kSearchWhole two boxes end
  // up checked and the other four cleared.
  for (auto [nId, flag] : boxes) Control<QCheckBox>(pDialog, nId)->setChecked(flags & flag);
  // & binds tighter than ?:, so this tests the kSearchUp bit and then picks one of the two radio
  // buttons.
  Control<QRadioButton>(pDialog, flags & kSearchUp ? IDC_FIND_UP : IDC_FIND_DOWN)->setChecked(true);
  QLineEdit* pText = Control<QLineEdit>(pDialog, IDC_FIND_TEXT);
  // keyClicks adds to what the edit holds, so any text the dialog opened with has to go first.
  pText->clear();
  QTest::keyClicks(pText, text);
  // The click comes last because "Find Next" is enabled only while there is text; Qt ignores a
  // click on a disabled button and the dialog would stay open.
  QTest::mouseClick(Control<QPushButton>(pDialog, 1), Qt::LeftButton);
}

struct SearchEditor : Editor {
  explicit SearchEditor(bool bClientWalkOnly) {
    // Set before any command runs, so that the first search already takes the chosen path.
    Frame()->Search()->SetClientWalkOnly(bClientWalkOnly);
  }
  // Hands on the router's answer: false means that the command was not carried out, which the test
  // of commands during a search relies on.
  bool Run(int nID) { return App().Router().Execute(nID); }
  // Find through the dialog; false when the dialog did not open.
  bool Find(const QString& text, int flags) {
    // The first callable opens the dialog, the second one answers it. Callers read the selection
    // right after Find returns, so the search has to be over by then.
    return AnswerDialog<CFindDlg>([this] { Run(ID_SEARCH_FIND); },
                                  [&](CFindDlg* pDialog) { FillAndFind(pDialog, text, flags); });
  }
  void PressF3() {
    // Qt fires a window's shortcuts only while that window is active, so the frame is made active
    // before the key is sent.
    QApplication::setActiveWindow(Frame());
    QTest::keyClick(Tree(), Qt::Key_F3);
  }
  void SelectRoot() { Tree()->setCurrentItem(Tree()->topLevelItem(0)); }

  // What is selected now: the tree item's path, the object, the field row.
  QString Selection() const {
    // Climbs from the current item to the root and prepends each label, so the path reads from the
    // top down. Without a current item it stays empty.
    QStringList path;
    for (QTreeWidgetItem* pItem = Tree()->currentItem(); pItem; pItem = pItem->parent())
      path.prepend(pItem->text(0));
    // "Table", "Other", "hosts" becomes "Other/hosts", while the root alone stays "Table".
    // Expected strings thus tell "nothing was selected below the root" from a hit.
    if (path.size() > 1) path.removeFirst();  // the root's own label only when it is selected
    QString text = path.join(QLatin1Char('/'));
    // Browse mode 1 is the Queries layout, where the results list stands in for the table's object
    // list.
    CObjectsListView* pList = Doc()->GetBrowseMode() == 1 ? Doc()->m_pResultsView : Objects();
    if (const ObjectRowData* pRow = pList->Model()->Record(pList->SelectedRow())) {
      // The call's own result is not looked at, so name starts as null and a null is written as an
      // empty name.
      const char* name = nullptr;
      VORNObjGetName(pRow->m_hObject, &name);
      text += QStringLiteral(" | ") + QString::fromUtf8(name ? name : "");
    }
    // Only the first selected row is reported; with no row selected the field part is left out.
    const QModelIndexList rows = Details()->selectionModel()->selectedRows();
    if (!rows.isEmpty()) {
      const CFieldData* pField = Details()->Model()->Record(rows.first().row());
      // Trimming lets the expected strings ignore blanks around a field's name. An element whose
      // name is blank comes out as "=tls", as the "container element" case expects.
      text += QStringLiteral(" | ") + pField->m_strName.trimmed() + QLatin1Char('=') +
              pField->m_strValue;
    }
    return text;
  }
};

// Runs action once, from inside the next search, while its progress box
// shows; the returned timer must live until the search has run.
std::unique_ptr<QTimer> WhileSearching(SearchEditor& editor, std::function<void()> action) {
  auto pPoll = std::make_unique<QTimer>();
  QTimer* pTimer = pPoll.get();
  // A zero interval makes Qt fire the timer whenever the event loop has nothing else to do, so the
  // action also gets its turn while the search processes events.
  pTimer->setInterval(0);
  // The lambda keeps the raw pointer because ownership goes to the caller. It holds the editor by
  // reference, so the editor must outlive the timer.
  QObject::connect(pTimer, &QTimer::timeout, [&editor, pTimer, action] {
    // Ticks before the box appears do nothing and leave the timer running.
    if (!editor.Frame()->Search()->ProgressBox()) return;
    // Stopped before the action runs, since the action may process events itself and a further
    // tick would run it again. It also means that later searches are left alone.
    pTimer->stop();
    action();
  });
  pTimer->start();
  return pPoll;
}

// Each step's outcome: the selection, and " ! message" when one was shown.
QString Outcome(SearchEditor& editor, const CMessageScript& messages, size_t* pSeen) {
  QString text = editor.Selection();
  // *pSeen carries over from step to step, so a message is reported once, at the step that showed
  // it. With one message shown and *pSeen at 0 it is appended and *pSeen becomes 1; the next step
  // starts after it.
  for (; *pSeen < messages.Shown().size(); ++*pSeen)
    text += QStringLiteral(" ! ") + messages.Shown()[*pSeen].strText;
  return text;
}

}  // namespace

// Each test builds its own SearchEditor, so no selection, search text or flag is handed on through
// the editor object. Only findsWhatTheWalkFinds runs in both search modes, once for each row of
// its data function; the others leave the client walk off.
class SearchTest : public QObject {
  Q_OBJECT

 private slots:
  void findsWhatTheWalkFinds_data();
  void findsWhatTheWalkFinds();
  void queriesLayoutSearchesOnlyTheResults();
  void findDialogStartsAndEnablesAsTheUserTypes();
  void cancelledTextStaysForFindNext();
  void cancelStopsWithoutAFinishingMessage();
  void closeFindNextAndTabChangeWaitWhileASearchRuns();
};

void SearchTest::findsWhatTheWalkFinds_data() {
  // QFETCH finds these columns by name and type, so both must match the test below exactly.
  QTest::addColumn<bool>("clientWalkOnly");
  QTest::addColumn<QString>("startTable");   // empty: the tree's root
  QTest::addColumn<QString>("startObject");  // empty: none
  QTest::addColumn<QString>("text");
  QTest::addColumn<int>("flags");
  // What Find gives, then each Find Next (F3) after it.
  QTest::addColumn<QStringList>("outcomes");

  // Appended without a separator of its own: "Table" + end says that the selection stayed on the
  // root and the search ran out. A hit carries no suffix.
  const QString end = QStringLiteral(" ! Finished searching the Database");
  const int T = kSearchTables, O = kSearchObjects, F = kSearchFields, V = kSearchValues;
  struct Case {
    const char* name;
    QString table, object, text;
    int flags;
    // The length also sets the number of steps: three strings mean one Find and two presses of F3.
    QStringList outcomes;
  };
  // Some rows pin down the order of the walk. From "Services" upwards, "e" gives example before
  // Beta, because only the tables are taken backwards, not the rows in them. From "Other"
  // downwards, T | O gives the matching objects of hosts before the name of the next table,
  // routers. Starting on routers and looking for "routers" ends without a hit, so the search
  // neither compares its starting item nor wraps around to it.
  const Case cases[] = {
      {"table name", {}, {}, "rout", T, {"Other/routers"}},
      {"category label like a table name", {}, {}, "other", T, {"Other"}},
      {"whole text refuses a part", {}, {}, "host", T | kSearchWhole, {"Table" + end}},
      {"part of a table name", {}, {}, "host", T, {"Other/hosts"}},
      {"case counts", {}, {}, "services", T | kSearchCase, {"Table" + end}},
      {"case ignored", {}, {}, "services", T, {"Services", "Services/Services"}},
      {"up towards the root", "Services", {}, "hosts", T | kSearchUp, {"Other/hosts"}},
      {"the selected item is not compared", "routers", {}, "routers", T, {"Other/routers" + end}},
      {"object name", {}, {}, "zul", O, {"Other/hosts | zulu"}},
      {"up still reads a table top to bottom",
       "Services",
       {},
       "e",
       O | kSearchUp,
       {"Other/hosts | example", "Other/hosts | Beta", "Other/hosts | Beta" + end}},
      {"after the selected object", "hosts", "example", "a", O, {"Other/hosts | a"}},
      {"container element", {}, {}, "tls", V, {"Services/Services | http | =tls"}},
      {"owned object in a container", {}, {}, "10.0.0.2", V, {"Other/routers | r1 | ip=10.0.0.2"}},
      {"field of a nested owned object", {}, {}, "level", F, {"Other/routers | r1 | level=3"}},
      {"number", {}, {}, "-5", V, {"Services/Services | http | total=-5"}},
      {"boolean", {}, {}, "true", V, {"Services/Services | http | enabled=true"}},
      {"reference",
       {},
       {},
       "('users' table)",
       V,
       {"Services/Services | http | owner=alice ('users' table)"}},
      {"field of the object shown",
       "Services",
       "http",
       "peers",
       F,
       {"Services/Services | http | peers="}},
      {"find next after a field",
       {},
       {},
       "10.0.0",
       V,
       {"Other/routers | r1 | ip=10.0.0.1", "Other/routers | r1 | ip=10.0.0.2",
        "Other/routers | r1 | ip=10.0.0.2" + end}},
      {"find next after a table name",
       "Other",
       {},
       "e",
       T | O,
       {"Other/hosts | example", "Other/hosts | Beta", "Other/routers", "Policies"}},
  };
  // Every case becomes two rows, such as "scan, number" and "walk, number", so a failure names the
  // search mode as well as the case.
  for (bool bWalk : {false, true})
    for (const Case& c : cases)
      QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(bWalk ? "walk" : "scan", c.name)))
          << bWalk << c.table << c.object << c.text << c.flags << c.outcomes;
}

// Sets the starting selection, runs one Find through the dialog, then presses F3 until there are
// as many outcomes as expected, and compares the lists as a whole.
void SearchTest::findsWhatTheWalkFinds() {
  QFETCH(bool, clientWalkOnly);
  QFETCH(QString, startTable);
  QFETCH(QString, startObject);
  QFETCH(QString, text);
  QFETCH(int, flags);
  QFETCH(QStringList, outcomes);
  SearchEditor editor(clientWalkOnly);
  // QVERIFY returns from the test when it fails, so the steps below can count on a running main
  // window.
  QVERIFY(editor.Started());
  if (startTable.isEmpty()) {
    editor.SelectRoot();
  } else {
    // The table goes first, since the object is picked from the list of the table shown.
    editor.SelectTable(startTable);
    if (!startObject.isEmpty()) editor.SelectObject(startObject);
  }
  CMessageScript messages;
  size_t seen = 0;
  QVERIFY(editor.Find(text, flags));
  QStringList got{Outcome(editor, messages, &seen)};
  while (got.size() < outcomes.size()) {
    editor.PressF3();
    got << Outcome(editor, messages, &seen);
  }
  QCOMPARE(got, outcomes);
  // The box has to be gone after a hit as well as after a search that ran out.
  QVERIFY(!editor.Frame()->Search()->ProgressBox());
}

void SearchTest::queriesLayoutSearchesOnlyTheResults() {
  SearchEditor editor(false);
  QVERIFY(editor.Started());
  editor.SelectTable(QStringLiteral("hosts"));
  // Moves the tab bar itself, so the layout changes by way of the tab's own signal.
  editor.Frame()->TabView()->TabCtrl()->tabBar()->setCurrentIndex(CMainTabView::kTabQueries);
  QCOMPARE(editor.Doc()->GetBrowseMode(), 1);
  CMessageScript messages;
  // Table names are not compared here, and the (empty) results list holds
  // no object named like the table the tree still shows.
  for (const int flags : {int(kSearchTables), kSearchTables | kSearchObjects}) {
    QVERIFY(editor.Find(QStringLiteral("hosts"), flags));
    QCOMPARE(messages.Shown().back().strText,
             QStringLiteral("Finished searching the selected query results"));
  }
  // One finishing message for each of the two searches, and nothing else.
  QCOMPARE(messages.Shown().size(), size_t(2));
  QCOMPARE(editor.Tree()->currentItem()->text(0), QStringLiteral("hosts"));
}

void SearchTest::findDialogStartsAndEnablesAsTheUserTypes() {
  SearchEditor editor(false);
  QVERIFY(editor.Started());
  // Copied out inside the callback and compared after the dialog has closed.
  int upFlags = 0, downFlags = 0;
  const bool bOpened =
      AnswerDialog<CFindDlg>([&] { editor.Frame()->Actions()->Action(ID_SEARCH_FIND)->trigger(); },
                             [&](CFindDlg* pDialog) {
                               for (int nId : {IDC_FIND_TABLES, IDC_FIND_OBJECTS, IDC_FIND_FIELDS})
                                 QVERIFY(Control<QCheckBox>(pDialog, nId)->isChecked());
                               for (int nId : {IDC_FIND_VALUES, IDC_FIND_WHOLE, IDC_FIND_CASE})
                                 QVERIFY(!Control<QCheckBox>(pDialog, nId)->isChecked());
                               QVERIFY(Control<QRadioButton>(pDialog, IDC_FIND_DOWN)->isChecked());
                               QPushButton* pFindNext = Control<QPushButton>(pDialog, 1);
                               QVERIFY(!pFindNext->isEnabled());
                               QLineEdit* pText = Control<QLineEdit>(pDialog, IDC_FIND_TEXT);
                               QTest::keyClick(pText, Qt::Key_X);
                               QVERIFY(pFindNext->isEnabled());
                               QTest::keyClick(pText, Qt::Key_Backspace);
                               QVERIFY(!pFindNext->isEnabled());
                               // Taken while Down is still chosen, as the value the Up flags are
                               // compared with.
                               downFlags = pDialog->GetSearchFlags();
                               // Checking the button is not enough for GetSearchFlags(); the key
                               // typed next makes the dialog take over the controls' state.
                               Control<QRadioButton>(pDialog, IDC_FIND_UP)->setChecked(true);
                               QTest::keyClick(pText, Qt::Key_X);  // reads the controls again
                               upFlags = pDialog->GetSearchFlags();
                               pDialog->reject();
                             });
  QVERIFY(bOpened);
  QCOMPARE(downFlags, kSearchTables | kSearchObjects | kSearchFields);
  QCOMPARE(upFlags, downFlags | kSearchUp);
}

void SearchTest::cancelledTextStaysForFindNext() {
  SearchEditor editor(false);
  QVERIFY(editor.Started());
  editor.SelectRoot();
  CMessageScript messages;
  // F3 with no text yet asks for one; typed, then cancelled: no search.
  QVERIFY(AnswerDialog<CFindDlg>(
      [&] { editor.PressF3(); },
      [](CFindDlg* pDialog) {
        QTest::keyClicks(Control<QLineEdit>(pDialog, IDC_FIND_TEXT), QStringLiteral("zul"));
        // Control 2 is Cancel. The text typed before it is kept for the next F3.
        QTest::mouseClick(Control<QPushButton>(pDialog, 2), Qt::LeftButton);
      }));
  QCOMPARE(editor.Selection(), QStringLiteral("Table"));
  // The next F3 searches for it without the dialog.
  const bool bOpened =
      AnswerDialog<CFindDlg>([&] { editor.PressF3(); }, [](CFindDlg* p) { p->reject(); });
  // The reject() above matters only if the dialog does open: it closes it, so the test fails here
  // instead of hanging.
  QVERIFY(!bOpened);
  QCOMPARE(editor.Selection(), QStringLiteral("Other/hosts | zulu"));
  QVERIFY(messages.Shown().empty());
}

void SearchTest::cancelStopsWithoutAFinishingMessage() {
  SearchEditor editor(false);
  QVERIFY(editor.Started());
  editor.SelectRoot();
  CMessageScript messages;
  bool bSawBox = false;
  const auto poll = WhileSearching(editor, [&] {
    CSearchProgressDlg* pBox = editor.Frame()->Search()->ProgressBox();
    // Noted before the click, because the click ends the search and the box with it.
    bSawBox = pBox && pBox->isVisible() && pBox->isModal();
    if (pBox)
      QTest::mouseClick(pBox->findChild<QPushButton*>(QStringLiteral("control2")), Qt::LeftButton);
  });
  // The text matches nothing, so only Cancel can end this search without a hit or a message.
  QVERIFY(editor.Find(QStringLiteral("nowhere at all"),
                      kSearchTables | kSearchObjects | kSearchValues));
  QVERIFY(bSawBox);
  QVERIFY(messages.Shown().empty());
  QCOMPARE(editor.Selection(), QStringLiteral("Table"));
  // Without Cancel the same search reaches the end and says so.
  QVERIFY(editor.Find(QStringLiteral("nowhere at all"),
                      kSearchTables | kSearchObjects | kSearchValues));
  // The timer stopped itself after its one action, so this second search is not cancelled. A count
  // of 1 also shows that the cancelled one added no message.
  QCOMPARE(messages.Shown().size(), size_t(1));
  QCOMPARE(messages.Shown()[0].strText, QStringLiteral("Finished searching the Database"));
}

void SearchTest::closeFindNextAndTabChangeWaitWhileASearchRuns() {
  SearchEditor editor(false);
  QVERIFY(editor.Started());
  editor.SelectRoot();
  CMessageScript messages;
  // bSecondSearchRan starts as true, so the check below passes only if the action ran and the
  // command was refused.
  bool bTried = false, bSecondSearchRan = true;
  const auto poll = WhileSearching(editor, [&] {
    bTried = editor.Frame()->Search()->IsSearching();
    editor.Frame()->close();
    bSecondSearchRan = editor.Run(ID_SEARCH_FIND_NEXT);
    editor.Frame()->TabView()->TabCtrl()->tabBar()->setCurrentIndex(CMainTabView::kTabQueries);
  });
  // The search goes on through the three attempts and must still reach its hit.
  QVERIFY(editor.Find(QStringLiteral("10.0.0.2"), kSearchValues));
  QVERIFY(bTried);
  QVERIFY(!bSecondSearchRan);
  QVERIFY(editor.Frame()->isVisible());
  // Still the Tables layout: the tab change made during the search did not take effect.
  QCOMPARE(editor.Doc()->GetBrowseMode(), 0);
  QCOMPARE(editor.Selection(), QStringLiteral("Other/routers | r1 | ip=10.0.0.2"));
  QVERIFY(messages.Shown().empty());
}

// The class with Q_OBJECT is declared in this .cpp file, so its moc output has to be included
// after it, or the meta-object code would be missing at link time.
EDITOR_TEST_MAIN(SearchTest)
#include "search_test.moc"
