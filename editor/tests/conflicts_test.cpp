// The conflict view against a real varnik-server on 127.0.0.1, with a
// second client process writing or deleting the object behind the
// editor's back: the Save command through the router, then the dialog's
// own controls, as a user answers them.
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>

#include "editing/CConflictDlg.h"
#include "editing/CDeletedObjectDlg.h"
#include "resources/ResourceIds.h"
#include "server/testing/TestServer.h"
#include "session/CFwClientConnection.h"
#include "tests/EditorFixture.h"
#include "tests/FieldDialogDriver.h"
#include "tests/FieldsFixture.h"

using namespace editor_test;
using varnik::server::testing::TestServer;
using varnik::server::testing::TestServerOptions;

namespace {

// Shared by the server's account, the editor's login and the second client, which therefore also
// writes as admin.
const char* const kPassword = "Tq7-pass";
const QString kServices = QStringLiteral("Services");
const QString kHttp = QStringLiteral("http");
const QString kChangedText = QStringLiteral(
    "The object has been changed since you last read it. You would not be able to save your "
    "changes.");

// A number field as the server has it now (a new read); "none" when the
// object or the field is missing.
QString ServerNumber(const QString& object, const char* fieldName) {
  HVORNDB db = CFwClientConnection::GetFwClientConnection()->GetVORNDatabase();
  HVORNTBL table = nullptr;
  HVORNOBJ obj = nullptr;
  HVORNCLASS cls = nullptr;
  HVORNFLD field = nullptr;
  tagVORN_FIELD_VALUE value{};
  QString text = QStringLiteral("none");
  // The chain stops at the first step that fails, leaving the text at "none" and the later handles
  // null. A field that is not a number gives "none" as well.
  if (VORNDbGetTable(db, "Services", &table) >= 0 &&
      VORNTblSyncGetObj(table, object.toUtf8().constData(), &obj) >= 0 &&
      VORNObjGetClass(obj, &cls) >= 0 && VORNClassGetField(cls, fieldName, &field) >= 0 &&
      VORNObjGetFieldValue(obj, field, &value) >= 0) {
    if (value.type == VORN_VT_NUMBER) text = QString::number(value.u.n);
    if (value.type == VORN_VT_UNUMBER) text = QString::number(value.u.un);
    if (value.type == VORN_VT_NUMBER64) text = QString::number(value.u.n64);
    if (value.type == VORN_VT_UNUMBER64) text = QString::number(value.u.un64);
  }
  // Reached on success and failure alike, which is why the value and all the handles are
  // initialised above.
  VORNReleaseFieldValue(&value);
  VORNHandleRelease(field);
  VORNHandleRelease(cls);
  VORNHandleRelease(obj);
  VORNHandleRelease(table);
  return text;
}

// What the conflict dialog showed when it opened.
struct ShownConflict {
  QStringList fields;  // in the dialog's order
  QStringList reads;   // the values as read
  QList<bool> highlighted;
  QStringList choices;  // "mine", "theirs" or "" per row
  bool bOkEnabled = false;
  QString changedBy;
  size_t nMessagesBefore = 0;  // message boxes shown before it opened
};

// Call it before clicking anything, or it records the answers instead of the defaults. A row where
// neither button is checked gives an empty choice, which is how a field still waiting for an
// answer shows.
ShownConflict Observe(const CConflictDlg* pDialog, const CMessageScript& script) {
  ShownConflict shown;
  auto* pTable = pDialog->findChild<QTableWidget*>(QStringLiteral("fields"));
  for (int row = 0; row < pDialog->RowCount(); ++row) {
    shown.fields << pTable->item(row, 0)->text();
    shown.reads << pTable->item(row, 1)->text();
    shown.highlighted << pDialog->IsHighlighted(row);
    shown.choices << (pDialog->MineButton(row)->isChecked()     ? QStringLiteral("mine")
                      : pDialog->TheirsButton(row)->isChecked() ? QStringLiteral("theirs")
                                                                : QString());
  }
  shown.bOkEnabled = pDialog->OkButton()->isEnabled();
  shown.changedBy = pDialog->ChangedByText();
  // Counted while the dialog is open, so the tests can tell messages shown before it from later
  // ones.
  shown.nMessagesBefore = script.Shown().size();
  return shown;
}

}  // namespace

class ConflictsTest : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();
  void defaultsThenOkSavesTheMerge();
  void secondConflictDuringOkOpensTheViewAgain();
  void cancelKeepsTheEditsAndTheMark();
  void readStateMovesOnWithEachSave();
  void saveAllOffersTheViewForEachRefusedRow();
  void deletedElsewhere_data();
  void deletedElsewhere();

 private:
  // Logs in, shows http and edits its fields through the Edit command.
  void StartAndEdit(const std::vector<std::pair<QString, QString>>& edits);
  // Another client writes the object (or deletes it: "--delete").
  void ChangeElsewhere(const char* assignments);
  // The Save command on the objects list, through the router.
  void Save();

  std::unique_ptr<TestServer> m_pServer;
  // Declared after the server so that it is destroyed first, the same order that cleanup() uses.
  std::unique_ptr<Editor> m_pEditor;
};

// A fresh server for each test and data row, filled from the sample data, so one test's writes do
// not reach the next. If it does not start, the pointer is null and the error text becomes the
// failure message.
void ConflictsTest::init() {
  TestServerOptions options;
  options.schemaDir = (FixtureDataDir() + QStringLiteral("/schema")).toStdString();
  options.sampleDir = (FixtureDataDir() + QStringLiteral("/sample")).toStdString();
  options.accounts = {{"admin", kPassword, false}};
  std::string error;
  m_pServer = TestServer::Start(options, &error);
  QVERIFY2(m_pServer, error.c_str());
}

// The editor goes first, while the server it is logged in to is still running.
void ConflictsTest::cleanup() {
  m_pEditor.reset();
  m_pServer.reset();
}

void ConflictsTest::StartAndEdit(const std::vector<std::pair<QString, QString>>& edits) {
  m_pEditor = std::make_unique<Editor>(
      std::vector<LoginAttempt>{{QString::fromStdString(m_pServer->Address()),
                                 QStringLiteral("admin"), QLatin1String(kPassword)}});
  QVERIFY(m_pEditor->Started());
  Show(*m_pEditor, kServices, kHttp);
  // The edits are made one at a time through the field dialog and are not saved. Each text must be
  // written the way the editor shows it, because it is compared with the field's value afterwards.
  for (const auto& [field, text] : edits) {
    SelectField(*m_pEditor, RowOfField(*m_pEditor, field));
    FieldDialogDriver driver;
    // The answer is registered before the command runs, since the command brings up the dialog
    // that it has to deal with.
    driver.Expect(kFieldValueDlg, TypeAndOk("valueEdit", text));
    QVERIFY(Run(*m_pEditor, ID_FIELD_EDIT));
    QCOMPARE(ValueOf(*m_pEditor, field), text);
  }
  // The tests start from an object with unsaved changes; without the mark the later Save would
  // have nothing to write.
  QVERIFY(SelectedObjectChanged(*m_pEditor));
}

// Assignments are separated by semicolons, as in "port=9090;total=42". The write is checked before
// returning, so a test can rely on the server having moved on.
void ConflictsTest::ChangeElsewhere(const char* assignments) {
  QVERIFY(LockHolder(m_pServer->Address(), kPassword, "Services", "http", assignments).Written());
}

// Execute gets no view here, so the objects list is made the active one first; after a field edit
// the command could otherwise go to another view.
void ConflictsTest::Save() {
  m_pEditor->App().Router().SetActiveView(m_pEditor->Objects());
  QVERIFY(m_pEditor->App().Router().Execute(ID_OBJECT_SAVE));
}

void ConflictsTest::defaultsThenOkSavesTheMerge() {
  // level: only mine; port: both; total: only theirs; bytes: neither.
  StartAndEdit({{QStringLiteral("level"), QStringLiteral("50")},
                {QStringLiteral("port"), QStringLiteral("8080")}});
  ChangeElsewhere("port=9090;total=42");
  // No answers are scripted. The script is there to record which messages were shown, and when.
  CMessageScript script;
  ShownConflict shown;
  bool bOkAfterChoice = false;
  FieldDialogDriver driver;
  // Runs inside Save(), while the dialog is open, so everything to be checked later is copied into
  // the locals above.
  driver.Expect("conflictDialog", [&](QDialog* pDialog) {
    auto* pConflict = static_cast<CConflictDlg*>(pDialog);
    shown = Observe(pConflict, script);
    // Row 0 is port, the field both sides changed and the one without a default.
    pConflict->MineButton(0)->click();
    // Has to be read before OK is clicked, as that click closes the dialog.
    bOkAfterChoice = pConflict->OkButton()->isEnabled();
    pConflict->OkButton()->click();
  });
  Save();
  // Zero means that the expected dialog really opened; otherwise "shown" would be empty and the
  // checks below would say nothing useful.
  QCOMPARE(driver.Pending(), 0);

  QCOMPARE(shown.nMessagesBefore, size_t{1});  // the save's own message first
  QCOMPARE(script.Shown()[0].strText, kChangedText);
  // Port leads because both changed it, and the other two follow. Bytes, changed by nobody, has no
  // row.
  QCOMPARE(shown.fields, (QStringList{"port", "level", "total"}));
  QCOMPARE(shown.highlighted, (QList<bool>{true, false, false}));
  QCOMPARE(shown.choices, (QStringList{"", "mine", "theirs"}));
  QVERIFY(!shown.bOkEnabled);
  QVERIFY(bOkAfterChoice);
  QVERIFY2(shown.changedBy.startsWith(QStringLiteral("Changed by admin from ")),
           qPrintable(shown.changedBy));
  // The text goes on with a place and a time; ending in " at " would mean that the time is
  // missing.
  QVERIFY(!shown.changedBy.endsWith(QStringLiteral(" at ")));

  // Port is 8080 and not 9090 because mine was chosen, level is the user's 50, total the other
  // client's 42, and bytes still has its sample value.
  QCOMPARE(ServerNumber(kHttp, "port"), QStringLiteral("8080"));
  QCOMPARE(ServerNumber(kHttp, "level"), QStringLiteral("50"));
  QCOMPARE(ServerNumber(kHttp, "total"), QStringLiteral("42"));
  QCOMPARE(ServerNumber(kHttp, "bytes"), QStringLiteral("7"));
  QVERIFY(!SelectedObjectChanged(*m_pEditor));
  // The editor now holds the merged object, including the value that came from the other client.
  QCOMPARE(ValueOf(*m_pEditor, QStringLiteral("total")), QStringLiteral("42"));
  // Still the one message from before the dialog, so the merged save went through at the first
  // try.
  QCOMPARE(script.Shown().size(), size_t{1});
  QVERIFY(TakeReports().empty());
}

void ConflictsTest::secondConflictDuringOkOpensTheViewAgain() {
  StartAndEdit({{QStringLiteral("level"), QStringLiteral("50")}});
  ChangeElsewhere("level=60");
  CMessageScript script;
  ShownConflict second;
  FieldDialogDriver driver;
  driver.Expect("conflictDialog", [&](QDialog* pDialog) {
    auto* pConflict = static_cast<CConflictDlg*>(pDialog);
    pConflict->MineButton(0)->click();
    // This write comes after the view compared the objects, so the OK below saves on top of a
    // version that is already out of date and is refused in turn.
    ChangeElsewhere("total=42");  // while the view is open
    pConflict->OkButton()->click();
  });
  // Expectations are used in the order they were added, so this one answers the second view.
  driver.Expect("conflictDialog", [&](QDialog* pDialog) {
    auto* pConflict = static_cast<CConflictDlg*>(pDialog);
    second = Observe(pConflict, script);
    pConflict->OkButton()->click();
  });
  Save();
  QCOMPARE(driver.Pending(), 0);

  // One message for the first refused save and one for the refused OK, both before the second view
  // opened.
  QCOMPARE(second.nMessagesBefore, size_t{2});
  QCOMPARE(script.Shown()[1].strText, kChangedText);
  // The answer given stays; the new change is the server's alone.
  QCOMPARE(second.fields, (QStringList{"level", "total"}));
  QCOMPARE(second.choices, (QStringList{"mine", "theirs"}));
  // Level kept its answer and total has its default, so OK can be clicked without choosing
  // anything again.
  QVERIFY(second.bOkEnabled);
  QCOMPARE(ServerNumber(kHttp, "level"), QStringLiteral("50"));
  QCOMPARE(ServerNumber(kHttp, "total"), QStringLiteral("42"));
  QVERIFY(!SelectedObjectChanged(*m_pEditor));
}

void ConflictsTest::cancelKeepsTheEditsAndTheMark() {
  StartAndEdit({{QStringLiteral("level"), QStringLiteral("50")}});
  ChangeElsewhere("level=60");
  CMessageScript script;
  // Starts as true so that the check below fails if the dialog never ran and nothing was recorded.
  bool bOkEnabled = true;
  FieldDialogDriver driver;
  driver.Expect("conflictDialog", [&](QDialog* pDialog) {
    bOkEnabled = OkButton(pDialog)->isEnabled();
    CancelButton(pDialog)->click();
  });
  Save();
  QCOMPARE(driver.Pending(), 0);
  QVERIFY(!bOkEnabled);
  QVERIFY(SelectedObjectChanged(*m_pEditor));
  QCOMPARE(ValueOf(*m_pEditor, QStringLiteral("level")), QStringLiteral("50"));
  // Cancel wrote nothing: the server keeps the other client's 60 while the editor still shows the
  // user's 50.
  QCOMPARE(ServerNumber(kHttp, "level"), QStringLiteral("60"));

  // Saving again asks again; theirs this time.
  driver.Expect("conflictDialog", [&](QDialog* pDialog) {
    auto* pConflict = static_cast<CConflictDlg*>(pDialog);
    // Level is the only difference, so choosing theirs leaves the object as the server has it: the
    // mark goes and the editor shows 60.
    pConflict->TheirsButton(0)->click();
    pConflict->OkButton()->click();
  });
  Save();
  QCOMPARE(driver.Pending(), 0);
  QVERIFY(!SelectedObjectChanged(*m_pEditor));
  QCOMPARE(ValueOf(*m_pEditor, QStringLiteral("level")), QStringLiteral("60"));
}

void ConflictsTest::readStateMovesOnWithEachSave() {
  StartAndEdit({{QStringLiteral("level"), QStringLiteral("50")}});
  // Nobody else has written yet, so this save goes through and no dialog is expected. It makes 50
  // the state that later changes are compared with.
  Save();
  QVERIFY(!SelectedObjectChanged(*m_pEditor));
  SelectField(*m_pEditor, RowOfField(*m_pEditor, QStringLiteral("level")));
  FieldDialogDriver driver;
  driver.Expect(kFieldValueDlg, TypeAndOk("valueEdit", QStringLiteral("70")));
  QVERIFY(Run(*m_pEditor, ID_FIELD_EDIT));
  // Now there are three different values: 50 as saved, 70 typed by the user and 60 from the other
  // client.
  ChangeElsewhere("level=60");
  CMessageScript script;
  ShownConflict shown;
  driver.Expect("conflictDialog", [&](QDialog* pDialog) {
    shown = Observe(static_cast<CConflictDlg*>(pDialog), script);
    CancelButton(pDialog)->click();
  });
  Save();
  QCOMPARE(driver.Pending(), 0);
  // Read as the first save left it, not as first read.
  QCOMPARE(shown.fields, QStringList{QStringLiteral("level")});
  // A read copy left over from before the first save would show the older value here instead of
  // 50.
  QCOMPARE(shown.reads, QStringList{QStringLiteral("50")});
}

void ConflictsTest::saveAllOffersTheViewForEachRefusedRow() {
  // Logs in by hand because StartAndEdit works on a single object of Services, and this test needs
  // two changed rows in hosts.
  m_pEditor = std::make_unique<Editor>(
      std::vector<LoginAttempt>{{QString::fromStdString(m_pServer->Address()),
                                 QStringLiteral("admin"), QLatin1String(kPassword)}});
  QVERIFY(m_pEditor->Started());
  m_pEditor->SelectTable(QStringLiteral("hosts"));
  for (const char* name : {"b", "a"}) {
    m_pEditor->SelectObject(QString::fromLatin1(name));
    // Each row is edited here first and then written by the other client, so both saves are
    // refused: "mine a" against "theirs a", and the same for b.
    m_pEditor->ChangeSelectedComment(QStringLiteral("mine ") + QLatin1String(name));
    QVERIFY(LockHolder(m_pServer->Address(), kPassword, "hosts", name,
                       (std::string("comments=theirs ") + name).c_str())
                .Written());
  }
  CMessageScript script;
  QStringList asked;
  size_t nMessagesBefore = 0;
  // One handler serves both dialogs, because the order in which the rows are offered is not fixed.
  // It tells them apart by the name in the headline, saves a with mine and cancels b.
  auto answer = [&](QDialog* pDialog) {
    // Counted at the first dialog only; by then the messages for both rows must have been shown.
    if (asked.isEmpty()) nMessagesBefore = script.Shown().size();
    auto* pConflict = static_cast<CConflictDlg*>(pDialog);
    const bool bA = pDialog->findChild<QLabel*>(QStringLiteral("headline"))->text().contains("'a'");
    asked << (bA ? QStringLiteral("a") : QStringLiteral("b"));
    if (!bA) return CancelButton(pDialog)->click();
    pConflict->MineButton(0)->click();
    pConflict->OkButton()->click();
  };
  FieldDialogDriver driver;
  driver.Expect("conflictDialog", answer).Expect("conflictDialog", answer);
  QVERIFY(m_pEditor->App().Router().Execute(ID_FILE_SAVE_ALL));
  QCOMPARE(driver.Pending(), 0);
  // Sorted so that the check does not depend on which row was asked about first.
  asked.sort();
  QCOMPARE(asked, (QStringList{"a", "b"}));
  // Both warnings first, then the views.
  QCOMPARE(nMessagesBefore, size_t{2});
  QCOMPARE(script.Shown().size(), size_t{2});
  const QString hosts = QStringLiteral("hosts"), comments = QStringLiteral("comments");
  QCOMPARE(ServerString(hosts, QStringLiteral("a"), comments), QStringLiteral("mine a"));
  // The cancelled row was not written, so the server still has the other client's text.
  QCOMPARE(ServerString(hosts, QStringLiteral("b"), comments), QStringLiteral("theirs b"));
  QCOMPARE(m_pEditor->Objects()->GetChangedCount(), 1);  // b keeps its edit
  QVERIFY(ShowsChangedImage(m_pEditor->Objects(), m_pEditor->ObjectRow(QStringLiteral("b"))));
}

void ConflictsTest::deletedElsewhere_data() {
  QTest::addColumn<bool>("createAgain");
  QTest::newRow("create it again with my values") << true;
  QTest::newRow("discard my changes") << false;
}

// Both rows refuse the same save of an object that is gone, and differ in the button that is
// clicked.
void ConflictsTest::deletedElsewhere() {
  QFETCH(bool, createAgain);
  StartAndEdit({{QStringLiteral("level"), QStringLiteral("50")}});
  ChangeElsewhere("--delete");
  CMessageScript script;
  size_t nReportsBefore = 0;
  FieldDialogDriver driver;
  driver.Expect("deletedObjectDialog", [&](QDialog* pDialog) {
    // TakeReports hands over the reports so far and empties the list, so the later check that it
    // is empty covers what came after the dialog opened.
    nReportsBefore = TakeReports().size();
    auto* pDeleted = static_cast<CDeletedObjectDlg*>(pDialog);
    (createAgain ? pDeleted->CreateAgainButton() : pDeleted->DiscardButton())->click();
  });
  Save();
  QCOMPARE(driver.Pending(), 0);
  QCOMPARE(nReportsBefore, size_t{1});  // the save's own message first
  // A save refused because the object was deleted is told through a report, not through a message
  // box as for a changed object.
  QVERIFY(script.Shown().empty());
  QVERIFY(TakeReports().empty());
  // Creating it again puts the object back on the server with the user's level, and the row is no
  // longer marked as changed.
  if (createAgain) {
    QCOMPARE(ServerNumber(kHttp, "level"), QStringLiteral("50"));
    QCOMPARE(ServerNumber(kHttp, "total"), QStringLiteral("-5"));  // the rest as read
    QVERIFY(m_pEditor->ObjectNames().contains(kHttp));
    QVERIFY(!SelectedObjectChanged(*m_pEditor));
  } else {
    // "none" because the object can no longer be read: discarding also takes the row, with its
    // unsaved edit, out of the list.
    QCOMPARE(ServerNumber(kHttp, "level"), QStringLiteral("none"));
    QVERIFY(!m_pEditor->ObjectNames().contains(kHttp));
    QCOMPARE(m_pEditor->Objects()->GetChangedCount(), 0);
  }
}

EDITOR_TEST_MAIN(ConflictsTest)
#include "conflicts_test.moc"
