// The command table, the actions, menus and toolbar built from it, and the
// artwork they use.
#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>
#include <QtTest>
#include <set>

#include "resources/ResourceIds.h"
#include "resources/Resources.h"
#include "ui/CCommandActions.h"
#include "ui/CCommandRouter.h"
#include "ui/CommandTable.h"
#include "ui/MenuLayout.h"

namespace {

// A menu as text: items by text, "-" for separators, ">Title[...]" for submenus.
QStringList Describe(const QMenu* pMenu) {
  // Calls itself for submenus, so Type with its two radio items becomes
  // ">Type[&Simple|&Advanced]".
  QStringList items;
  for (const QAction* pAction : pMenu->actions()) {
    if (pAction->isSeparator())
      items << QStringLiteral("-");
    else if (pAction->menu())
      items << QStringLiteral(">%1[%2]").arg(pAction->text(),
                                             Describe(pAction->menu()).join(QLatin1Char('|')));
    else
      items << pAction->text();
  }
  return items;
}

}  // namespace

// Checks that the command table, the layouts and the pictures agree with what the actions, menus
// and toolbar show. QtTest runs each private slot as a test, except that a slot ending in _data
// fills the rows for the slot it is named after, which then runs once for each row. The expected
// texts are written out here rather than read from the table, so a text must be changed in both
// places.
class CommandsTest : public QObject {
  Q_OBJECT
 private slots:
  void actionTexts_data();
  void actionTexts();
  void everyPlacedCommandIsInTheTable();
  void menuBarFollowsTheMenuLayout();
  void toolBarButtonsInOrderWithImages();
  void keyOnlyActionsReachTheWindow();
  void pictureSizes_data();
  void pictureSizes();
  void stringsAndVersion();
};

// Column names and types must match the QFETCH lines of actionTexts, and each row gives its values
// in column order. An empty prompt or shortcut means that the action has none.
void CommandsTest::actionTexts_data() {
  QTest::addColumn<int>("id");
  QTest::addColumn<QString>("menuText");
  QTest::addColumn<QString>("prompt");
  QTest::addColumn<QString>("toolTip");
  QTest::addColumn<QString>("shortcut");
  QTest::newRow("save all") << ID_FILE_SAVE_ALL << "&Save All\tCtrl+S"
                            << "Save to Database all changed objects in the selected table"
                            << "Save All Changed Objects"
                            << "Ctrl+S";
  QTest::newRow("properties, as written") << ID_OBJECT_PROPERTIES << "&Properties"
                                          << "Dipslay properties of the selected object"
                                          << "Properties"
                                          << "";
  QTest::newRow("field delete") << ID_FIELD_DELETE << "&Delete"
                                << "Delete the selected element from container"
                                << "Delete"
                                << "";
  QTest::newRow("object delete") << ID_OBJECT_DELETE << "&Delete"
                                 << "Delete the selected object"
                                 << "Delete Object"
                                 << "";
  QTest::newRow("find") << ID_SEARCH_FIND << "&Find\tCtrl+F"
                        << "Find the specified text"
                        << "Find"
                        << "Ctrl+F";
  // The tooltip falls back to the menu text here, as ToolTipOf does without a prompt.
  QTest::newRow("find next, no prompt") << ID_SEARCH_FIND_NEXT << "F&ind Next\tF3"
                                        << ""
                                        << "Find Next"
                                        << "F3";
  QTest::newRow("advanced") << ID_QUERY_ADVANCED << "&Advanced"
                            << "Switch to Advanced Query"
                            << "Advanced Query"
                            << "";
  QTest::newRow("exit") << ID_FILE_EXIT << "E&xit"
                        << "Quit the application; prompts to save documents"
                        << "Exit"
                        << "";
  QTest::newRow("redo") << ID_EDIT_REDO << "&Redo\tCtrl+Shift+Z"
                        << "Redo the previously undone action"
                        << "Redo"
                        << "Ctrl+Shift+Z";
  QTest::newRow("previous pane") << ID_PANE_PREVIOUS << "Previous Pane"
                                 << "Switch back to the previous window pane"
                                 << "Previous Pane"
                                 << "Shift+F6";
}

void CommandsTest::actionTexts() {
  QFETCH(int, id);
  QFETCH(QString, menuText);
  QFETCH(QString, prompt);
  QFETCH(QString, toolTip);
  QFETCH(QString, shortcut);
  // The router is declared first so that it is destroyed last, after the actions built on it.
  CCommandRouter router;
  CCommandActions actions(router);
  QAction* pAction = actions.Action(id);
  QVERIFY(pAction);
  QCOMPARE(pAction->text(), menuText);
  QCOMPARE(pAction->statusTip(), prompt);
  QCOMPARE(pAction->toolTip(), toolTip);
  // An empty string makes an empty QKeySequence, which equals the shortcut of an action that has
  // none.
  QCOMPARE(pAction->shortcut(), QKeySequence(shortcut));
  QCOMPARE(pAction->data().toInt(), id);
}

// Collects the table's ids in a set, then looks up each id that the toolbar, menu bar and popups
// place. BuildContextMenu silently drops an id without a row, so this test is what reports one.
void CommandsTest::everyPlacedCommandIsInTheTable() {
  std::set<int> ids;
  // insert gives false in second when the id is already there, which catches duplicate rows.
  for (const CCommandInfo& info : CommandTable()) QVERIFY2(ids.insert(info.nID).second, "twice");
  std::vector<int> placed(ToolBarLayout());
  for (const CMenuDef& def : MainMenuLayout())
    for (const CMenuEntry& entry : def.entries) {
      // A submenu entry has nID 0, so it adds a 0, skipped below like a separator, and its
      // commands through subIds.
      placed.push_back(entry.nID);
      placed.insert(placed.end(), entry.subIds.begin(), entry.subIds.end());
    }
  for (int nMenu : {IDR_FIELDS_POPUP, IDR_LIST_POPUP, IDR_QUERIES_POPUP}) {
    const std::vector<int> popup = PopupLayout(nMenu);
    // PopupLayout gives an empty list for an id it doesn't know; without this check such a popup
    // would pass with nothing to look up.
    QVERIFY(!popup.empty());
    placed.insert(placed.end(), popup.begin(), popup.end());
  }
  for (int nID : placed)
    if (nID != 0) QVERIFY2(ids.count(nID), qPrintable(QString::number(nID)));
}

// Builds a real menu bar and compares it as text, one string for each top menu, so that order,
// separators and nesting are all covered.
void CommandsTest::menuBarFollowsTheMenuLayout() {
  CCommandRouter router;
  CCommandActions actions(router);
  QMenuBar bar;
  const std::vector<QMenu*> menus = actions.BuildMenuBar(&bar);
  QCOMPARE(menus.size(), size_t{8});  // seven popups and the "Type" submenu
  QStringList got;
  for (const QAction* pTop : bar.actions())
    got << pTop->text() + QStringLiteral(": ") + Describe(pTop->menu()).join(QLatin1Char('|'));
  const QStringList expected = {
      "&File: &Refresh All|&Save All\tCtrl+S|-|E&xit",
      "&View: &Toolbar|&Status Bar",
      "&Objects: &New...|&Delete|&Save|&Refresh|-|E&xport Selected Objects...|&Import "
      "Objects...|-|&Properties",
      "&Fields: &Edit...|&Add...|&Delete|&Reset|-|&Undo\tCtrl+Z|&Redo\tCtrl+Shift+Z",
      "&Search: &Find\tCtrl+F|F&ind Next\tF3",
      "&Queries: &New|&Delete|&Rename|-|>Type[&Simple|&Advanced]",
      "&Help: &Help Topics|&About Tessaly Varnik...",
  };
  QCOMPARE(got, expected);
  // Simple and Advanced draw radio marks: checkable, in one exclusive group.
  QAction* pSimple = actions.Action(ID_QUERY_SIMPLE);
  QVERIFY(pSimple->isCheckable() && pSimple->actionGroup());
  QCOMPARE(pSimple->actionGroup(), actions.Action(ID_QUERY_ADVANCED)->actionGroup());
  QVERIFY(pSimple->actionGroup()->isExclusive());
  QVERIFY(actions.Action(ID_VIEW_TOOLBAR)->isCheckable());
  QVERIFY(!actions.Action(ID_FILE_SAVE_ALL)->isCheckable());
}

// The bar holds six entries, but the returned list leaves out the two separators. The button order
// matches the image indexes in the command table (0 Save All, 1 Refresh All, 2 Simple, 3
// Advanced), so buttons[i] and images[i] can share an index.
void CommandsTest::toolBarButtonsInOrderWithImages() {
  CCommandRouter router;
  CCommandActions actions(router);
  QToolBar bar;
  const std::vector<QAction*> buttons = actions.BuildToolBar(&bar);
  QStringList got;
  for (const QAction* pAction : bar.actions())
    got << (pAction->isSeparator() ? QStringLiteral("-") : pAction->data().toString());
  QCOMPARE(got, QStringList({"32779", "-", "32782", "-", "32791", "32792"}));
  QCOMPARE(buttons.size(), size_t{4});
  const std::vector<QPixmap> images = LoadToolBarImages();
  QCOMPARE(images.size(), size_t{4});
  // The inner loop compares an image with the earlier ones only: four images make 0 + 1 + 2 + 3 =
  // 6 comparisons.
  for (size_t i = 0; i < images.size(); ++i) {
    QCOMPARE(images[i].size(), QSize(16, 16));
    QVERIFY(!buttons[i]->icon().isNull());
    // Each button has its own picture.
    for (size_t j = 0; j < i; ++j) QVERIFY(images[i].toImage() != images[j].toImage());
  }
}

// A command with a key but no menu item has to be added to a window, or Qt would not deliver its
// shortcut.
void CommandsTest::keyOnlyActionsReachTheWindow() {
  CCommandRouter router;
  CCommandActions actions(router);
  QWidget window;
  actions.AddKeyOnlyActions(&window);
  QSet<int> added;
  for (const QAction* pAction : window.actions()) added.insert(pAction->data().toInt());
  QCOMPARE(added, QSet<int>({ID_HELP_DEFAULT, ID_PANE_NEXT, ID_PANE_PREVIOUS}));
}

// Strip rows give the width of one image and the number of images, whose product is the full
// width: 22 * 3 = 66. A single bitmap is a strip of one. Icon rows hold 0 in both columns, since
// the test doesn't use them for icons.
void CommandsTest::pictureSizes_data() {
  QTest::addColumn<bool>("isIcon");
  QTest::addColumn<int>("id");
  QTest::addColumn<QSize>("size");
  QTest::addColumn<int>("imageWidth");  // strips: width of one image
  QTest::addColumn<int>("images");
  QTest::newRow("tree images") << false << IDB_TREE_IMAGES << QSize(66, 18) << 22 << 3;
  QTest::newRow("list images") << false << IDB_LIST_IMAGES << QSize(80, 16) << 16 << 5;
  QTest::newRow("query images") << false << IDB_QUERY_IMAGES << QSize(36, 18) << 18 << 2;
  QTest::newRow("login") << false << IDB_LOGIN << QSize(320, 65) << 320 << 1;
  QTest::newRow("about") << false << IDB_ABOUT << QSize(460, 400) << 460 << 1;
  QTest::newRow("sort ascending") << true << IDI_SORT_ASCENDING << QSize(8, 8) << 0 << 0;
  QTest::newRow("sort descending") << true << IDI_SORT_DESCENDING << QSize(8, 8) << 0 << 0;
  QTest::newRow("tables") << true << IDI_TABLES << QSize(16, 16) << 0 << 0;
  QTest::newRow("grid") << true << IDI_GRID << QSize(16, 16) << 0 << 0;
  QTest::newRow("help mark") << true << IDI_HELP_MARK << QSize(16, 16) << 0 << 0;
  QTest::newRow("application") << true << IDI_MAINFRAME << QSize(32, 32) << 0 << 0;
}

void CommandsTest::pictureSizes() {
  QFETCH(bool, isIcon);
  QFETCH(int, id);
  QFETCH(QSize, size);
  QFETCH(int, imageWidth);
  QFETCH(int, images);
  const QPixmap picture = isIcon ? LoadIconPixmap(id) : LoadBitmap(id);
  QCOMPARE(picture.size(), size);
  // Something is drawn: not every pixel is transparent.
  const QImage image = picture.toImage();
  // Both loops stop at the first pixel with an alpha above 0; a fully transparent picture leaves
  // this false and fails.
  bool bDrawn = false;
  for (int y = 0; y < image.height() && !bDrawn; ++y)
    for (int x = 0; x < image.width() && !bDrawn; ++x) bDrawn = qAlpha(image.pixel(x, y)) > 0;
  QVERIFY(bDrawn);
  if (isIcon)
    QVERIFY(!LoadIcon(id).isNull());
  else
    QCOMPARE(LoadImageStrip(id, imageWidth).size(), size_t(images));
}

// Covers input that yields nothing: unknown picture ids give null pictures, a strip width that
// doesn't divide the bitmap gives no images, and an empty argument leaves the format's own text,
// trailing space included.
void CommandsTest::stringsAndVersion() {
  QVERIFY(LoadBitmap(9999).isNull());
  QVERIFY(LoadIcon(9999).isNull());
  QVERIFY(LoadImageStrip(IDB_TREE_IMAGES, 20).empty());  // 66 is not a multiple of 20
  QCOMPARE(FormatResourceString(IDS_TITLE_FORMAT, "*localdb"),
           QStringLiteral("*localdb - Tessaly Varnik"));
  QCOMPARE(FormatResourceString(IDS_ABOUT_BUILD, ""), QStringLiteral("Feature Pack 3 - Build: "));
  QCOMPARE(FileVersionResource(), QStringLiteral("53075, 0, 0, 1"));
}

// Makes a main with a QApplication, which the widgets above need. The moc file is included below
// because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(CommandsTest)
#include "commands_test.moc"
