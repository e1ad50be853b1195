// varnik_screenshot: starts the real editor on a new "*localdb" made from
// the sample schema and data, logs in, opens a table and an object with
// nested containers, and saves a picture of the main window.
//
//   varnik_screenshot OUTPUT.png [TABLE [OBJECT]]   (default gateways gw-hq)
//
// scripts/screenshot.sh runs it under a virtual display. Everything it
// writes besides the picture stays in a temporary folder.
#include <QApplication>
#include <QDir>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidgetItem>
#include <cstdio>

#include "browser/CGuiVarnikDoc.h"
#include "browser/CObjDetailsListView.h"
#include "browser/CObjTreeView.h"
#include "browser/CObjectsListView.h"
#include "session/CFwClientConnection.h"
#include "session/CLogin.h"
#include "shell/CAppNotificationHandler.h"
#include "shell/CGuiVarnikApp.h"
#include "shell/CMainFrame.h"
#include "tests/EditorFixture.h"
#include "ui/CMessageHelper.h"

namespace {

// Returns the exit code 1, so main can report and leave in one statement.
int Fail(const char* what) {
  std::fprintf(stderr, "varnik_screenshot: %s\n", what);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Fail("usage: varnik_screenshot OUTPUT.png [TABLE [OBJECT]]");
  // Made absolute before the current folder changes below. A relative "out.png" would otherwise
  // land in the temporary folder and vanish with it.
  const QString output = QDir::current().absoluteFilePath(QString::fromLocal8Bit(argv[1]));
  const QString table = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral("gateways");
  const QString object = argc > 3 ? QString::fromLocal8Bit(argv[3]) : QStringLiteral("gw-hq");

  // Declared before the application and the editor, so it is destroyed after them and the database
  // inside outlives its users.
  QTemporaryDir home;
  if (!home.isValid()) return Fail("no temporary folder");
  const QDir dir(home.path());
  qputenv("VARNIK_DATA_DIR", VARNIK_SAMPLE_DATA_DIR);
  QStandardPaths::setTestModeEnabled(true);
  // Set before the editor starts, because setPath does not affect QSettings objects that already
  // exist.
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                     dir.filePath(QStringLiteral("settings")));
  // QFile::copy does not create folders, so the target must exist first.
  dir.mkpath(QStringLiteral("qvml_dir/conf"));
  const QDir schema(QStringLiteral(VARNIK_SAMPLE_DATA_DIR "/schema"));
  for (const QString& file : schema.entryList({QStringLiteral("*.json")}, QDir::Files))
    QFile::copy(schema.filePath(file), dir.filePath(QStringLiteral("qvml_dir/conf/") + file));
  QDir::setCurrent(dir.path());

  QApplication application(argc, argv);
  QCoreApplication::setOrganizationName(QStringLiteral("Tessaly"));
  QCoreApplication::setApplicationName(QStringLiteral("Varnik"));
  // Must come before InitInstance, during which the "*localdb" login takes place.
  CFwClientConnection::GetFwClientConnection()->SetLocalDatabasePath(
      dir.filePath(QStringLiteral("sample.sqlite")).toStdString());
  // Holds no answers; it records any message, and a recorded one makes the program fail at the
  // end.
  CMessageScript noQuestions;
  CGuiVarnikApp app;
  editor_test::LoginDriver login({editor_test::LoginAttempt(QStringLiteral("*localdb"))});
  if (!app.InitInstance()) return Fail("the editor did not start");

  CGuiVarnikDoc* pDoc = app.Document();
  QTreeWidgetItem* pTable = nullptr;
  // The name may match items of other kinds at any depth, so the kind is checked too. With several
  // matching tables the last one wins.
  for (QTreeWidgetItem* p :
       pDoc->m_pTreeView->findItems(table, Qt::MatchExactly | Qt::MatchRecursive))
    if (CObjTreeView::ItemKindOf(p) == CObjTreeView::kItemTable) pTable = p;
  if (!pTable) return Fail("no such table in the tree");
  pTable->parent()->setExpanded(true);
  pDoc->m_pTreeView->setCurrentItem(pTable);
  CObjectsListView* pList = pDoc->m_pObjectsView;
  int row = -1;
  for (int i = 0; i < pList->Model()->rowCount(); ++i)
    if (pList->Model()->NameText(i) == object) row = i;
  if (row < 0) return Fail("no such object in the table");
  pList->SelectRow(row);
  pList->setFocus();
  CMainFrame* pFrame = app.MainFrame();
  pFrame->resize(1100, 760);
  // Lets the resize and the selection take effect before the details are scrolled; the second
  // round does the same for the scrolling before the grab.
  for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
  // Bring the first container field with elements into view, a few rows down.
  CObjDetailsListView* pDetails = pDoc->m_pDetailsView;
  const CFieldDetailsModel* pFields = pDetails->Model();
  // A container has elements when the next row names it as parent, hence the bound i + 1. With a
  // container in row 12 and row 13 having parent 12, row 10 goes to the top. Rows 0 to 8 are
  // passed over, which also keeps i - 2 valid.
  for (int i = 0; i + 1 < pFields->rowCount(); ++i) {
    const int type = pFields->Record(i)->m_value.type;
    if ((type == VORN_VT_ORDERED || type == VORN_VT_CONTAINER) && i > 8 &&
        pFields->Record(i + 1)->m_nParent == i) {
      pDetails->scrollTo(pFields->index(i - 2, 0), QAbstractItemView::PositionAtTop);
      break;
    }
  }

  for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
  const bool saved = pFrame->grab().save(output, "PNG");
  delete app.m_pNotificationHandler;
  // Cleared so that no pointer to the deleted handler remains when app is destroyed.
  app.m_pNotificationHandler = nullptr;
  // Checked after saving, so a picture may exist even though the exit code is 1.
  if (!noQuestions.Shown().empty()) return Fail("the editor showed a message");
  if (!saved) return Fail("cannot write the picture");
  std::printf("%s\n", qPrintable(output));
  return 0;
}
