// What the editor shows of the changes other administrators commit, against
// a real varnik-server process on 127.0.0.1: the other client is a second
// process (the lock holder program) writing, creating and deleting.

#include "editing/ObjectsListModel.h"
#include "resources/ResourceIds.h"
#include "server/testing/TestServer.h"
#include "shell/CAppNotificationHandler.h"
#include "tests/EditorFixture.h"
#include "ui/CStatusBarPanes.h"
#include "ui/ItemRoles.h"

using namespace editor_test;
using varnik::server::testing::TestServer;
using varnik::server::testing::TestServerOptions;

namespace {

// One password serves both accounts that StartServer creates and the client process that
// OtherAdmin starts, so the three must stay in step.
const char* const kPassword = "Tq7-pass";

// Returns null after logging the reason when the server does not start, so each caller checks the
// pointer before asking for its address. The last member of an account makes it read-only: the
// session that logs in as reader must come up with m_bReadOnly set.
std::unique_ptr<TestServer> StartServer() {
  TestServerOptions options;
  options.schemaDir = (FixtureDataDir() + QStringLiteral("/schema")).toStdString();
  options.sampleDir = (FixtureDataDir() + QStringLiteral("/sample")).toStdString();
  options.accounts = {{"admin", kPassword, false}, {"reader", kPassword, true}};
  std::string error;
  std::unique_ptr<TestServer> server = TestServer::Start(options, &error);
  if (!server) qWarning("%s", error.c_str());
  return server;
}

// Another administrator's one change, made from its own process.
bool OtherAdmin(const TestServer& server, const char* object, const char* change) {
  // The holder is a temporary that ends with this statement, so the calls follow one another and
  // each has its own holder.
  return LockHolder(server.Address(), kPassword, "hosts", object, change).Written();
}

CRemoteMark::Kind MarkOf(const CObjectsListView* pList, int row) {
  return pList->Model()->RemoteMarkOf(row).eKind;
}

// The tip is read from the name column under its own role. A row without one gives an empty
// string, which fails the startsWith checks.
QString MarkTip(const CObjectsListView* pList, int row) {
  return pList->Model()->index(row, CObjectsListModel::kColName).data(kMarkTipRole).toString();
}

// Whether any cell of the model shows the text.
bool ShowsText(const QAbstractItemModel* pModel, const QString& text) {
  // Compares whole cell texts, so a value that merely contains the text does not count.
  for (int row = 0; row < pModel->rowCount(); ++row)
    for (int column = 0; column < pModel->columnCount(); ++column)
      if (pModel->index(row, column).data().toString() == text) return true;
  return false;
}

}  // namespace

// Each test declares its server before its Editor, so the Editor is destroyed first and still has
// a server while it closes.
class NoticesTest : public QObject {
  Q_OBJECT

 private slots:
  void rowsFollowWhatOthersChange();
  void readOnlySessionSeesTheMarks();
  void resyncReadsTheTableAgainAfterTheSaveQuestion();
};

// Makes one outside change of each kind and checks what it does to a row that is clean, edited
// here, deleted there or not listed at all.
void NoticesTest::rowsFollowWhatOthersChange() {
  std::unique_ptr<TestServer> server = StartServer();
  QVERIFY(server);
  Editor editor({{QString::fromStdString(server->Address()), QStringLiteral("admin"),
                  QLatin1String(kPassword)}});
  QVERIFY(editor.Started());
  editor.SelectTable(QStringLiteral("hosts"));
  // The local edit to b comes before the outside writes, so that b is already changed here when
  // the notice about it arrives.
  editor.SelectObject(QStringLiteral("b"));
  editor.ChangeSelectedComment(QStringLiteral("mine-b"));
  editor.SelectObject(QStringLiteral("a"));  // shown below while it changes

  QVERIFY(OtherAdmin(*server, "a", "comments=theirs-a"));
  QVERIFY(OtherAdmin(*server, "b", "comments=theirs-b"));
  QVERIFY(OtherAdmin(*server, "zulu", "--delete"));
  QVERIFY(OtherAdmin(*server, "new-1", "--create=host"));
  QVERIFY(OtherAdmin(*server, "new-2", "--create=host"));
  CObjectsListView* pList = editor.Objects();
  // The two creations were sent last, and the marks below are read without further waiting, so the
  // count reaching 2 also stands for the earlier notices having been handled. The blank after the
  // digit keeps a count such as 20 from matching.
  QVERIFY(QTest::qWaitFor([&] { return pList->RemoteStatusText().startsWith(QLatin1String("2 ")); },
                          10000));

  // Unchanged here: brought up to date in place, its fields listed again.
  const int a = editor.ObjectRow(QStringLiteral("a"));
  QCOMPARE(MarkOf(pList, a), CRemoteMark::kChanged);
  QCOMPARE(ObjectString(pList->Model()->Record(a)->m_hObject, "comments"),
           QStringLiteral("theirs-a"));
  // The outside mark and the local changed state are separate: a has the first without the second,
  // b below has both.
  QVERIFY(!pList->Editor().IsChanged(a));
  QVERIFY(ShowsText(editor.Details()->model(), QStringLiteral("theirs-a")));
  QCOMPARE(pList->SelectedRow(), a);
  QVERIFY(MarkTip(pList, a).startsWith(QLatin1String("Changed by admin from ")));
  // value(0) yields an invalid size for an icon without sizes, so a missing image fails the
  // comparison instead of indexing out of range.
  const QIcon paired =
      pList->Model()->data(pList->Model()->index(a, 0), Qt::DecorationRole).value<QIcon>();
  QCOMPARE(paired.availableSizes().value(0), QSize(32, 16));  // the mark beside the image

  // Changed here: keeps the user's values and its changed mark.
  const int b = editor.ObjectRow(QStringLiteral("b"));
  QCOMPARE(MarkOf(pList, b), CRemoteMark::kChanged);
  QCOMPARE(ObjectString(pList->Model()->Record(b)->m_hObject, "comments"),
           QStringLiteral("mine-b"));
  QVERIFY(pList->Editor().IsChanged(b));

  // A row deleted elsewhere stays in the list with a mark; had it been removed, ObjectRow would
  // give -1 as it does for new-1.
  const int zulu = editor.ObjectRow(QStringLiteral("zulu"));
  QCOMPARE(MarkOf(pList, zulu), CRemoteMark::kDeleted);
  QVERIFY(MarkTip(pList, zulu).startsWith(QLatin1String("Deleted on the server by admin")));
  QCOMPARE(MarkOf(pList, editor.ObjectRow(QStringLiteral("example"))), CRemoteMark::kNone);

  // Created elsewhere: counted in the status bar, not listed.
  QCOMPARE(editor.ObjectRow(QStringLiteral("new-1")), -1);
  // The status bar is waited for separately, because the list's own text may be ready before the
  // pane shows it.
  const QString count = QStringLiteral("2 new objects in hosts - Refresh to show them");
  QVERIFY(
      QTest::qWaitFor([&] { return editor.Frame()->StatusPanes()->MessageText() == count; }, 5000));
}

void NoticesTest::readOnlySessionSeesTheMarks() {
  std::unique_ptr<TestServer> server = StartServer();
  QVERIFY(server);
  Editor editor({{QString::fromStdString(server->Address()), QStringLiteral("reader"),
                  QLatin1String(kPassword)}});
  QVERIFY(editor.Started());
  QCOMPARE(editor.App().m_bReadOnly, 1);
  editor.SelectTable(QStringLiteral("hosts"));
  QVERIFY(OtherAdmin(*server, "example", "comments=elsewhere"));
  CObjectsListView* pList = editor.Objects();
  // The row number is looked up once, before the notice, and used after it: a change made
  // elsewhere must not move the row.
  const int row = editor.ObjectRow(QStringLiteral("example"));
  QVERIFY(QTest::qWaitFor([&] { return MarkOf(pList, row) == CRemoteMark::kChanged; }, 10000));
  // Listed as a header only: the fields read when it is shown are the new ones.
  editor.SelectObject(QStringLiteral("example"));
  QCOMPARE(ObjectString(pList->Model()->Record(row)->m_hObject, "comments"),
           QStringLiteral("elsewhere"));
  QVERIFY(ShowsText(editor.Details()->model(), QStringLiteral("elsewhere")));
  // A change that came from outside is not an edit of this session, so it gives Save All nothing
  // to do.
  QVERIFY(!editor.IsEnabled(ID_FILE_SAVE_ALL));
}

void NoticesTest::resyncReadsTheTableAgainAfterTheSaveQuestion() {
  std::unique_ptr<TestServer> server = StartServer();
  QVERIFY(server);
  Editor editor({{QString::fromStdString(server->Address()), QStringLiteral("admin"),
                  QLatin1String(kPassword)}});
  QVERIFY(editor.Started());
  editor.SelectTable(QStringLiteral("hosts"));
  editor.SelectObject(QStringLiteral("a"));
  editor.ChangeSelectedComment(QStringLiteral("mine-a"));
  QVERIFY(OtherAdmin(*server, "late", "--create=host"));
  CObjectsListView* pList = editor.Objects();
  // Waits for the creation to be counted first. Otherwise the empty status text checked at the end
  // could simply mean that no notice had come yet.
  QVERIFY(QTest::qWaitFor([&] { return !pList->RemoteStatusText().isEmpty(); }, 10000));

  // The server dropped this session's notices: it says so with a resync,
  // which reaches the lists through the notification handler.
  CMessageScript script{eAnswerNo};
  editor.App().m_pNotificationHandler->OnServerNotice(CServerNotice{});
  // Created objects are only counted until the table is read again, so late getting a row proves
  // the reload.
  QVERIFY(QTest::qWaitFor([&] { return editor.ObjectRow(QStringLiteral("late")) >= 0; }, 5000));
  QCOMPARE(script.Shown().size(), size_t{1});
  QCOMPARE(script.Shown()[0].strText,
           QStringLiteral("1 objects in this table has changed. Do you want to save?"));
  // Answering No gives up the edit to a, so no changed row survives the reload.
  QCOMPARE(pList->GetChangedCount(), 0);
  QVERIFY(pList->RemoteStatusText().isEmpty());
  const int a = editor.ObjectRow(QStringLiteral("a"));
  // Only the loss of the local edit is checked, not which value the row holds in its place.
  QVERIFY(ObjectString(pList->Model()->Record(a)->m_hObject, "comments") !=
          QStringLiteral("mine-a"));
}

int main(int argc, char** argv) { return RunTests<NoticesTest>(argc, argv); }

#include "notices_test.moc"
