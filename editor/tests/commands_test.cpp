// The object commands through the main window, as a user reaches them
// (router, double-click, exit): New and Properties, the current row after
// Delete, Refresh answered Yes whose save fails, and the exit question with
// a failing save.
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>

#include "editing/CCreateObjectDlg.h"
#include "editing/CObjPropertiesDlg.h"
#include "resources/ResourceIds.h"
#include "tests/EditorFixture.h"

using namespace editor_test;

namespace {

const QString kHosts = QStringLiteral("hosts");
const QString kComments = QStringLiteral("comments");

// visualRect gives viewport coordinates, so the click goes to the viewport and not to the list
// itself. The row has to be scrolled into view, or the point falls outside it.
void DoubleClickRow(CObjectsListView* pList, int row) {
  const QRect cell = pList->visualRect(pList->Model()->index(row, 0));
  QTest::mouseDClick(pList->viewport(), Qt::LeftButton, {}, cell.center());
}

// Reads the object the list holds on the client, not the server's, so a test can tell whether the
// user's edit survived a refused save.
QString ClientComment(CObjectsListView* pList, int row) {
  return editor_test::ObjectString(pList->Model()->Record(row)->m_hObject, "comments");
}

}  // namespace

class CommandsTest : public QObject {
  Q_OBJECT

 private slots:
  void newAndPropertiesReachTheirDialogs();
  void doubleClickOpensProperties();
  void deleteLeavesTheSelectedRowCurrent();
  void refreshWhoseSaveFailsKeepsTheChanges();
  void exitWithAFailingSaveStaysOpen();
};

void CommandsTest::newAndPropertiesReachTheirDialogs() {
  Editor editor;
  QVERIFY(editor.Started());
  editor.SelectTable(kHosts);
  CObjectsListView* pList = editor.Objects();
  QVERIFY(editor.IsEnabled(ID_OBJECT_NEW, pList, eCmdSourceMenu));
  // Properties needs a selected row. SelectTable leaves none selected, so the command is greyed
  // here and enabled once "b" is selected below.
  QVERIFY(!editor.IsEnabled(ID_OBJECT_PROPERTIES, pList, eCmdSourceMenu));
  editor.SelectObject(QStringLiteral("b"));
  QVERIFY(editor.IsEnabled(ID_OBJECT_PROPERTIES, pList, eCmdSourceMenu));

  QString shownName;
  // The first lambda brings the dialog up and the second answers it while it is open. The name is
  // copied out there, because the dialog is no longer at hand when the comparison runs.
  QVERIFY(AnswerDialog<CObjPropertiesDlg>(
      [&] { QVERIFY(editor.App().Router().Execute(ID_OBJECT_PROPERTIES, pList)); },
      [&](CObjPropertiesDlg* pDialog) {
        shownName = pDialog->findChild<QLineEdit*>(QStringLiteral("name"))->text();
        pDialog->accept();
      }));
  QCOMPARE(shownName, QStringLiteral("b"));

  QVERIFY(AnswerDialog<CCreateObjectDlg>(
      [&] { QVERIFY(editor.App().Router().Execute(ID_OBJECT_NEW, pList)); },
      [&](CCreateObjectDlg* pDialog) {
        pDialog->ClassCombo()->setEditText(QStringLiteral("host"));
        pDialog->NameEdit()->setText(QStringLiteral("fresh"));
        pDialog->accept();
      }));
  QVERIFY(TakeReports().empty());
  // The new object comes in at row 0 and takes the selection over from "b". It is still marked as
  // new, with the changed image, since accepting the dialog does not save it.
  QCOMPARE(pList->SelectedRow(), 0);
  QCOMPARE(pList->Model()->NameText(0), QStringLiteral("fresh"));
  QCOMPARE(pList->Model()->Record(0)->m_bNew, 1);
  QVERIFY(ShowsChangedImage(pList, 0));

  // In the Queries layout New is greyed.
  editor.Frame()->SetBrowseMode(1);
  // The commands' state is asked for the results view here, because that is the view in front
  // after SetBrowseMode(1).
  QVERIFY(!editor.IsEnabled(ID_OBJECT_NEW, editor.Doc()->m_pResultsView, eCmdSourceMenu));
}

void CommandsTest::doubleClickOpensProperties() {
  Editor editor;
  QVERIFY(editor.Started());
  editor.SelectTable(kHosts);
  CObjectsListView* pList = editor.Objects();
  // The row is looked up by name, so the test does not depend on how the list is sorted.
  const int row = editor.ObjectRow(QStringLiteral("example"));
  QString shownName;
  QVERIFY(AnswerDialog<CObjPropertiesDlg>(
      [&] { DoubleClickRow(pList, row); },
      [&](CObjPropertiesDlg* pDialog) {
        shownName = pDialog->findChild<QLineEdit*>(QStringLiteral("name"))->text();
        pDialog->accept();
      }));
  QCOMPARE(shownName, QStringLiteral("example"));
}

void CommandsTest::deleteLeavesTheSelectedRowCurrent() {
  Editor editor;
  QVERIFY(editor.Started());
  editor.SelectTable(kHosts);
  CObjectsListView* pList = editor.Objects();
  editor.SelectObject(QStringLiteral("b"));
  const QStringList before = editor.ObjectNames();

  // Answers are used in order: Yes really deletes "b", No leaves "example" in place, as only the
  // wording of that second question matters. The script has to stay in scope over both Execute
  // calls.
  CMessageScript script{eAnswerYes, eAnswerNo};
  QVERIFY(editor.App().Router().Execute(ID_OBJECT_DELETE, pList));
  QVERIFY(TakeReports().empty());
  QVERIFY(!editor.ObjectNames().contains(QStringLiteral("b")));
  QCOMPARE(editor.ObjectNames().size(), before.size() - 1);
  // The commands act on the row that is selected, and its object is shown.
  QCOMPARE(pList->m_nCurrent, pList->SelectedRow());
  // Either outcome is accepted: another row may be selected after the delete, or none (-1). What
  // counts is that the details follow, showing that row's object or nothing.
  if (pList->SelectedRow() >= 0)
    QCOMPARE(editor.Details()->ShownObject(),
             pList->Model()->Record(pList->SelectedRow())->m_hObject);
  else
    QCOMPARE(editor.Details()->Model()->rowCount(), 0);

  // So the next Delete names the row the user sees selected.
  editor.SelectObject(QStringLiteral("example"));
  QVERIFY(editor.App().Router().Execute(ID_OBJECT_DELETE, pList));
  // Two messages in all means one question for each Delete.
  QCOMPARE(script.Shown().size(), size_t{2});
  QCOMPARE(script.Shown()[1].strText,
           QStringLiteral("Are you sure you want to delete 'example' from table 'hosts'"));
}

void CommandsTest::refreshWhoseSaveFailsKeepsTheChanges() {
  Editor editor;
  QVERIFY(editor.Started());
  editor.SelectTable(kHosts);
  editor.SelectObject(QStringLiteral("a"));
  editor.ChangeSelectedComment(QStringLiteral("mine"));
  // The server's copy changes after the user's edit was made on the older one, so the save that
  // follows is refused.
  QVERIFY(ChangeOnServer(kHosts, QStringLiteral("a"), kComments, QStringLiteral("theirs")));
  CObjectsListView* pList = editor.Objects();
  // Looked up before the refresh, so the image check below also shows that the object kept its
  // row.
  const int row = editor.ObjectRow(QStringLiteral("a"));

  // The one answer is for the question whether to save. The message about the refused save comes
  // on top of it and is recorded in Shown() all the same.
  CMessageScript script{eAnswerYes};
  QVERIFY(editor.App().Router().Execute(ID_OBJECT_REFRESH, pList));
  QCOMPARE(script.Shown().size(), size_t{2});
  QCOMPARE(script.Shown()[0].strText,
           QStringLiteral("Object has changed, do you want to save? If you do not save, changes "
                          "will be lost."));
  QCOMPARE(script.Shown()[1].strText,
           QStringLiteral("The object has been changed since you last read it. You would not be "
                          "able to save your changes."));
  // The user chose to keep the edits: nothing is re-read.
  QCOMPARE(pList->GetChangedCount(), 1);
  QVERIFY(ShowsChangedImage(pList, row));
  QCOMPARE(ClientComment(pList, row), QStringLiteral("mine"));
}

void CommandsTest::exitWithAFailingSaveStaysOpen() {
  Editor editor;
  QVERIFY(editor.Started());
  // The test judges by isVisible() whether the program is still open. Without show() the first
  // check would fail and the last one would pass whatever Exit did.
  editor.Frame()->show();
  editor.SelectTable(kHosts);
  editor.SelectObject(QStringLiteral("a"));
  editor.ChangeSelectedComment(QStringLiteral("mine"));
  QVERIFY(ChangeOnServer(kHosts, QStringLiteral("a"), kComments, QStringLiteral("theirs")));

  // Yes asks for the save, Ok closes the message that it was refused, and No belongs to the second
  // exit. Unanswered() at the end proves that all three were used.
  CMessageScript script{eAnswerYes, eAnswerOk, eAnswerNo};
  QVERIFY(editor.App().Router().Execute(ID_FILE_EXIT));
  QCOMPARE(script.Shown().size(), size_t{2});  // the question, then the failed save
  QCOMPARE(script.Shown()[0].strText,
           QStringLiteral("1 objects in this table has changed. Do you want to save?"));
  QVERIFY(editor.Frame()->isVisible());
  QCOMPARE(editor.Objects()->GetChangedCount(), 1);
  QCOMPARE(ClientComment(editor.Objects(), editor.ObjectRow(QStringLiteral("a"))),
           QStringLiteral("mine"));

  // Asked again at the next exit; No drops the changes and the program ends
  // without asking a second time.
  QVERIFY(editor.App().Router().Execute(ID_FILE_EXIT));
  // One more message than after the first exit: the question alone, as No attempts no save.
  QCOMPARE(script.Shown().size(), size_t{3});
  QVERIFY(!editor.Frame()->isVisible());
  QCOMPARE(script.Shown()[2].strText, script.Shown()[0].strText);
  QCOMPARE(script.Unanswered(), 0);
}

EDITOR_TEST_MAIN(CommandsTest)
#include "commands_test.moc"
