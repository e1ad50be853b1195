// Undo and redo of the field changes of the object shown: back to the
// object as it was read (which clears its changed mark), forward again, and
// the end of a history when the object is saved.
#include "resources/ResourceIds.h"
#include "tests/EditorFixture.h"
#include "tests/FieldDialogDriver.h"
#include "tests/FieldsFixture.h"
#include "ui/CCommandActions.h"

using namespace editor_test;

// The tests run Undo and Redo by command id, as a menu or key would, and after the steps compare
// the field values shown, the object's changed mark and whether the two commands are enabled.
class UndoTest : public QObject {
  Q_OBJECT

 private slots:
  void undoBackToTheReadStateClearsTheMark();
  void undoPutsOwnedObjectsBackAtAnyDepth();
  void historyOutlivesTheSelectionAndEndsWithTheSave();
};

namespace {

// Makes one field change through its dialog. The row is selected first because the command works
// on the current row, and the expected dialog is registered before the command that opens it. The
// Pending() check fails if that dialog never came. A failed check returns from this helper only;
// the calling test records the failure and carries on.
void EditByTyping(Editor& editor, int row, const char* dialog, const char* edit,
                  const QString& text, int nID = ID_FIELD_EDIT) {
  SelectField(editor, row);
  FieldDialogDriver driver;
  driver.Expect(dialog, TypeAndOk(edit, text));
  QVERIFY(Run(editor, nID));
  QCOMPARE(driver.Pending(), 0);
}

// Asks as a menu does, where the rules can be stricter than on the toolbar.
bool Enabled(Editor& editor, int nID) { return editor.IsEnabled(nID, nullptr, eCmdSourceMenu); }

}  // namespace

void UndoTest::undoBackToTheReadStateClearsTheMark() {
  Editor editor;
  QVERIFY(editor.Started());
  Show(editor, QStringLiteral("Services"), QStringLiteral("http"));
  CMessageScript script;
  QVERIFY(!Enabled(editor, ID_EDIT_UNDO));
  // Three changes of different kinds follow: a value set, an element added and an element deleted.
  // Undo takes them back in reverse, so peers returns first and level last.
  EditByTyping(editor, RowOfField(editor, "level"), kFieldValueDlg, "valueEdit", "42");
  EditByTyping(editor, RowOfField(editor, "tags"), kElementValueDlg, "valueEdit", "x",
               ID_FIELD_ADD);
  // The row is looked up just before use, because the element added to tags can move the rows
  // below it.
  SelectField(editor, ElementRow(editor, "peers", 0));
  QVERIFY(Run(editor, ID_FIELD_DELETE));
  QCOMPARE(ValueOf(editor, "level"), QStringLiteral("42"));
  QCOMPARE(Elements(editor, "tags"), QStringList({"web", "tls", "x"}));
  QCOMPARE(Elements(editor, "peers").size(), 2);
  QVERIFY(SelectedObjectChanged(editor));

  // Ctrl+Z from the objects list: the object shown, whichever pane is active.
  editor.App().Router().SetActiveView(editor.Objects());
  QAction* pUndo = editor.Frame()->Actions()->Action(ID_EDIT_UNDO);
  QCOMPARE(pUndo->shortcut(), QKeySequence(QKeySequence::Undo));
  QVERIFY(Enabled(editor, ID_EDIT_UNDO));
  QVERIFY(editor.App().Router().Execute(ID_EDIT_UNDO));
  QCOMPARE(Elements(editor, "peers").size(), 3);
  // One of the three changes is undone and two remain, so the mark has to stay.
  QVERIFY(SelectedObjectChanged(editor));
  QVERIFY(editor.App().Router().Execute(ID_EDIT_UNDO));
  QVERIFY(editor.App().Router().Execute(ID_EDIT_UNDO));
  QCOMPARE(ValueOf(editor, "level"), QStringLiteral("5"));
  QCOMPARE(Elements(editor, "tags"), QStringList({"web", "tls"}));
  // The whole list is compared, not just its size: the deleted element was the first, and it must
  // return to the first place rather than the end.
  QCOMPARE(Elements(editor, "peers"),
           QStringList({"a ('hosts' table)", "b ('hosts' table)", "zulu ('hosts' table)"}));
  QVERIFY(!SelectedObjectChanged(editor));  // as it was read
  QVERIFY(!Enabled(editor, ID_EDIT_UNDO));

  QVERIFY(Enabled(editor, ID_EDIT_REDO));
  // Redo starts with the change undone last, which is the oldest one: level becomes 42 again while
  // the tags and peers changes still wait to be redone.
  QVERIFY(editor.App().Router().Execute(ID_EDIT_REDO));
  QCOMPARE(ValueOf(editor, "level"), QStringLiteral("42"));
  QVERIFY(SelectedObjectChanged(editor));
  // A new change drops what was undone.
  EditByTyping(editor, RowOfField(editor, "port"), kFieldValueDlg, "valueEdit", "81");
  // Two undone changes were still waiting before port was edited, so Redo is disabled here because
  // they were dropped, not because it had run out.
  QVERIFY(!Enabled(editor, ID_EDIT_REDO));
  QVERIFY(script.Shown().empty());
}

void UndoTest::undoPutsOwnedObjectsBackAtAnyDepth() {
  Editor editor;
  QVERIFY(editor.Started());
  Show(editor, QStringLiteral("routers"), QStringLiteral("r1"));
  CMessageScript script;
  // A field two owned objects down, then the owned object above it replaced.
  EditByTyping(editor, RowOfField(editor, "level"), kFieldValueDlg, "valueEdit", "9");
  QCOMPARE(ValueOf(editor, "level"), QStringLiteral("9"));
  {
    // Accepting the dialog without typing still replaces the owned object, as the empty method
    // below shows. The inner scope ends the driver before the undo steps begin.
    SelectField(editor, RowOfField(editor, "nat"));
    FieldDialogDriver driver;
    driver.Expect(kFieldValueDlg, PressOk());
    QVERIFY(Run(editor, ID_FIELD_EDIT));
  }
  QCOMPARE(ValueOf(editor, "method"), QString());
  QVERIFY(editor.App().Router().Execute(ID_EDIT_UNDO));
  QCOMPARE(ValueOf(editor, "method"), QStringLiteral("static"));
  // The first undo brings back the owned object as it stood just before it was replaced, so it
  // still holds the earlier edit, 9, and not the value first read, 3.
  QCOMPARE(ValueOf(editor, "level"), QStringLiteral("9"));
  // This step has to change level inside the object that the previous undo put back.
  QVERIFY(editor.App().Router().Execute(ID_EDIT_UNDO));
  QCOMPARE(ValueOf(editor, "level"), QStringLiteral("3"));
  QVERIFY(!SelectedObjectChanged(editor));
  // Redo twice lands where the edits left it.
  QVERIFY(editor.App().Router().Execute(ID_EDIT_REDO));
  QVERIFY(editor.App().Router().Execute(ID_EDIT_REDO));
  QCOMPARE(ValueOf(editor, "method"), QString());
  QVERIFY(SelectedObjectChanged(editor));
}

void UndoTest::historyOutlivesTheSelectionAndEndsWithTheSave() {
  Editor editor;
  QVERIFY(editor.Started());
  Show(editor, QStringLiteral("hosts"), QStringLiteral("a"));
  CMessageScript script;
  EditByTyping(editor, RowOfField(editor, "comments"), kFieldValueDlg, "valueEdit", "one");
  editor.SelectObject(QStringLiteral("b"));
  QVERIFY(!Enabled(editor, ID_EDIT_UNDO));  // b has no changes
  // Coming back to a shows the edited value and an enabled Undo, so the history belongs to the
  // object and not to the current selection.
  editor.SelectObject(QStringLiteral("a"));
  QCOMPARE(ValueOf(editor, "comments"), QStringLiteral("one"));
  QVERIFY(Enabled(editor, ID_EDIT_UNDO));
  // Makes the objects list the first target that the router asks for the save command.
  editor.App().Router().SetActiveView(editor.Objects());
  QVERIFY(editor.App().Router().Execute(ID_OBJECT_SAVE));
  QCOMPARE(ServerString("hosts", "a", "comments"), QStringLiteral("one"));
  // The saved state is the new starting point: the comment stays "one", and neither command can
  // step back past the save.
  QVERIFY(!Enabled(editor, ID_EDIT_UNDO));
  QVERIFY(!Enabled(editor, ID_EDIT_REDO));
  QCOMPARE(editor.Details()->History().Size(), size_t(0));  // nothing kept for the old copy
}

EDITOR_TEST_MAIN(UndoTest)
#include "undo_test.moc"
