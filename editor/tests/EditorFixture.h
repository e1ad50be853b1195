// What the editor's UI tests share: a process environment that keeps every
// setting and file in a temporary folder, a login that answers the real
// login dialog, and the running editor with short ways to its views.
//
// The embedded database ("*localdb") of each started editor is a new file
// made from the fixture schema and sample in tests/data, so that tests do
// not see each other's saves. UI thread only.
#pragma once

#include <QApplication>
#include <QString>
#include <QTimer>
#include <QtTest>
#include <functional>
#include <memory>
#include <vector>

#include "browser/CGuiVarnikDoc.h"
#include "browser/CObjDetailsListView.h"
#include "browser/CObjTreeView.h"
#include "browser/CObjectsListView.h"
#include "shell/CGuiVarnikApp.h"
#include "shell/CMainFrame.h"
#include "tests/ServerObjects.h"
#include "ui/CMessageHelper.h"

class QTreeWidgetItem;

namespace editor_test {

// Sets up the temporary home, settings and data folders (before the
// QApplication), then runs the Qt Test object.
template <class TTest>
int RunTests(int argc, char** argv);

void PrepareEnvironment();
// The folder of the fixture data (schema/, sample/).
QString FixtureDataDir();
// A new file name for an embedded database in the temporary folder.
QString NewDatabasePath();
// Error reports shown since the last call (CErrorHandler's texts).
std::vector<QString> TakeReports();

struct LoginAttempt {
  LoginAttempt(QString strServer, QString strUser = QStringLiteral("admin"),
               QString strPassword = {})
      : server(std::move(strServer)), user(std::move(strUser)), password(std::move(strPassword)) {}
  QString server;
  QString user;
  QString password;
};

// Answers every login dialog that becomes the active modal window with the
// next attempt, and presses Cancel once none is left.
class LoginDriver : public QObject {
 public:
  explicit LoginDriver(std::vector<LoginAttempt> attempts);
  int DialogsShown() const { return m_nShown; }

 private:
  void Poll();

  std::vector<LoginAttempt> m_attempts;
  size_t m_nNext = 0;
  int m_nShown = 0;
  bool m_bAnswering = false;
  QTimer m_timer;
};

// The editor as the program starts it: the application object, logged in
// through the dialog. Destroying it drops unsaved changes, closes the
// window and logs out.
class Editor {
 public:
  // Starts on a new embedded database; attempts empty: "*localdb".
  explicit Editor(std::vector<LoginAttempt> attempts = {});
  ~Editor();
  Editor(const Editor&) = delete;
  Editor& operator=(const Editor&) = delete;

  bool Started() const { return m_bStarted; }
  int LoginDialogsShown() const { return m_nDialogs; }
  CGuiVarnikApp& App() { return *m_pApp; }
  CGuiVarnikDoc* Doc() const { return m_pApp->Document(); }
  CMainFrame* Frame() const { return m_pApp->MainFrame(); }
  CObjTreeView* Tree() const { return Doc()->m_pTreeView; }
  CObjectsListView* Objects() const { return Doc()->m_pObjectsView; }
  CObjDetailsListView* Details() const { return Doc()->m_pDetailsView; }

  // The tree item with that label (a table before a category), or null.
  QTreeWidgetItem* TreeItem(const QString& label) const;
  // Selects the table in the tree, as a click does.
  void SelectTable(const QString& table);
  // The objects list's row of the object, or -1.
  int ObjectRow(const QString& name) const;
  // Selects the object's row in the objects list (its fields show below).
  void SelectObject(const QString& name);
  // Names in the objects list, top to bottom.
  QStringList ObjectNames() const;
  // Changes a string field of the selected object on the client and tells
  // the document, as a field command does.
  void ChangeSelectedComment(const QString& text);
  // Whether the command is enabled now, asking pFirst (a view) before the
  // document, the frame and the application.
  bool IsEnabled(int nID, CCommandTarget* pFirst = nullptr,
                 ECmdSource eSource = eCmdSourceToolbar) const;

 private:
  std::unique_ptr<CGuiVarnikApp> m_pApp;
  bool m_bStarted = false;
  int m_nDialogs = 0;
};

// Runs the action and hands the first modal dialog of type T that opens to
// answer (which must close it); false when none opened.
template <class T>
bool AnswerDialog(const std::function<void()>& action, const std::function<void(T*)>& answer) {
  bool bSeen = false;
  QTimer poll;
  poll.setInterval(10);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* pDialog = qobject_cast<T*>(QApplication::activeModalWidget());
    if (!pDialog || bSeen) return;
    bSeen = true;
    answer(pDialog);
  });
  poll.start();
  QTimer guard;  // never left hanging when the answer does not close it
  guard.setSingleShot(true);
  QObject::connect(&guard, &QTimer::timeout, [] {
    while (QWidget* pModal = QApplication::activeModalWidget()) pModal->close();
  });
  guard.start(10000);
  action();
  return bSeen;
}

// Whether the row of the objects list shows the changed-object image (with
// or without a mark beside it).
bool ShowsChangedImage(const CObjectsListView* pList, int row);

template <class TTest>
int RunTests(int argc, char** argv) {
  PrepareEnvironment();
  QApplication app(argc, argv);
  QCoreApplication::setOrganizationName(QStringLiteral("VarnikTests"));
  QCoreApplication::setApplicationName(QStringLiteral("editor_tests"));
  TTest test;
  return QTest::qExec(&test, argc, argv);
}

}  // namespace editor_test

#define EDITOR_TEST_MAIN(TestClass) \
  int main(int argc, char** argv) { return editor_test::RunTests<TestClass>(argc, argv); }
