// The editing core without a window: the branches of the save protocol
// (written; changed since read; deleted since read; refused write; locked by another session,
// with the holder named), new objects, deletes and refreshes, against the
// embedded fixture database (and one real server for the second session).
#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include "editing/CObjectsEditor.h"
#include "server/testing/TestServer.h"
#include "session/CFwClientConnection.h"
#include "tests/ServerObjects.h"

using namespace editor_test;

namespace {

// Drives CObjectsEditor through saves, deletes and refreshes and checks each outcome in three
// places: the returned result with its notices, the editor's own record of changed rows, and the
// text the server holds afterwards. Before each test init() connects to a fresh embedded database
// and makes a new editor. A typical test loads rows, alters the client's copy, calls MarkChanged,
// perhaps changes the server through a second copy, and then acts. The connection is one shared
// object, so the editor has to be gone before it is disconnected or connected elsewhere.
const QString kHosts = QStringLiteral("hosts");
const QString kComments = QStringLiteral("comments");
// MarkChanged gives this text alone as a warning, while a save puts it at the start of a longer
// report. It is compared character by character.
const char* const kLockedText =
    "The Object you are changing is locked. You would not be able to save it if the lock "
    "remains.";
const char* const kChangedText =
    "The object has been changed since you last read it. You would not be able to save your "
    "changes.";

// Asked for on every call and not stored, because each test connects anew.
HVORNDB Database() { return CFwClientConnection::GetFwClientConnection()->GetVORNDatabase(); }

// Reads the objects from the table into the editor's rows, in this order.
bool Load(CObjectsEditor& editor, const QStringList& names) {
  HVORNTBL table = nullptr;
  if (VORNDbGetTable(Database(), "hosts", &table) < 0) return false;
  bool bAll = true;
  for (const QString& name : names) {
    // A name that cannot be read makes the result false, but the names after it are still loaded.
    // The object handle is handed to the row and not released here; the last argument says that
    // the row is not a new object.
    HVORNOBJ object = nullptr;
    if (VORNTblSyncGetObj(table, name.toUtf8().constData(), &object) < 0)
      bAll = false;
    else
      editor.InsertObject(editor.Model().rowCount(), object, false);
  }
  VORNHandleRelease(table);
  return bAll;
}

// Gives -1 for a name that is not loaded. The tests pass the result straight on as a row number,
// so they must load the name first.
int RowOf(const CObjectsEditor& editor, const QString& name) {
  for (int row = 0; row < editor.Model().rowCount(); ++row)
    if (editor.Model().NameText(row) == name) return row;
  return -1;
}

// The comment as the row's own (client) copy has it.
QString ClientComment(const CObjectsEditor& editor, int row) {
  return editor_test::ObjectString(editor.Model().Record(row)->m_hObject, "comments");
}

// A reference into a table that does not exist: the server refuses the write.
bool AddDanglingMember(HVORNOBJ object) {
  HVORNCLASS cls = nullptr;
  HVORNFLD field = nullptr;
  CVORNFieldValue members;
  // Each call needs the handle that the one before it fetched, so the chain stops at the first
  // failure.
  bool bAdded = VORNObjGetClass(object, &cls) >= 0 &&
                VORNClassGetField(cls, "members", &field) >= 0 &&
                VORNObjGetFieldValue(object, field, &members) >= 0;
  if (bAdded) {
    // Holds the reference whose handle is put into the element below, so it has to live until Add
    // returns.
    VORNRef nowhere("no_such_table", "x");
    tagVORN_FIELD_VALUE element{};
    // The type tells which member of the union u is set, so the two lines must agree.
    element.type = VORN_VT_REFERENCE;
    element.u.ref = nowhere.Handle();
    // No call sets the field afterwards: the element is added through the value obtained from the
    // object, and the tests of refused writes rely on it reaching that object.
    bAdded = VORNCntr(members).Add(element) >= 0;
  }
  VORNHandleRelease(field);
  VORNHandleRelease(cls);
  return bAdded;
}

// Deletes the object of the hosts table from a second copy of it.
bool DeleteOnServer(const QString& name) {
  HVORNTBL table = nullptr;
  HVORNOBJ copy = nullptr;
  // The delete goes through a handle of its own, so a row in the editor keeps the copy it read
  // earlier. The reads accept any status that is not negative, but the delete must return exactly
  // VORN_S_OK.
  const bool deleted = VORNDbGetTable(Database(), "hosts", &table) >= 0 &&
                       VORNTblSyncGetObj(table, name.toUtf8().constData(), &copy) >= 0 &&
                       VORNObjSyncDelete(copy) == VORN_S_OK;
  VORNHandleRelease(copy);
  VORNHandleRelease(table);
  return deleted;
}

}  // namespace

// Qt Test calls initTestCase once, and init and cleanup around every test function and every data
// row, so the four save cases do not see each other's changes.
class EditingTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void init();
  void cleanup();
  void saveProtocol_data();
  void saveProtocol();
  void saveChangedObjectsReportsRefusedWritesTogether();
  void lockedByAnotherSessionNamesTheHolder();
  void newObjectIsWrittenWithoutLockThenLikeAnyOther();
  void newObjectWhoseNameExistsIsRefused();
  void deleteOfAChangedRow();
  void deleteOfANewRowStaysOnTheClient();
  void refreshWhoseSaveFailsKeepsTheChanges();
  void refreshAnsweredNoDropsTheChanges();

 private:
  // The editor with the fixture's objects a and b, a changed on the client.
  void EditA(const QString& text);

  // Holds the database files of all tests and removes them when the test object is destroyed.
  QTemporaryDir m_home;
  // Raised before use, so the files are db1.sqlite, db2.sqlite and so on, and no test opens the
  // file of an earlier one.
  int m_nDatabases = 0;
  std::unique_ptr<CObjectsEditor> m_pEditor;
};

// Runs before the first init(), so the variable is set before any Connect can make a database.
void EditingTest::initTestCase() {
  QVERIFY(m_home.isValid());
  // New embedded databases are made from the fixture.
  qputenv("VARNIK_DATA_DIR", EDITOR_TEST_DATA_DIR);
}

// The path must be set before Connect, which uses it for the embedded server. If connecting fails,
// Qt Test skips the test function, so no test runs with an empty m_pEditor.
void EditingTest::init() {
  CFwClientConnection* connection = CFwClientConnection::GetFwClientConnection();
  connection->SetLocalDatabasePath(QDir(m_home.path())
                                       .filePath(QStringLiteral("db%1.sqlite").arg(++m_nDatabases))
                                       .toStdString());
  std::string message;
  QCOMPARE(connection->Connect(CFwClientConnection::kEmbeddedServer, "admin", "", &message),
           VORN_S_OK);
  m_pEditor = std::make_unique<CObjectsEditor>(false);
}

// The editor goes first because its rows hold objects read over this connection. The lock test
// also calls this itself and disconnects at its end, so Disconnect has to accept a call when
// nothing is connected.
void EditingTest::cleanup() {
  m_pEditor.reset();
  CFwClientConnection::GetFwClientConnection()->Disconnect();
}

// Changes only the client's copy; the server still has "first". Setting the text and MarkChanged
// are separate steps, and it is MarkChanged that enters the row among the changed ones and probes
// its lock. Object b is loaded as well, so that tests can see what happens to another row.
void EditingTest::EditA(const QString& text) {
  QVERIFY(Load(*m_pEditor, {QStringLiteral("a"), QStringLiteral("b")}));
  const int row = RowOf(*m_pEditor, QStringLiteral("a"));
  QVERIFY(SetObjectString(m_pEditor->Model().Record(row)->m_hObject, "comments", text));
  QVERIFY(m_pEditor->MarkChanged(row).empty());  // nobody else holds its lock
  QVERIFY(m_pEditor->IsChanged(row));
}

// What happens between reading the object and saving it. kRefusedWrite is the odd one: nothing
// changes on the server, but the client's copy gets content that the server will not take.
enum class Meanwhile { kNothing, kChangedOnServer, kRefusedWrite, kDeletedOnServer };
Q_DECLARE_METATYPE(Meanwhile)

void EditingTest::saveProtocol_data() {
  // An empty text means that nothing of that kind may appear, and no case sets both warning and
  // reportStart. The comment on the server is checked in every case.
  QTest::addColumn<Meanwhile>("meanwhile");
  QTest::addColumn<bool>("written");
  QTest::addColumn<QString>("warning");       // the one notice, if any
  QTest::addColumn<QString>("reportStart");   // or the one report's start
  QTest::addColumn<QString>("failureStart");  // the failure text's start, if any
  QTest::addColumn<QString>("onServer");
  QTest::newRow("written") << Meanwhile::kNothing << true << QString() << QString() << QString()
                           << QStringLiteral("mine");
  QTest::newRow("changed since read")
      << Meanwhile::kChangedOnServer << false << QString::fromUtf8(kChangedText) << QString()
      << QString() << QStringLiteral("theirs");
  // A refused write gives no notice from SaveObject, only the failure text. SaveChangedObjects is
  // what turns such texts into a report.
  QTest::newRow("refused write") << Meanwhile::kRefusedWrite << false << QString() << QString()
                                 << QStringLiteral("Failure in updating object a. ")
                                 << QStringLiteral("first");
  // "<missing>" is what ServerString gives for an object that the table no longer has.
  QTest::newRow("deleted since read")
      << Meanwhile::kDeletedOnServer << false << QString() << QStringLiteral("Cannot get object. ")
      << QString() << QStringLiteral("<missing>");
}

void EditingTest::saveProtocol() {
  QFETCH(Meanwhile, meanwhile);
  QFETCH(bool, written);
  QFETCH(QString, warning);
  QFETCH(QString, reportStart);
  QFETCH(QString, failureStart);
  QFETCH(QString, onServer);
  EditA(QStringLiteral("mine"));
  const int row = RowOf(*m_pEditor, QStringLiteral("a"));
  // Time and version are taken before anything happens on the server, so they describe the copy
  // that the row was read with.
  const int64_t readTime = m_pEditor->Model().Record(row)->m_tModified;
  const uint64_t readVersion =
      CObjectsEditor::ReadVersion(m_pEditor->Model().Record(row)->m_hObject);
  QVERIFY(readVersion > 0);
  if (meanwhile == Meanwhile::kChangedOnServer)
    QVERIFY(ChangeOnServer(kHosts, QStringLiteral("a"), kComments, QStringLiteral("theirs")));
  if (meanwhile == Meanwhile::kRefusedWrite) {
    // Puts the fixture's text back, so that the dangling member is the only difference from the
    // server's object.
    QVERIFY(SetObjectString(m_pEditor->Model().Record(row)->m_hObject, "comments",
                            QStringLiteral("first")));
    QVERIFY(AddDanglingMember(m_pEditor->Model().Record(row)->m_hObject));
  }
  if (meanwhile == Meanwhile::kDeletedOnServer) QVERIFY(DeleteOnServer(QStringLiteral("a")));

  const CEditResult result = m_pEditor->SaveObject(row);
  QCOMPARE(result.bDone, written);
  // One notice is expected if either text is set, otherwise none. The refused write has neither,
  // so it must give 0 notices although the save was not done.
  QCOMPARE(result.notices.size(), size_t(warning.isEmpty() && reportStart.isEmpty() ? 0 : 1));
  if (!warning.isEmpty()) {
    QCOMPARE(result.notices[0].eKind, CEditNotice::kWarning);
    QCOMPARE(result.notices[0].strText, warning);
  }
  if (!reportStart.isEmpty()) {
    QCOMPARE(result.notices[0].eKind, CEditNotice::kReport);
    QVERIFY2(result.notices[0].strText.startsWith(reportStart),
             qPrintable(result.notices[0].strText));
  }
  // An empty start needs a test of its own, since every string starts with the empty string and
  // any failure text would pass.
  QVERIFY2(failureStart.isEmpty() ? result.strFailure.isEmpty()
                                  : result.strFailure.startsWith(failureStart),
           qPrintable(result.strFailure));
  // A save that did not go through leaves the row changed, so the user's work is still there for
  // another try.
  QCOMPARE(m_pEditor->IsChanged(row), !written);
  QCOMPARE(m_pEditor->GetChangedCount(), written ? 0 : 1);
  QCOMPARE(ServerString(kHosts, QStringLiteral("a"), kComments), onServer);
  if (written) {
    // The time is the server's clock (the same second is likely); the
    // version always moves on.
    QVERIFY(m_pEditor->Model().Record(row)->m_tModified >= readTime);
    QVERIFY(CObjectsEditor::ReadVersion(m_pEditor->Model().Record(row)->m_hObject) > readVersion);
  }
}

void EditingTest::saveChangedObjectsReportsRefusedWritesTogether() {
  CEditNotices notices;
  // The list stays empty here, so the single notice found after the second call comes from that
  // call alone.
  QCOMPARE(m_pEditor->SaveChangedObjects(notices), 0);  // nothing changed: nothing done
  QVERIFY(notices.empty());

  EditA(QStringLiteral("refused"));
  // Added after MarkChanged, so the row is already known as changed and SaveChangedObjects will
  // try to write it.
  QVERIFY(AddDanglingMember(m_pEditor->Model().Record(RowOf(*m_pEditor, "a"))->m_hObject));
  const int b = RowOf(*m_pEditor, QStringLiteral("b"));
  QVERIFY(SetObjectString(m_pEditor->Model().Record(b)->m_hObject, "comments",
                          QStringLiteral("saved")));
  QVERIFY(m_pEditor->MarkChanged(b).empty());

  // Returns 0 here too although b is written, so the result is not the number of saved objects.
  // The refusal of a does not keep b from being saved, and a alone stays changed.
  QCOMPARE(m_pEditor->SaveChangedObjects(notices), 0);
  QCOMPARE(notices.size(), size_t(1));
  QCOMPARE(notices[0].eKind, CEditNotice::kReport);
  QVERIFY2(notices[0].strText.startsWith(QStringLiteral("Failure in updating object a.")),
           qPrintable(notices[0].strText));
  QCOMPARE(m_pEditor->GetChangedCount(), 1);
  QVERIFY(!m_pEditor->IsChanged(b));
  QCOMPARE(ServerString(kHosts, QStringLiteral("b"), kComments), QStringLiteral("saved"));
}

void EditingTest::lockedByAnotherSessionNamesTheHolder() {
  // A second session needs a real server; this one replaces the embedded
  // connection for the test.
  cleanup();
  const char* const kPassword = "Tq7-pass";
  varnik::server::testing::TestServerOptions options;
  options.schemaDir = EDITOR_TEST_DATA_DIR "/schema";
  options.sampleDir = EDITOR_TEST_DATA_DIR "/sample";
  options.accounts = {{"admin", kPassword, false}};
  std::string error;
  // Start gives an empty pointer on failure and puts the reason in error.
  auto server = varnik::server::testing::TestServer::Start(options, &error);
  QVERIFY2(server, error.c_str());
  std::string message;
  QCOMPARE(CFwClientConnection::GetFwClientConnection()->Connect(server->Address(), "admin",
                                                                 kPassword, &message),
           VORN_S_OK);
  m_pEditor = std::make_unique<CObjectsEditor>(false);
  QVERIFY(Load(*m_pEditor, {QStringLiteral("a")}));
  // The object was loaded before this session took the lock. The holder stays in scope to the end
  // of the test, so that both the probe and the save meet the lock.
  LockHolder other(server->Address(), kPassword, "hosts", "a");
  QVERIFY(other.Locked());

  QVERIFY(
      SetObjectString(m_pEditor->Model().Record(0)->m_hObject, "comments", QStringLiteral("mine")));
  // The probe only warns: the row counts as changed all the same, as the check after the save
  // shows.
  const CEditNotices probe = m_pEditor->MarkChanged(0);
  QCOMPARE(probe.size(), size_t(1));
  QCOMPARE(probe[0].eKind, CEditNotice::kWarning);
  QCOMPARE(probe[0].strText, QString::fromUtf8(kLockedText));

  const CEditResult result = m_pEditor->SaveObject(0);
  QVERIFY(!result.bDone);
  // A lock is told through the notice and not through the failure text, which belongs to writes
  // that the server refused.
  QVERIFY(result.strFailure.isEmpty());
  QCOMPARE(result.notices.size(), size_t(1));
  QCOMPARE(result.notices[0].eKind, CEditNotice::kReport);
  const QString text = result.notices[0].strText;
  // The report is the warning's text, a blank line and then the details, among them the holder's
  // name.
  QVERIFY2(text.startsWith(QString::fromUtf8(kLockedText) + QStringLiteral("\n\n")),
           qPrintable(text));
  QVERIFY2(text.contains(QStringLiteral("locked by administrator 'admin'")), qPrintable(text));
  QVERIFY(m_pEditor->IsChanged(0));
  QCOMPARE(ServerString(kHosts, QStringLiteral("a"), kComments), QStringLiteral("first"));
  // Done here and not left to cleanup(), because server is a local variable and is gone by the
  // time cleanup() runs.
  m_pEditor.reset();
  CFwClientConnection::GetFwClientConnection()->Disconnect();
}

void EditingTest::newObjectIsWrittenWithoutLockThenLikeAnyOther() {
  ObjectHandle created;
  const CEditResult made =
      m_pEditor->CreateObject(QStringLiteral("host"), QStringLiteral("fresh"), &created);
  QVERIFY(made.bDone);
  QVERIFY(made.notices.empty());
  QVERIFY(created);
  // Only on the client until its first save.
  QCOMPARE(ServerString(kHosts, QStringLiteral("fresh"), kComments), QStringLiteral("<missing>"));
  // release() gives the handle up to the row, and true marks the object as new.
  m_pEditor->InsertObject(0, created.release(), true);
  QVERIFY(m_pEditor->MarkChanged(0).empty());  // a new row's lock is not probed
  QCOMPARE(m_pEditor->GetChangedCount(), 1);

  CEditResult saved = m_pEditor->SaveObject(0);
  QVERIFY(saved.bDone);
  QVERIFY(saved.notices.empty());
  // The first save turns the row into an ordinary one, with a modification time read back from the
  // server.
  QCOMPARE(m_pEditor->Model().Record(0)->m_bNew, 0);
  QVERIFY(!m_pEditor->IsChanged(0));
  QVERIFY(m_pEditor->Model().Record(0)->m_tModified > 0);
  // An empty comment, unlike "<missing>", shows that the object now exists on the server.
  QCOMPARE(ServerString(kHosts, QStringLiteral("fresh"), kComments), QString());

  // Now an ordinary row: its next save takes the lock and tests the time
  // read back after the first write.
  QVERIFY(SetObjectString(m_pEditor->Model().Record(0)->m_hObject, "comments",
                          QStringLiteral("second")));
  QVERIFY(m_pEditor->MarkChanged(0).empty());
  // Changes the object after the row read it back, so the second save has to notice the newer
  // version. A row still treated as new would not be tested for this.
  QVERIFY(ChangeOnServer(kHosts, QStringLiteral("fresh"), kComments, QStringLiteral("theirs")));
  saved = m_pEditor->SaveObject(0);
  QVERIFY(!saved.bDone);
  QCOMPARE(saved.notices.size(), size_t(1));
  QCOMPARE(saved.notices[0].strText, QString::fromUtf8(kChangedText));
}

void EditingTest::newObjectWhoseNameExistsIsRefused() {
  ObjectHandle created;
  // No rows are loaded in this test, so the name is found in the database and not among the
  // editor's rows. On refusal the handle stays empty and there is nothing to insert.
  const CEditResult made =
      m_pEditor->CreateObject(QStringLiteral("host"), QStringLiteral("a"), &created);
  QVERIFY(!made.bDone);
  QVERIFY(!created);
  QCOMPARE(made.notices.size(), size_t(1));
  QCOMPARE(made.notices[0].eKind, CEditNotice::kReport);
  QCOMPARE(made.notices[0].strText, QStringLiteral("Object already in Database"));
}

void EditingTest::deleteOfAChangedRow() {
  EditA(QStringLiteral("mine"));
  // The unsaved change needs no save or answer first; it goes away together with the row.
  const CEditResult result = m_pEditor->DeleteRow(RowOf(*m_pEditor, "a"), kHosts);
  QVERIFY(result.bDone);
  QVERIFY(result.notices.empty());
  QCOMPARE(m_pEditor->GetChangedCount(), 0);  // no later question counts it
  QCOMPARE(m_pEditor->Model().rowCount(), 1);
  // Object b has moved up from row 1 to row 0, so a row number found before a delete must not be
  // used after it.
  QCOMPARE(m_pEditor->Model().NameText(0), QStringLiteral("b"));
  QCOMPARE(ServerString(kHosts, QStringLiteral("a"), kComments), QStringLiteral("<missing>"));

  // A table that cannot be read is reported; the row stays.
  const CEditResult again = m_pEditor->DeleteRow(0, QStringLiteral("no_such_table"));
  QVERIFY(!again.bDone);
  QCOMPARE(again.notices.size(), size_t(1));
  QVERIFY2(again.notices[0].strText.startsWith(QStringLiteral("Cannot get table. ")),
           qPrintable(again.notices[0].strText));
  QCOMPARE(m_pEditor->Model().rowCount(), 1);
}

// The object was never saved, so the server has nothing to delete. The row and its place in the
// count of changed rows still have to go.
void EditingTest::deleteOfANewRowStaysOnTheClient() {
  ObjectHandle created;
  QVERIFY(m_pEditor->CreateObject(QStringLiteral("host"), QStringLiteral("fresh"), &created).bDone);
  m_pEditor->InsertObject(0, created.release(), true);
  m_pEditor->MarkChanged(0);
  const CEditResult result = m_pEditor->DeleteRow(0, kHosts);
  QVERIFY(result.bDone);
  QCOMPARE(m_pEditor->Model().rowCount(), 0);
  QCOMPARE(m_pEditor->GetChangedCount(), 0);
}

void EditingTest::refreshWhoseSaveFailsKeepsTheChanges() {
  EditA(QStringLiteral("mine"));
  const int row = RowOf(*m_pEditor, QStringLiteral("a"));
  QVERIFY(ChangeOnServer(kHosts, QStringLiteral("a"), kComments, QStringLiteral("theirs")));

  // With true the changes are saved before the object is read again. The save meets the newer
  // version on the server, so the refresh stops there and the client's text is not overwritten.
  const CEditResult result = m_pEditor->RefreshRow(row, true);
  QVERIFY(!result.bDone);
  QCOMPARE(result.notices.size(), size_t(1));
  QCOMPARE(result.notices[0].strText, QString::fromUtf8(kChangedText));
  QVERIFY(m_pEditor->IsChanged(row));
  QCOMPARE(ClientComment(*m_pEditor, row), QStringLiteral("mine"));
}

void EditingTest::refreshAnsweredNoDropsTheChanges() {
  EditA(QStringLiteral("mine"));
  const int row = RowOf(*m_pEditor, QStringLiteral("a"));
  // With false the row is read again without a save, so the comment returns from "mine" to the
  // server's "first", without any notice.
  const CEditResult result = m_pEditor->RefreshRow(row, false);
  QVERIFY(result.bDone);
  QVERIFY(result.notices.empty());
  QVERIFY(!m_pEditor->IsChanged(row));
  QCOMPARE(ClientComment(*m_pEditor, row), QStringLiteral("first"));
}

// Runs with a QCoreApplication only, so these tests need no display and must not create widgets.
QTEST_GUILESS_MAIN(EditingTest)
#include "editing_test.moc"
