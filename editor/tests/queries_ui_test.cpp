// The query list, the two query forms and a run into the results list,
// driven as a user does (tab, tree, commands through the router, typing,
// buttons) in the real main window against the embedded fixture.
#include <QCheckBox>
#include <QDateTimeEdit>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QtTest>

#include "queries/CQueryData.h"
#include "queries/CQueryDetailsView.h"
#include "queries/CQueryView.h"
#include "queries/CSavedQueries.h"
#include "queries/QuerySelection.h"
#include "resources/ResourceIds.h"
#include "session/CWndTabCtrl.h"
#include "shell/CMainTabView.h"
#include "tests/EditorFixture.h"
#include "ui/CCommandRouter.h"

using namespace editor_test;

namespace {

// Form controls carry the object name "control" followed by their resource id, so id 1000 is
// looked up as "control1000". findChild also checks the type: when T is not the control's real
// class the result is null, so T has to match what the form builds.
template <typename T>
T* FormControl(QWidget* pForm, int nId) {
  return pForm->findChild<T*>(QStringLiteral("control%1").arg(nId));
}

// The label editor open in the tree, or null.
QLineEdit* OpenLabel(QWidget* pList) {
  // The search goes through all levels, so an editor parented to the tree's viewport is found too.
  // Hidden line edits are passed over because only an open label counts.
  for (QLineEdit* pEdit : pList->findChildren<QLineEdit*>())
    if (pEdit->isVisible()) return pEdit;
  return nullptr;
}

// The editor on the Queries tab, the query list the active view, with the
// first start's "New Query" made.
struct QueriesEditor : Editor {
  // The order matters: the tab switch comes first, the query is waited for, its open label is
  // closed, and only then does the list become the active view. A test therefore starts with one
  // query, no label in editing and the root as current item.
  QueriesEditor() {
    Frame()->TabView()->TabCtrl()->tabBar()->setCurrentIndex(CMainTabView::kTabQueries);
    // QTRY_COMPARE keeps processing events while it waits, so the query may appear after the tab
    // switch has returned.
    QTRY_COMPARE(Root()->childCount(), 1);
    // Its label is open for editing; closed here unchanged.
    QLineEdit* pLabel = OpenLabel(List());
    QVERIFY(pLabel);
    QTest::keyClick(pLabel, Qt::Key_Escape);
    // Run names no view, so the commands it sends depend on the list being the active one.
    App().Router().SetActiveView(List());
  }
  CQueryView* List() const { return Doc()->m_pQueryView; }
  QTreeWidgetItem* Root() const { return List()->topLevelItem(0); }
  QWidget* Simple() const {
    return Frame()->findChild<QWidget*>(QStringLiteral("simpleQueryForm"));
  }
  QWidget* Advanced() const {
    return Frame()->findChild<QWidget*>(QStringLiteral("advancedQueryForm"));
  }
  // This is the document's selection, not the tree's current item, and the two can differ: after
  // ID_QUERY_NEW the tree still stands on the root while this returns the new query. It is null
  // once the root is selected.
  CQueryData* Selected() const { return SelectedQuery(*Doc()); }
  bool Run(int nID) { return App().Router().Execute(nID); }
};

// Selecting everything first makes the first key replace the old text. Real key clicks also raise
// the signals of user edits, which setText does not all do. An empty text sends no keys and leaves
// the field as it was.
void Type(QWidget* pForm, int nId, const QString& text) {
  auto* pEdit = FormControl<QLineEdit>(pForm, nId);
  pEdit->selectAll();
  QTest::keyClicks(pEdit, text);
}

}  // namespace

// QtTest runs each private slot as one test. Every test builds its own QueriesEditor, so none
// relies on queries left by another.
class QueriesUiTest : public QObject {
  Q_OBJECT

 private slots:
  void firstStartMakesNewQueryAndCommandsFollowTheSelection();
  void deleteAsksAndRemovesExactlyTheSelectedQuery();
  void renameChangesTheNameAndEscapeKeepsIt();
  void simpleFormRunsIntoTheResultsList();
  void simpleFormWithoutQueryIsDisabled();
  void advancedFormEnablesRunWithItsText();
  void queriesAreWrittenAtExit();
};

void QueriesUiTest::firstStartMakesNewQueryAndCommandsFollowTheSelection() {
  QueriesEditor editor;
  QCOMPARE(editor.Root()->text(0), QStringLiteral("Queries"));
  QCOMPARE(editor.Root()->child(0)->text(0), QStringLiteral("New Query"));
  // Root selected: only New.
  QCOMPARE(editor.List()->currentItem(), editor.Root());
  QVERIFY(editor.IsEnabled(ID_QUERY_NEW, editor.List()));
  QVERIFY(!editor.IsEnabled(ID_QUERY_DELETE, editor.List()));
  QVERIFY(!editor.IsEnabled(ID_QUERY_RENAME, editor.List()));
  QVERIFY(!(editor.Root()->flags() & Qt::ItemIsEditable));  // the root is never renamed

  // New selects the new query for the form while the tree stays put.
  QVERIFY(editor.Run(ID_QUERY_NEW));
  // One query from the first start and one from the command.
  QCOMPARE(editor.Root()->childCount(), 2);
  QCOMPARE(editor.List()->currentItem(), editor.Root());
  QVERIFY(editor.Selected() != nullptr);
  QCOMPARE(editor.Selected()->m_strName, QStringLiteral("New Query"));

  editor.List()->setCurrentItem(editor.Root()->child(0));
  QVERIFY(editor.IsEnabled(ID_QUERY_DELETE, editor.List()));
  QVERIFY(editor.IsEnabled(ID_QUERY_RENAME, editor.List()));
}

void QueriesUiTest::deleteAsksAndRemovesExactlyTheSelectedQuery() {
  QueriesEditor editor;
  // Equal names and contents mean that only identity can tell the two apart, so a delete that
  // matched by contents could take the wrong one.
  editor.Run(ID_QUERY_NEW);  // two queries with the same contents
  QTreeWidgetItem* pSecond = editor.Root()->child(1);
  editor.List()->setCurrentItem(pSecond);
  CQueryData* second = editor.Selected();
  {
    // The script supplies the answer to the question and records what was shown. Each delete gets
    // its own script in its own block, so the No cannot reach the second question.
    CMessageScript script({eAnswerNo});
    QVERIFY(editor.Run(ID_QUERY_DELETE));
    QCOMPARE(script.Shown().size(), size_t(1));
    QCOMPARE(script.Shown()[0].strText,
             QStringLiteral("Are you sure you want to delete the selected query?"));
    QCOMPARE(script.Shown()[0].eIcon, eMsgQuestion);
  }
  QCOMPARE(editor.Root()->childCount(), 2);
  {
    CMessageScript script({eAnswerYes});
    QVERIFY(editor.Run(ID_QUERY_DELETE));
  }
  QCOMPARE(editor.Root()->childCount(), 1);
  const auto& records = SavedQueries(*editor.Doc()).Records();
  QCOMPARE(records.size(), size_t(1));
  // Compares addresses, since the name "New Query" would fit either record. The one left must be
  // the first.
  QVERIFY(records[0].get() != second);
}

void QueriesUiTest::renameChangesTheNameAndEscapeKeepsIt() {
  QueriesEditor editor;
  QTreeWidgetItem* pItem = editor.Root()->child(0);
  editor.List()->setCurrentItem(pItem);
  QVERIFY(editor.Run(ID_QUERY_RENAME));
  QLineEdit* pEditor = OpenLabel(editor.List());
  QVERIFY(pEditor);
  pEditor->setText(QStringLiteral("Hosts a"));
  QTest::keyClick(pEditor, Qt::Key_Escape);
  QTest::qWait(20);  // a commit would come after the key
  QCOMPARE(editor.Selected()->m_strName, QStringLiteral("New Query"));
  QCOMPARE(pItem->text(0), QStringLiteral("New Query"));

  // The Escape closed the first editor, so the label is opened again and its editor looked up
  // afresh instead of reusing the old pointer.
  QVERIFY(editor.Run(ID_QUERY_RENAME));
  pEditor = OpenLabel(editor.List());
  QVERIFY(pEditor);
  pEditor->setText(QStringLiteral("Hosts a"));
  QTest::keyClick(pEditor, Qt::Key_Return);
  QTRY_COMPARE(pItem->text(0), QStringLiteral("Hosts a"));  // committed after the key
  QCOMPARE(editor.Selected()->m_strName, QStringLiteral("Hosts a"));
}

void QueriesUiTest::simpleFormRunsIntoTheResultsList() {
  QueriesEditor editor;
  editor.List()->setCurrentItem(editor.Root()->child(0));
  QWidget* pForm = editor.Simple();
  QVERIFY(pForm->isEnabled());
  // The blanks around the name are deliberate: the run must still find the table, and afterwards
  // the field reads "hosts" without them.
  Type(pForm, IDC_QUERY_TABLE, QStringLiteral("  hosts "));
  Type(pForm, IDC_QUERY_OBJECT, QStringLiteral("a*"));
  QCOMPARE(editor.Selected()->m_strObjectName, QStringLiteral("a*"));  // at once

  auto* pAfter = FormControl<QCheckBox>(pForm, IDC_QUERY_MODIFIED_AFTER);
  QVERIFY(!FormControl<QDateTimeEdit>(pForm, IDC_QUERY_AFTER_DATE)->isEnabled());
  pAfter->click();
  QVERIFY(FormControl<QDateTimeEdit>(pForm, IDC_QUERY_AFTER_DATE)->isEnabled());
  QCOMPARE(editor.Selected()->m_bModifiedAfter, 1);
  // Switched off again so that the date does not narrow the run below.
  pAfter->click();

  // The results are read straight after the click with no waiting, so the run has to finish inside
  // it.
  FormControl<QPushButton>(pForm, IDC_RUN_QUERY)->click();
  CObjectsListView* pResults = editor.Doc()->m_pResultsView;
  QCOMPARE(pResults->Model()->rowCount(), 1);
  QCOMPARE(pResults->Model()->NameText(0), QStringLiteral("a"));
  QCOMPARE(pResults->Model()->TableText(0), QStringLiteral("hosts"));
  QCOMPARE(FormControl<QLineEdit>(pForm, IDC_QUERY_FOUND)->text(), QStringLiteral("1"));
  QCOMPARE(FormControl<QLineEdit>(pForm, IDC_QUERY_TABLE)->text(), QStringLiteral("hosts"));

  // A double-click on the query runs it again, with no hits now.
  Type(pForm, IDC_QUERY_OBJECT, QStringLiteral("nothing*"));
  // visualItemRect gives viewport coordinates, which is why the double-click goes to the viewport
  // and not to the list itself.
  const QRect rect = editor.List()->visualItemRect(editor.Root()->child(0));
  QTest::mouseDClick(editor.List()->viewport(), Qt::LeftButton, {}, rect.center());
  // The row count alone cannot tell a hit from a miss: a run without hits still leaves one row,
  // holding the message. The found field does tell them apart, 1 before and 0 now.
  QCOMPARE(pResults->Model()->rowCount(), 1);
  QCOMPARE(pResults->Model()->NameText(0), QStringLiteral("No objects match the query"));
  QCOMPARE(FormControl<QLineEdit>(pForm, IDC_QUERY_FOUND)->text(), QStringLiteral("0"));
  QCOMPARE(pResults->Model()->index(0, 0).data(Qt::DecorationRole).isNull(), false);
  // A null record marks the row as having no object behind it, although it has text and an icon.
  QVERIFY(!pResults->Model()->Record(0));

  // The message row has no object: nothing acts on it.
  pResults->selectRow(0);
  for (int nID : {ID_OBJECT_DELETE, ID_OBJECT_SAVE, ID_OBJECT_REFRESH, ID_OBJECT_PROPERTIES})
    QVERIFY2(!editor.IsEnabled(nID, pResults), qPrintable(QString::number(nID)));
  CMessageScript script;
  // Executed although the command is disabled, to check that the handler itself does nothing. A
  // delete that went ahead would show a question in the script or change the row count.
  editor.App().Router().Execute(ID_OBJECT_DELETE, pResults);
  QVERIFY(script.Shown().empty());
  QCOMPARE(pResults->Model()->rowCount(), 1);
}

void QueriesUiTest::simpleFormWithoutQueryIsDisabled() {
  QueriesEditor editor;
  editor.List()->setCurrentItem(editor.Root()->child(0));
  Type(editor.Simple(), IDC_QUERY_TABLE, QStringLiteral("hosts"));
  // Moving to the root clears and disables the form, but the typed table must stay in the query
  // and not be wiped along with the fields.
  editor.List()->setCurrentItem(editor.Root());
  QVERIFY(editor.Selected() == nullptr);
  QVERIFY(!editor.Simple()->isEnabled());
  QCOMPARE(FormControl<QLineEdit>(editor.Simple(), IDC_QUERY_FOUND)->text(), QStringLiteral("0"));
  QVERIFY(FormControl<QLineEdit>(editor.Simple(), IDC_QUERY_TABLE)->text().isEmpty());
  // Selected again, the query shows what was typed.
  editor.List()->setCurrentItem(editor.Root()->child(0));
  QCOMPARE(FormControl<QLineEdit>(editor.Simple(), IDC_QUERY_TABLE)->text(),
           QStringLiteral("hosts"));
}

void QueriesUiTest::advancedFormEnablesRunWithItsText() {
  QueriesEditor editor;
  editor.List()->setCurrentItem(editor.Root()->child(0));
  QVERIFY(editor.Run(ID_QUERY_ADVANCED));
  QWidget* pForm = editor.Advanced();
  QVERIFY(pForm->isVisible());
  auto* pRun = FormControl<QPushButton>(pForm, IDC_RUN_QUERY);
  QVERIFY(!pRun->isEnabled());
  auto* pText = FormControl<QPlainTextEdit>(pForm, IDC_QUERY_TEXT);
  // The text names no table; the single hit comes from hosts.
  QTest::keyClicks(pText, QStringLiteral("name='b'"));
  QVERIFY(pRun->isEnabled());
  pRun->click();
  QCOMPARE(editor.Doc()->m_pResultsView->Model()->rowCount(), 1);
  QCOMPARE(editor.Doc()->m_pResultsView->Model()->TableText(0), QStringLiteral("hosts"));
  // Run follows the text in both directions: emptying the field must disable the button again.
  pText->selectAll();
  QTest::keyClick(pText, Qt::Key_Delete);
  QVERIFY(!pRun->isEnabled());
}

void QueriesUiTest::queriesAreWrittenAtExit() {
  QString path;
  {
    // The inner block ends the editor's life, and that is what writes the file read below. The
    // path is fetched inside, while the document still exists.
    QueriesEditor editor;
    editor.Run(ID_QUERY_NEW);
    SavedQueries(*editor.Doc()).Records()[1]->m_strName = QStringLiteral("second");
    // The name was set directly on the record, past the tree and the forms, so the store has to be
    // told of the change.
    SavedQueries(*editor.Doc()).NoteChanged();
    path = SavedQueries(*editor.Doc()).SavePath();
  }
  QFile file(path);
  QVERIFY(file.open(QIODevice::ReadOnly));
  const CQueryArchiveRead read = ReadQueryArchive(file.readAll());
  // Order is kept through the file: index 0 is the first start's query and index 1 the renamed
  // one.
  QCOMPARE(read.records.size(), size_t(2));
  QCOMPARE(read.records[1]->m_strName, QStringLiteral("second"));
}

int main(int argc, char** argv) { return RunTests<QueriesUiTest>(argc, argv); }
#include "queries_ui_test.moc"
