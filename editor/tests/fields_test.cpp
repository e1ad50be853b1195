// The field commands Edit, Add, Delete and Reset, run as a user reaches
// them (the router from the details list, a double-click, the context
// menu), with their dialogs answered as a user would.
#include <QComboBox>
#include <QCompleter>
#include <QContextMenuEvent>
#include <QMenu>

#include "editing/CCreateRefDlg.h"
#include "editing/ReferencePicker.h"
#include "resources/ResourceIds.h"
#include "tests/EditorFixture.h"
#include "tests/FieldDialogDriver.h"
#include "tests/FieldsFixture.h"

using namespace editor_test;

// Drives the field commands end to end and checks what the user would then see. Apart from
// referenceDialogBoxes, which opens its dialog directly, each test starts its own Editor, shows
// one object, selects a row of the details list and runs a command. Answers are queued in a
// FieldDialogDriver before the command starts, because the command does not return until its
// dialogs are closed. A CMessageScript, where present, collects the message boxes raised
// meanwhile. The checks then read the list, the object's changed mark and the messages.
class FieldsTest : public QObject {
  Q_OBJECT

 private slots:
  // Qt Test pairs a slot with the one of the same name ending in _data: that one fills a table,
  // and the test runs once for each row. Renaming one without the other breaks the pair.
  void editScalarField_data();
  void editScalarField();
  void cancelLeavesFieldMarkAndListUntouched();
  void referenceWithoutTablesChangesNothing();
  void editReferenceField();
  void orderedElementIsReplacedAtItsIndex();
  void addToOrderedContainerAtTypedIndex();
  void elementDialogRefusesWhatTheTypeDoesNotAccept_data();
  void elementDialogRefusesWhatTheTypeDoesNotAccept();
  void unorderedElementIsAddedThenTheOldRemoved();
  void deleteRemovesTheIndexOfTheValue();
  void deleteOnAFieldIsRefused();
  void resetMarksChangedEvenAtTheDefault();
  void ownedObjectsAreMadeOfTheChosenClass();
  void commandsFromDoubleClickAndContextMenu();
  void referenceDialogBoxes();
};

// ------------------------------------------------------------------ Edit

void FieldsTest::editScalarField_data() {
  // The values streamed into each row below must follow this order and these types, and QFETCH
  // looks the columns up by these names.
  QTest::addColumn<QString>("table");
  QTest::addColumn<QString>("object");
  QTest::addColumn<QString>("field");
  QTest::addColumn<QStringList>("texts");  // entered in turn; all but the last refused
  QTest::addColumn<QString>("shown");
  const QString svc = QStringLiteral("Services"), http = QStringLiteral("http");
  // One text, so no refusal: the test expects 1 - 1 = 0 messages.
  QTest::newRow("string") << "hosts"
                          << "a"
                          << "comments" << QStringList{"new text"} << "new text";
  // Three texts are refused before "100" is accepted, so three messages are expected. 101 and 100
  // pin the upper bound exactly; 0 lies below the lower one.
  QTest::newRow("number out of bounds, then inside")
      << svc << http << "level" << QStringList{"101", "0", "abc", "100"} << "100";
  // 99999999999 is above 4294967295, the largest unsigned 32-bit number, so it must be refused
  // rather than wrapped into some valid port.
  QTest::newRow("unumber refuses negatives and 32-bit overflow")
      << svc << http << "port" << QStringList{"-1", "99999999999", "65535"} << "65535";
  // The first text is one more than the largest signed 64-bit number, 9223372036854775807, and is
  // refused. The second is the smallest one and must survive the trip through the field unchanged.
  QTest::newRow("number64 takes its whole range")
      << svc << http << "total" << QStringList{"9223372036854775808", "-9223372036854775808"}
      << "-9223372036854775808";
  // "-0" is refused although its value would fit: the sign alone is enough. The second text is
  // 2^64 - 1, which a signed conversion on the way would spoil.
  QTest::newRow("unumber64 takes its whole range")
      << svc << http << "bytes" << QStringList{"-0", "18446744073709551615"}
      << "18446744073709551615";
}

// Enters the texts of one data row in turn during a single Edit command, then checks the messages,
// the new value, the mark and where the selection and the focus ended up.
void FieldsTest::editScalarField() {
  QFETCH(QString, table);
  QFETCH(QString, object);
  QFETCH(QString, field);
  QFETCH(QStringList, texts);
  QFETCH(QString, shown);
  Editor editor;
  QVERIFY(editor.Started());
  Show(editor, table, object);
  const int row = RowOfField(editor, field);
  SelectField(editor, row);
  CMessageScript script;
  FieldDialogDriver driver;
  // Each text needs an answer of its own: after a refusal the command is still waiting, and only
  // the last text lets it finish.
  for (const QString& text : texts) driver.Expect(kFieldValueDlg, TypeAndOk("valueEdit", text));
  QVERIFY(Run(editor, ID_FIELD_EDIT));
  // Nothing may be left in the queue. Otherwise a text meant to be refused was accepted and ended
  // the command early, and the later ones were never tried.
  QCOMPARE(driver.Pending(), 0);
  QCOMPARE(script.Shown().size(), size_t(texts.size() - 1));
  for (const CMessageRecord& message : script.Shown()) QCOMPARE(message.strText, kInvalid);
  QCOMPARE(ValueOf(editor, field), shown);
  QVERIFY(SelectedObjectChanged(editor));
  // The row number was taken before the edit, so this proves that showing the new value did not
  // move the selection.
  QCOMPARE(editor.Details()->m_nSelItem, row);
  // The focus should be back on the list. Having no focus widget at all is accepted too, as
  // happens when the application has no active window.
  QVERIFY(editor.Details()->hasFocus() || !QApplication::focusWidget());
}

void FieldsTest::cancelLeavesFieldMarkAndListUntouched() {
  Editor editor;
  QVERIFY(editor.Started());
  Show(editor, QStringLiteral("Services"), QStringLiteral("http"));
  const int row = RowOfField(editor, QStringLiteral("enabled"));
  SelectField(editor, row);
  // Kept only to compare addresses after the command, never to be read: the same record in the row
  // means the list was not filled again.
  const CFieldData* pBefore = editor.Details()->Model()->Record(row);
  CMessageScript script;
  FieldDialogDriver driver;
  QStringList offered;
  driver.Expect(kFieldValueDlg, [&](QDialog* pDialog) {
    auto* pCombo = pDialog->findChild<QComboBox*>(QStringLiteral("valueCombo"));
    // The current text is appended behind the items, so one list checks both the choices and the
    // preselection.
    offered = Items(pCombo) << pCombo->currentText();
    // The field holds "true", so accepting "false" would alter it. Without this difference the
    // checks below could not tell Cancel from OK.
    pCombo->setCurrentText(QStringLiteral("false"));  // a change, then cancelled
    CancelButton(pDialog)->click();
  });
  QVERIFY(Run(editor, ID_FIELD_EDIT));
  QCOMPARE(offered, QStringList({"false", "true", "false"}));  // sorted, first selected
  QCOMPARE(editor.Details()->Model()->Record(row), pBefore);   // not listed again
  QCOMPARE(ValueOf(editor, QStringLiteral("enabled")), QStringLiteral("true"));
  QVERIFY(!SelectedObjectChanged(editor));
  QVERIFY(script.Shown().empty());
}

// No answer is queued here, since the command has to stop at its message before any dialog opens.
void FieldsTest::referenceWithoutTablesChangesNothing() {
  Editor editor;
  QVERIFY(editor.Started());
  Show(editor, QStringLiteral("Services"), QStringLiteral("http"));
  SelectField(editor, RowOfField(editor, QStringLiteral("nowhere")));
  CMessageScript script;
  FieldDialogDriver driver;
  // Run still has to return true: ending in a message counts as the command having been carried
  // out.
  QVERIFY(Run(editor, ID_FIELD_EDIT));
  QCOMPARE(script.Shown().size(), size_t(1));
  QCOMPARE(script.Shown()[0].strText, QStringLiteral("No tables found for this reference"));
  QCOMPARE(script.Shown()[0].eIcon, eMsgStop);
  // An empty list of answered dialogs shows that the message came instead of the reference dialog,
  // not in addition to it.
  QVERIFY(driver.Answered().isEmpty());
  QVERIFY(!SelectedObjectChanged(editor));
}

void FieldsTest::editReferenceField() {
  Editor editor;
  QVERIFY(editor.Started());
  Show(editor, QStringLiteral("Services"), QStringLiteral("http"));
  SelectField(editor, RowOfField(editor, QStringLiteral("owner")));
  CMessageScript script;
  FieldDialogDriver driver;
  QString title;
  QStringList tables, objects;
  // The dialog is accepted untouched, so what ends up in the field is the preselected table and
  // object. The boxes are read first, while the dialog is still open.
  driver.Expect(kCreateRefDlg, [&](QDialog* pDialog) {
    title = pDialog->windowTitle();
    tables = Items(pDialog->findChild<QComboBox*>(QStringLiteral("tableCombo")));
    objects = Items(pDialog->findChild<QComboBox*>(QStringLiteral("objectCombo")));
    OkButton(pDialog)->click();
  });
  QVERIFY(Run(editor, ID_FIELD_EDIT));
  QCOMPARE(title, QStringLiteral("Edit element"));
  QCOMPARE(tables, QStringList({"users"}));
  QCOMPARE(objects, QStringList({"alice"}));
  QCOMPARE(ValueOf(editor, QStringLiteral("owner")), QStringLiteral("alice ('users' table)"));
  QVERIFY(SelectedObjectChanged(editor));
}

// Editing an element of an ordered container keeps its place: the index is shown but locked, and
// only the object is chosen anew.
void FieldsTest::orderedElementIsReplacedAtItsIndex() {
  Editor editor;
  QVERIFY(editor.Started());
  Show(editor, QStringLiteral("Services"), QStringLiteral("http"));
  const QString peers = QStringLiteral("peers");
  QCOMPARE(Elements(editor, peers).size(), 3);
  // The 2 is an index within the container, counted from 0; ElementRow turns it into a row of the
  // details list.
  SelectField(editor, ElementRow(editor, peers, 2));
  CMessageScript script;
  FieldDialogDriver driver;
  QString index;
  bool bIndexReadOnly = false;
  driver.Expect(kElementRefDlg, [&](QDialog* pDialog) {
    auto* pIndex = pDialog->findChild<QLineEdit*>(QStringLiteral("indexEdit"));
    index = pIndex->text();
    bIndexReadOnly = pIndex->isReadOnly();
    pDialog->findChild<QComboBox*>(QStringLiteral("objectCombo"))->setCurrentText("Beta");
    OkButton(pDialog)->click();
  });
  QVERIFY(Run(editor, ID_FIELD_EDIT));
  QCOMPARE(index, QStringLiteral("2"));
  QVERIFY(bIndexReadOnly);
  // RemoveAt(2) then AddAt(2): the third element is replaced, not pushed on.
  QCOMPARE(Elements(editor, peers),
           QStringList({"a ('hosts' table)", "b ('hosts' table)", "Beta ('hosts' table)"}));
  QVERIFY(SelectedObjectChanged(editor));
}

// Adds twice to a container holding 5 and 7, once with the index box empty and once with the index
// equal to the count, the two ends of the usable range.
void FieldsTest::addToOrderedContainerAtTypedIndex() {
  Editor editor;
  QVERIFY(editor.Started());
  Show(editor, QStringLiteral("hosts"), QStringLiteral("example"));
  const QString order = QStringLiteral("order");
  SelectField(editor, RowOfField(editor, order));
  CMessageScript script;
  FieldDialogDriver driver;
  bool bIndexEditable = false;
  driver.Expect(kElementValueDlg, [&](QDialog* pDialog) {
    // Add leaves the index open to typing, whereas Edit on an existing element locks it.
    bIndexEditable = !pDialog->findChild<QLineEdit*>(QStringLiteral("indexEdit"))->isReadOnly();
    TypeAndOk("valueEdit", QStringLiteral("9"))(pDialog);  // the index box left empty: 0
  });
  QVERIFY(Run(editor, ID_FIELD_ADD));
  QVERIFY(bIndexEditable);
  // Index 0 puts the new 9 in front and shifts the others: 5, 7 becomes 9, 5, 7.
  QCOMPARE(Elements(editor, order), QStringList({"9", "5", "7"}));
  driver.Expect(kElementValueDlg, [&](QDialog* pDialog) {
    // The container now holds three elements, so 3 is the position just behind the last.
    pDialog->findChild<QLineEdit*>(QStringLiteral("indexEdit"))->setText(QStringLiteral("3"));
    TypeAndOk("valueEdit", QStringLiteral("1"))(pDialog);  // at the count: appended
  });
  // The container's row is looked up and selected again, so the second Add starts from the
  // container itself, whatever the first one left selected.
  SelectField(editor, RowOfField(editor, order));
  QVERIFY(Run(editor, ID_FIELD_ADD));
  QCOMPARE(Elements(editor, order), QStringList({"9", "5", "7", "1"}));
  QVERIFY(script.Shown().empty());
  QVERIFY(SelectedObjectChanged(editor));
}

// The first three rows leave the index empty, which is valid and means 0, so the value alone
// causes the refusal. The last row has a valid value, so there the index alone does.
void FieldsTest::elementDialogRefusesWhatTheTypeDoesNotAccept_data() {
  QTest::addColumn<QString>("index");
  QTest::addColumn<QString>("value");
  QTest::newRow("letters") << ""
                           << "abc";
  QTest::newRow("beyond 32 bits") << ""
                                  << "99999999999";
  // An empty box is treated differently by place: as an index it stands for 0, as a number value
  // it is refused.
  QTest::newRow("empty number") << ""
                                << "";
  QTest::newRow("index beyond 32 bits") << "99999999999"
                                        << "4";
}

// A refused entry must leave the dialog open for correction, give exactly one message and write
// nothing, even when the user then gives up.
void FieldsTest::elementDialogRefusesWhatTheTypeDoesNotAccept() {
  QFETCH(QString, index);
  QFETCH(QString, value);
  Editor editor;
  QVERIFY(editor.Started());
  Show(editor, QStringLiteral("hosts"), QStringLiteral("example"));
  SelectField(editor, RowOfField(editor, QStringLiteral("order")));
  CMessageScript script;
  FieldDialogDriver driver;
  bool bStillOpen = false;
  // Two answers are needed for one command: the first presses OK with the bad input, the second
  // cancels the dialog that stayed up. Without the second the command would never return.
  driver
      .Expect(kElementValueDlg,
              [&](QDialog* pDialog) {
                pDialog->findChild<QLineEdit*>(QStringLiteral("indexEdit"))->setText(index);
                TypeAndOk("valueEdit", value)(pDialog);
                // Read right after OK was pressed: an accepted dialog would already be hidden
                // here.
                bStillOpen = pDialog->isVisible();
              })
      .Expect(kElementValueDlg, PressCancel());
  QVERIFY(Run(editor, ID_FIELD_ADD));
  QVERIFY(bStillOpen);
  QCOMPARE(script.Shown().size(), size_t(1));
  QCOMPARE(script.Shown()[0].strText, kInvalid);
  QCOMPARE(Elements(editor, QStringLiteral("order")), QStringList({"5", "7"}));
  QVERIFY(!SelectedObjectChanged(editor));
}

// With no position to keep, the edit shows in the order: web, tls becomes web, tls, edge, and then
// web is removed, leaving tls, edge.
void FieldsTest::unorderedElementIsAddedThenTheOldRemoved() {
  Editor editor;
  QVERIFY(editor.Started());
  Show(editor, QStringLiteral("Services"), QStringLiteral("http"));
  const QString tags = QStringLiteral("tags");
  SelectField(editor, ElementRow(editor, tags, 0));  // web
  CMessageScript script;
  FieldDialogDriver driver;
  QString index;
  driver.Expect(kElementValueDlg, [&](QDialog* pDialog) {
    index = pDialog->findChild<QLineEdit*>(QStringLiteral("indexEdit"))->text();
    TypeAndOk("valueEdit", QStringLiteral("edge"))(pDialog);
  });
  // This is Edit, not Add, so the count stays at two although a new element went in.
  QVERIFY(Run(editor, ID_FIELD_EDIT));
  QCOMPARE(index, QStringLiteral("0"));  // an unordered container's index means nothing
  QCOMPARE(Elements(editor, tags), QStringList({"tls", "edge"}));
  QVERIFY(SelectedObjectChanged(editor));
}

// ------------------------------------------------------------------ Delete, Reset

void FieldsTest::deleteRemovesTheIndexOfTheValue() {
  Editor editor;
  QVERIFY(editor.Started());
  Show(editor, QStringLiteral("hosts"), QStringLiteral("example"));
  const QString order = QStringLiteral("order");
  SelectField(editor, RowOfField(editor, order));
  CMessageScript script;
  FieldDialogDriver driver;
  driver.Expect(kElementValueDlg, [](QDialog* pDialog) {
    // Index 2 equals the count, so the second 5 goes to the end and the container holds the same
    // value twice.
    pDialog->findChild<QLineEdit*>(QStringLiteral("indexEdit"))->setText(QStringLiteral("2"));
    TypeAndOk("valueEdit", QStringLiteral("5"))(pDialog);
  });
  QVERIFY(Run(editor, ID_FIELD_ADD));
  QCOMPARE(Elements(editor, order), QStringList({"5", "7", "5"}));
  // The third element's row: its value is found first at index 0.
  const int row = ElementRow(editor, order, 2);
  SelectField(editor, row);
  QVERIFY(Run(editor, ID_FIELD_DELETE));
  // Deleting goes by value, and the first match is taken. From 5, 7, 5 that leaves 7, 5; removing
  // the selected row's own index would have left 5, 7.
  QCOMPARE(Elements(editor, order), QStringList({"7", "5"}));
  QVERIFY(script.Shown().empty());
}

// Checks both barriers: the menu state, and the refusal in the list's own handler when it is
// called without the menu.
void FieldsTest::deleteOnAFieldIsRefused() {
  Editor editor;
  QVERIFY(editor.Started());
  Show(editor, QStringLiteral("hosts"), QStringLiteral("example"));
  // Empties the reports gathered while starting up and showing the object, so that the count of
  // one below belongs to the delete alone.
  TakeReports();
  SelectField(editor, RowOfField(editor, QStringLiteral("comments")));
  // The menu greys Delete on a field; the list's own command still refuses it.
  QVERIFY(!editor.IsEnabled(ID_FIELD_DELETE, editor.Details(), eCmdSourceMenu));
  // Called directly instead of through Run, so that the handler's own check is reached although
  // the command is disabled.
  editor.Details()->OnDeleteElement();
  const std::vector<QString> reports = TakeReports();
  QCOMPARE(reports.size(), size_t(1));
  QCOMPARE(reports[0], QStringLiteral("You cannot delete object. It is not a contained object."));
  QCOMPARE(ValueOf(editor, QStringLiteral("comments")), QStringLiteral("hello"));
  QVERIFY(!SelectedObjectChanged(editor));
}

// Reset marks the object as changed without comparing values first: "expires" already reads
// "false", its default, and the mark is set all the same.
void FieldsTest::resetMarksChangedEvenAtTheDefault() {
  Editor editor;
  QVERIFY(editor.Started());
  Show(editor, QStringLiteral("userdefaults"), QStringLiteral("defaults"));
  SelectField(editor, RowOfField(editor, QStringLiteral("expires")));
  CMessageScript script;
  QVERIFY(Run(editor, ID_FIELD_RESET));
  QCOMPARE(ValueOf(editor, QStringLiteral("expires")), QStringLiteral("false"));
  QVERIFY(SelectedObjectChanged(editor));
  // A field with a value of its own goes back to its default.
  Show(editor, QStringLiteral("Services"), QStringLiteral("http"));
  SelectField(editor, RowOfField(editor, QStringLiteral("tags")));
  QVERIFY(Run(editor, ID_FIELD_RESET));
  // The default of this container is to be empty, so Reset drops all its elements at once.
  QCOMPARE(Elements(editor, QStringLiteral("tags")), QStringList());
  // This mark belongs to the object shown second; the one checked above was set on "defaults".
  QVERIFY(SelectedObjectChanged(editor));
}

// ------------------------------------------------------------------ owned objects

void FieldsTest::ownedObjectsAreMadeOfTheChosenClass() {
  Editor editor;
  QVERIFY(editor.Started());
  Show(editor, QStringLiteral("routers"), QStringLiteral("r1"));
  CMessageScript script;
  FieldDialogDriver driver;
  QStringList offered;
  // The owned field: its valid values name the classes.
  SelectField(editor, RowOfField(editor, QStringLiteral("nat")));
  // A field that owns a single object uses the ordinary value dialog, with class names as the
  // choices. The containers below have dialogs of their own.
  driver.Expect(kFieldValueDlg, [&](QDialog* pDialog) {
    offered = Items(pDialog->findChild<QComboBox*>(QStringLiteral("valueCombo")));
    OkButton(pDialog)->click();
  });
  QVERIFY(Run(editor, ID_FIELD_EDIT));
  QCOMPARE(offered, QStringList({"nat_settings"}));
  // "method" is a field of the object just created, so finding it empty shows a fresh object
  // rather than one with values carried over.
  QCOMPARE(ValueOf(editor, QStringLiteral("method")), QString());  // a new object's default
  // An unordered container of owned objects.
  SelectField(editor, RowOfField(editor, QStringLiteral("interfaces")));
  // No index is asked for here, because the container is unordered; only the class has to be
  // chosen.
  driver.Expect(kOwnedObjectDlg, [&](QDialog* pDialog) {
    offered = Items(pDialog->findChild<QComboBox*>(QStringLiteral("classCombo")));
    OkButton(pDialog)->click();
  });
  QVERIFY(Run(editor, ID_FIELD_ADD));
  QCOMPARE(offered, QStringList({"iface"}));
  QCOMPARE(Elements(editor, QStringLiteral("interfaces")).size(), 3);
  // An ordered one: an emptied index is refused with the integer prompt.
  SelectField(editor, RowOfField(editor, QStringLiteral("rules")));
  QString shownIndex;
  // The first answer empties the index and is refused, the second types 1 and finishes the
  // command. Unlike the value dialogs, where an empty index means 0, this one insists on a number.
  driver
      .Expect(kElementOwnedDlg,
              [&](QDialog* pDialog) {
                shownIndex = pDialog->findChild<QLineEdit*>(QStringLiteral("indexEdit"))->text();
                TypeAndOk("indexEdit", QString())(pDialog);
              })
      .Expect(kElementOwnedDlg, TypeAndOk("indexEdit", QStringLiteral("1")));
  QVERIFY(Run(editor, ID_FIELD_ADD));
  QCOMPARE(shownIndex, QStringLiteral("0"));
  QCOMPARE(script.Shown().size(), size_t(1));
  QCOMPARE(script.Shown()[0].strText, QStringLiteral("Please enter an integer."));
  // One rule was there before. The refused attempt added nothing, so the count is 2 and not 3.
  QCOMPARE(Elements(editor, QStringLiteral("rules")).size(), 2);
  // Index 1 places the new rule behind the existing one. At index 0 the new rule's own "action"
  // would be met first instead.
  QCOMPARE(ValueOf(editor, QStringLiteral("action")), QStringLiteral("accept"));  // still first
  QVERIFY(SelectedObjectChanged(editor));
}

// ------------------------------------------------------------------ how users reach them

void FieldsTest::commandsFromDoubleClickAndContextMenu() {
  Editor editor;
  QVERIFY(editor.Started());
  Show(editor, QStringLiteral("hosts"), QStringLiteral("example"));
  CObjDetailsListView* pDetails = editor.Details();
  CMessageScript script;
  FieldDialogDriver driver;
  // A double-click on a container runs Add.
  driver.Expect(kCreateRefDlg, [](QDialog* pDialog) {
    pDialog->findChild<QComboBox*>(QStringLiteral("objectCombo"))->setCurrentText("zulu");
    OkButton(pDialog)->click();
  });
  // The rows are fixed by number here: "members" is expected in row 1 and "comments" in row 0, so
  // a change to the order of the example object's fields breaks this test.
  const QRect members = pDetails->visualRect(pDetails->Model()->index(1, 0));
  // Sent to the viewport, since item views receive their mouse events there and the rectangle is
  // in its coordinates.
  QTest::mouseDClick(pDetails->viewport(), Qt::LeftButton, {}, members.center());
  QCOMPARE(driver.Answered(), QStringList({kCreateRefDlg}));
  QCOMPARE(Elements(editor, QStringLiteral("members")).last(),
           QStringLiteral("zulu ('hosts' table)"));
  // The context menu of a string field offers Edit and Reset; Reset runs.
  const QRect comments = pDetails->visualRect(pDetails->Model()->index(0, 0));
  QStringList offered;
  // Must be armed before the event is sent: the menu runs its own event loop and blocks the code
  // below until it closes, and the timer fires inside that loop.
  QTimer::singleShot(0, [&] {
    auto* pMenu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    // Without a menu "offered" stays empty, so the comparison below fails instead of a null
    // pointer being used.
    if (!pMenu) return;
    for (QAction* pAction : pMenu->actions()) offered << pAction->text();
    // Only highlights the entry, found by its command id rather than its text; the Return key that
    // follows triggers it as a user would.
    for (QAction* pAction : pMenu->actions())
      if (pAction->data().toInt() == ID_FIELD_RESET) pMenu->setActiveAction(pAction);
    QTest::keyClick(pMenu, Qt::Key_Return);
  });
  QContextMenuEvent click(QContextMenuEvent::Mouse, comments.center(),
                          pDetails->viewport()->mapToGlobal(comments.center()));
  QApplication::sendEvent(pDetails->viewport(), &click);
  QCOMPARE(offered, QStringList({"&Edit...", "&Reset"}));
  QCOMPARE(ValueOf(editor, QStringLiteral("comments")), QString());  // its default, ""
  QVERIFY(SelectedObjectChanged(editor));
}

// The object box: sorted, refilled on a table change, searchable, and no
// OK while it names no object (a table without objects, or a partial text).
void FieldsTest::referenceDialogBoxes() {
  // Deliberately unsorted, so that the order seen in the box comes from the dialog. The dialog is
  // given only a pointer, so this list has to outlive it.
  const QStringList tables{"zeta", "alpha", "empty"};
  CCreateRefDlg dlg;
  dlg.m_strCaption = QStringLiteral("Add/Edit Element");
  dlg.m_pTableNames = &tables;
  int reads = 0;
  // Stands in for the database and counts its calls, which shows when the dialog asks for objects.
  // Any other table, such as "empty", has none.
  dlg.m_fnListObjects = [&reads](const QString& table) {
    ++reads;
    if (table == u"alpha") return QStringList{"web-2", "Mail", "web-1", "db"};
    if (table == u"zeta") return QStringList{"z1"};
    return QStringList();
  };
  QStringList seen;
  // These start at the values that would fail, so the test cannot pass if the answer below never
  // runs.
  bool bOkForEmpty = true, bOkForPartial = true;
  int matches = -1;
  FieldDialogDriver driver;
  driver.Expect("createRefDialog", [&](QDialog*) {
    QComboBox* pTable = dlg.TableCombo();
    QComboBox* pObject = dlg.ObjectCombo();
    // "Mail" comes before "db" because the sorting respects case, and capitals precede small
    // letters.
    seen << Items(pTable).join(',') << Items(pObject).join(',') << pObject->currentText();
    pTable->setCurrentText("empty");
    bOkForEmpty = OkButton(&dlg)->isEnabled();
    // Going through "zeta" makes the return to "alpha" a further change. The reads are then alpha
    // on opening, empty, zeta and alpha again: four, with no list remembered from before.
    pTable->setCurrentText("zeta");
    pTable->setCurrentText("alpha");
    seen << Items(pObject).join(',');
    // Selecting the old text first makes the typed keys replace it; otherwise they would be added
    // to the name already there.
    pObject->lineEdit()->selectAll();
    QTest::keyClicks(pObject->lineEdit(), QStringLiteral("WEB"));
    bOkForPartial = OkButton(&dlg)->isEnabled();
    // The completer is asked directly for its matches, so the count does not depend on its popup
    // being open.
    dlg.Picker()->ObjectCompleter()->setCompletionPrefix(pObject->currentText());
    matches = dlg.Picker()->ObjectCompleter()->completionCount();
    // A complete name enables OK again. Clicking a disabled button does nothing, so without this
    // the dialog would stay open and exec would not return.
    pObject->setCurrentText(QStringLiteral("web-2"));
    OkButton(&dlg)->click();
  });
  QCOMPARE(dlg.exec(), int(QDialog::Accepted));
  QCOMPARE(dlg.windowTitle(), QStringLiteral("Add/Edit Element"));
  QCOMPARE(seen,
           QStringList({"alpha,empty,zeta", "Mail,db,web-1,web-2", "Mail", "Mail,db,web-1,web-2"}));
  QVERIFY(!bOkForEmpty);
  QVERIFY(!bOkForPartial);
  QCOMPARE(matches, 2);  // "web-1" and "web-2": anywhere in the name, any case
  QCOMPARE(reads, 4);    // once on opening, once per table change
  QCOMPARE(dlg.m_strRefTable, QStringLiteral("alpha"));
  QCOMPARE(dlg.m_strRefObject, QStringLiteral("web-2"));
}

// The class with Q_OBJECT is defined in this source file, so the generated moc code has to be
// included here, after the class.
EDITOR_TEST_MAIN(FieldsTest)
#include "fields_test.moc"
