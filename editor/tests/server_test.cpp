// The editor against real varnik-server processes on 127.0.0.1: the
// read-only rule, the lock warning when another client holds an object's
// lock, an object another client changed since it was read, and the loss of
// the server with dialogs open.

#include <QDialog>

#include "resources/ResourceIds.h"
#include "server/testing/TestServer.h"
#include "session/CFwClientConnection.h"
#include "shell/CAboutDlg.h"
#include "shell/CAppNotificationHandler.h"
#include "tests/EditorFixture.h"
#include "tests/FieldDialogDriver.h"
#include "tests/FieldsFixture.h"
#include "ui/CStatusBarPanes.h"

using namespace editor_test;
using varnik::server::testing::TestServer;
using varnik::server::testing::TestServerOptions;

namespace {

// Used for both accounts and for the second clients that LockHolder logs in.
const char* const kPassword = "Tq7-pass";

// Starts a server on the fixture's schema and sample data and hands its ownership to the caller.
// On failure the result is null, which callers must check before they use it.
std::unique_ptr<TestServer> StartServer(bool bReadOnlyServer) {
  TestServerOptions options;
  options.schemaDir = (FixtureDataDir() + QStringLiteral("/schema")).toStdString();
  options.sampleDir = (FixtureDataDir() + QStringLiteral("/sample")).toStdString();
  // The last value makes an account read-only: "reader" gets a "Read Only" session on a server
  // that lets "admin" write.
  options.accounts = {{"admin", kPassword, false}, {"reader", kPassword, true}};
  options.readOnlyServer = bReadOnlyServer;
  std::string error;
  std::unique_ptr<TestServer> server = TestServer::Start(options, &error);
  // The reason is logged here, because the caller's QVERIFY can only say that there is no server.
  if (!server) qWarning("%s", error.c_str());
  return server;
}

}  // namespace

// Two servers serve the whole run, and tests that kill their server start one of their own. What a
// test saves on a shared server is still there for the next, so the tests share out the objects:
// zulu is overwritten in one, and "a" must still have its first comment when the last test begins.
class ServerTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void cleanupTestCase();
  void readOnlyRule_data();
  void readOnlyRule();
  void lockedObjectWarnsOnEveryChange();
  void objectChangedByAnotherClientIsNotOverwritten();
  void lostServerClosesTheDialogsAndExits();
  void exitLogsTheSessionOut();
  void lostServerWithChangesAsksOnceAndExits();
  void editedFieldReachesTheNextSessionOnlyWhenSaved();

 private:
  std::unique_ptr<TestServer> m_pServer;
  std::unique_ptr<TestServer> m_pReadOnlyServer;
};

// Qt Test runs this once before the tests and skips them all if it fails, so they can use both
// servers without checking.
void ServerTest::initTestCase() {
  m_pServer = StartServer(false);
  m_pReadOnlyServer = StartServer(true);
  QVERIFY(m_pServer && m_pReadOnlyServer);
}

void ServerTest::cleanupTestCase() {
  m_pServer.reset();
  m_pReadOnlyServer.reset();
}

void ServerTest::readOnlyRule_data() {
  QTest::addColumn<bool>("readOnlyServer");
  QTest::addColumn<QString>("user");
  // An int, not a bool, because QCOMPARE wants both sides of one type and m_bReadOnly is an int.
  QTest::addColumn<int>("readOnly");
  QTest::addColumn<QString>("access");
  QTest::newRow("read-write account")
      << false << QStringLiteral("admin") << 0 << QStringLiteral("Read/Write");
  QTest::newRow("read-only account")
      << false << QStringLiteral("reader") << 1 << QStringLiteral("Read Only");
  // The login says read-write; the connection's restriction (code 0) forces it.
  QTest::newRow("read-only server")
      << true << QStringLiteral("admin") << 1 << QStringLiteral("Read Only");
}

void ServerTest::readOnlyRule() {
  QFETCH(bool, readOnlyServer);
  QFETCH(QString, user);
  QFETCH(int, readOnly);
  QFETCH(QString, access);
  const QString address =
      QString::fromStdString((readOnlyServer ? m_pReadOnlyServer : m_pServer)->Address());
  // Each entry in the outer list answers one login dialog; here a single login is enough.
  Editor editor({{address, user, QLatin1String(kPassword)}});
  QVERIFY(editor.Started());
  QCOMPARE(editor.App().m_bReadOnly, readOnly);
  QCOMPARE(editor.Frame()->windowTitle(), address + QStringLiteral(" - Tessaly Varnik"));
  CStatusBarPanes* pPanes = editor.Frame()->StatusPanes();
  QCOMPARE(pPanes->PaneText(ID_INDICATOR_CONNECTION), address);
  QCOMPARE(pPanes->PaneText(ID_INDICATOR_ACCESS), access);

  editor.SelectTable(QStringLiteral("hosts"));
  editor.SelectObject(QStringLiteral("a"));
  // readOnly 0 expects the command enabled, 1 expects it disabled. Refresh, checked below, stays
  // available in both.
  QCOMPARE(editor.IsEnabled(ID_OBJECT_SAVE, editor.Objects()), !readOnly);
  QCOMPARE(editor.IsEnabled(ID_OBJECT_DELETE, editor.Objects()), !readOnly);
  QVERIFY(editor.IsEnabled(ID_OBJECT_REFRESH, editor.Objects()));
  // A read-only session may export, not import.
  QVERIFY(editor.IsEnabled(ID_OBJECT_EXPORT, editor.Objects(), eCmdSourceMenu));
  QCOMPARE(editor.IsEnabled(ID_OBJECT_IMPORT, editor.Objects(), eCmdSourceMenu), !readOnly);
}

void ServerTest::lockedObjectWarnsOnEveryChange() {
  const std::string address = m_pServer->Address();
  Editor editor(
      {{QString::fromStdString(address), QStringLiteral("admin"), QLatin1String(kPassword)}});
  QVERIFY(editor.Started());
  editor.SelectTable(QStringLiteral("hosts"));
  editor.SelectObject(QStringLiteral("example"));
  // Locked after the object has been selected here, so the editor learns of the lock only when it
  // makes a change. The holder lives to the end of the test, so the lock covers both changes.
  LockHolder other(address, kPassword, "hosts", "example");
  QVERIFY(other.Locked());

  CMessageScript script;
  // Two changes to one object must give two warnings: the check belongs to each change, not to the
  // first one alone.
  editor.ChangeSelectedComment(QStringLiteral("one"));
  editor.ChangeSelectedComment(QStringLiteral("two"));
  QCOMPARE(script.Shown().size(), size_t{2});
  for (const CMessageRecord& message : script.Shown()) {
    QCOMPARE(message.strText,
             QStringLiteral("The Object you are changing is locked. You would not be able to "
                            "save it if the lock remains."));
    QCOMPARE(message.eIcon, eMsgExclamation);
    QCOMPARE(message.pOwner, editor.Frame());
  }
  // Only a warning: the change stays made and marked.
  QCOMPARE(editor.Objects()->GetChangedCount(), 1);
  QVERIFY(ShowsChangedImage(editor.Objects(), editor.ObjectRow(QStringLiteral("example"))));

  // An object nobody locks is probed and the probe's lock let go at once.
  editor.SelectObject(QStringLiteral("b"));
  editor.ChangeSelectedComment(QStringLiteral("free"));
  // Still the two earlier messages: changing "b" added none.
  QCOMPARE(script.Shown().size(), size_t{2});
  // A second client can take the lock only if the editor's probe has let go of it.
  LockHolder later(address, kPassword, "hosts", "b");
  QVERIFY(later.Locked());
}

void ServerTest::objectChangedByAnotherClientIsNotOverwritten() {
  const std::string address = m_pServer->Address();
  Editor editor(
      {{QString::fromStdString(address), QStringLiteral("admin"), QLatin1String(kPassword)}});
  QVERIFY(editor.Started());
  editor.SelectTable(QStringLiteral("hosts"));
  editor.SelectObject(QStringLiteral("zulu"));
  // Saved here first, so that the other client's write most likely falls in
  // the same second as this read: then only the version shows the change.
  editor.ChangeSelectedComment(QStringLiteral("saved"));
  // True says that the router ran the command, not that everything was saved; the conflict below
  // also returns true.
  QVERIFY(editor.App().Router().Execute(ID_FILE_SAVE_ALL));
  // The answers are used up in order: OK for the conflict message, No for the offer to save.
  CMessageScript script{eAnswerOk, eAnswerNo};
  editor.ChangeSelectedComment(QStringLiteral("mine"));
  // Written after "mine" was typed, so the editor's copy is out of date when it saves. The holder
  // is a temporary, destroyed at the end of this statement and so before Save All.
  QVERIFY(LockHolder(address, kPassword, "hosts", "zulu", "comments=theirs").Written());

  // Save All saves; the conflict view it offers is cancelled; then it
  // offers to save the selected object before reading it again: No reads
  // the other client's copy.
  FieldDialogDriver driver;
  // Queued beforehand, because the dialog opens inside Execute, which does not return until it is
  // closed.
  driver.Expect("conflictDialog", PressCancel());
  QVERIFY(editor.App().Router().Execute(ID_FILE_SAVE_ALL));
  // Nothing pending means that the conflict dialog really came up and was cancelled.
  QCOMPARE(driver.Pending(), 0);
  QCOMPARE(script.Shown().size(), size_t{2});
  QCOMPARE(script.Shown()[0].strText,
           QStringLiteral("The object has been changed since you last read it. You would not be "
                          "able to save your changes."));
  QCOMPARE(script.Shown()[0].eIcon, eMsgExclamation);
  QCOMPARE(script.Shown()[1].strText,
           QStringLiteral("Object has changed, do you want to save? If you do not save, changes "
                          "will be lost."));
  QCOMPARE(
      ServerString(QStringLiteral("hosts"), QStringLiteral("zulu"), QStringLiteral("comments")),
      QStringLiteral("theirs"));
  // Reading the object again dropped "mine", so nothing is left to save.
  QCOMPARE(editor.Objects()->GetChangedCount(), 0);
}

void ServerTest::lostServerClosesTheDialogsAndExits() {
  // A server of its own, since killing a shared one would break the tests that follow.
  std::unique_ptr<TestServer> server = StartServer(false);
  QVERIFY(server);
  Editor editor({{QString::fromStdString(server->Address()), QStringLiteral("admin"),
                  QLatin1String(kPassword)}});
  QVERIFY(editor.Started());
  CMessageScript script;

  // Inside the About box a second dialog opens; with both open the server
  // goes away.
  int innerResult = -1;
  bool bInnerOpened = false;
  QTimer poll;
  poll.setInterval(10);
  connect(&poll, &QTimer::timeout, [&] {
    auto* pAbout = dynamic_cast<CAboutDlg*>(QApplication::activeModalWidget());
    // Waits until the About box is the active modal window. The flag keeps a later tick, with the
    // About box active again, from opening another inner dialog.
    if (!pAbout || bInnerOpened) return;
    bInnerOpened = true;
    QDialog inner(pAbout);
    // Scheduled before exec(), which blocks, and delayed so that the inner dialog's event loop is
    // running when the server goes.
    QTimer::singleShot(50, [&] { server->Kill(); });
    innerResult = inner.exec();
  });
  poll.start();
  bool bForced = false;
  QTimer guard;  // never left hanging if nothing closes them
  guard.setSingleShot(true);
  // bForced separates the two endings: if the guard had to close the dialogs, the test fails
  // although Execute returned.
  connect(&guard, &QTimer::timeout, [&] {
    bForced = true;
    while (QWidget* pModal = QApplication::activeModalWidget()) pModal->close();
  });
  guard.start(10000);
  // Returns only when the About box has closed, and with it the dialog opened inside it.
  QVERIFY(editor.App().Router().Execute(ID_HELP_ABOUT));
  poll.stop();
  guard.stop();

  QVERIFY(bInnerOpened);
  QVERIFY(!bForced);
  QCOMPARE(innerResult, int(QDialog::Rejected));
  QVERIFY(!script.Shown().empty());
  QCOMPARE(script.Shown()[0].strText, QStringLiteral("Server is disconnected."));
  QCOMPARE(script.Shown()[0].eIcon, eMsgStop);
  QCOMPARE(script.Shown()[0].pOwner, editor.Frame());
  // The exit follows through the event loop, so it is waited for rather than expected at once.
  QTRY_VERIFY_WITH_TIMEOUT(!editor.Frame()->isVisible(), 5000);  // the exit command ran
  // Nothing was changed, so no question about saving may follow the disconnect message.
  QCOMPARE(script.Shown().size(), size_t{1});
}

void ServerTest::exitLogsTheSessionOut() {
  // Counts the sessions the server logged as ended by a logout. Each find starts one character
  // after the last hit, so two such entries give 2.
  const auto logouts = [this] {
    const std::string log = m_pServer->LogText();
    int count = 0;
    for (size_t at = log.find("ended: logout"); at != std::string::npos;
         at = log.find("ended: logout", at + 1))
      ++count;
    return count;
  };
  // The program as main() runs it: File, Exit closes the window, then the
  // application object goes.
  auto pApp = std::make_unique<CGuiVarnikApp>();
  {
    // The driver is needed only for the login inside InitInstance and ends with this block.
    LoginDriver driver({{QString::fromStdString(m_pServer->Address()), QStringLiteral("admin"),
                         QLatin1String(kPassword)}});
    QVERIFY(pApp->InitInstance());
  }
  // The shared server's log also holds the logouts of earlier tests, so only the difference of one
  // counts.
  const int before = logouts();
  QVERIFY(pApp->Router().Execute(ID_FILE_EXIT));
  QVERIFY(!pApp->MainFrame()->isVisible());
  delete pApp->m_pNotificationHandler;  // lives to the process's end otherwise
  pApp->m_pNotificationHandler = nullptr;
  pApp.reset();

  // Read before Disconnect(), which would hide a connection that the exit had left open; checked
  // last, so that the clean-up comes first.
  const bool bConnected = CFwClientConnection::GetFwClientConnection()->IsConnected();
  // The server is another process and may write its log a little later, hence the wait.
  QTRY_COMPARE_WITH_TIMEOUT(logouts(), before + 1, 2000);
  CFwClientConnection::GetFwClientConnection()->Disconnect();
  QVERIFY(!bConnected);
}

// Without a connection the save the user chooses at exit cannot succeed;
// the program still ends, and the changes go without a second question.
void ServerTest::lostServerWithChangesAsksOnceAndExits() {
  std::unique_ptr<TestServer> server = StartServer(false);
  QVERIFY(server);
  Editor editor({{QString::fromStdString(server->Address()), QStringLiteral("admin"),
                  QLatin1String(kPassword)}});
  QVERIFY(editor.Started());
  editor.SelectTable(QStringLiteral("hosts"));
  editor.SelectObject(QStringLiteral("a"));
  editor.ChangeSelectedComment(QStringLiteral("mine"));
  // Discards what was reported so far, so that the count below covers only the failed save.
  TakeReports();

  // OK for the disconnect message, then Yes to the question about saving.
  CMessageScript script{eAnswerOk, eAnswerYes};
  server->Kill();
  QTRY_VERIFY_WITH_TIMEOUT(!editor.Frame()->isVisible(), 5000);
  // Exactly two: the failed save must not bring the question up again.
  QCOMPARE(script.Shown().size(), size_t{2});
  QCOMPARE(script.Shown()[0].strText, QStringLiteral("Server is disconnected."));
  QCOMPARE(script.Shown()[1].strText,
           QStringLiteral("1 objects in this table has changed. Do you want to save?"));
  QCOMPARE(TakeReports().size(), size_t{1});         // the failed save
  QCOMPARE(editor.Objects()->GetChangedCount(), 0);  // nothing left for the tree to ask about
}

void ServerTest::editedFieldReachesTheNextSessionOnlyWhenSaved() {
  const QString address = QString::fromStdString(m_pServer->Address());
  const QString hosts = QStringLiteral("hosts"), a = QStringLiteral("a");
  const QString comments = QStringLiteral("comments");
  {
    Editor editor({{address, QStringLiteral("admin"), QLatin1String(kPassword)}});
    QVERIFY(editor.Started());
    Show(editor, hosts, a);
    SelectField(editor, RowOfField(editor, comments));
    CMessageScript script;
    FieldDialogDriver driver;
    driver.Expect(kFieldValueDlg, TypeAndOk("valueEdit", QStringLiteral("edited")));
    QVERIFY(Run(editor, ID_FIELD_EDIT));
    QCOMPARE(ValueOf(editor, comments), QStringLiteral("edited"));
    QVERIFY(SelectedObjectChanged(editor));
    // Read from the server, not from the list, which already shows "edited".
    QCOMPARE(ServerString(hosts, a, comments), QStringLiteral("first"));  // not before the save
    // Saving an object is a command for the objects list, so that view is made the active one
    // before the router is asked.
    editor.App().Router().SetActiveView(editor.Objects());
    QVERIFY(editor.App().Router().Execute(ID_OBJECT_SAVE));
    QVERIFY(!SelectedObjectChanged(editor));
    QVERIFY(script.Shown().empty());
  }
  Editor next({{address, QStringLiteral("admin"), QLatin1String(kPassword)}});
  QVERIFY(next.Started());
  // The new session reads the object afresh, so the value can only have come through the server.
  Show(next, hosts, a);
  QCOMPARE(ValueOf(next, comments), QStringLiteral("edited"));
}

EDITOR_TEST_MAIN(ServerTest)
#include "server_test.moc"
