// Export Selected Objects and Import Objects as a user reaches them: the
// Objects menu and the list's context menu, the file dialog, the plan of
// what will be created and replaced, and the saves they make.
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QMenu>
#include <QTreeWidget>

#include "editing/CImportObjectsDlg.h"
#include "resources/ResourceIds.h"
#include "session/CFwClientConnection.h"
#include "tests/EditorFixture.h"
#include "ui/CCommandActions.h"
#include "ui/ContextMenu.h"
#include "ui/MenuLayout.h"

using namespace editor_test;

namespace {

const QString kHosts = QStringLiteral("hosts");

// Answers the file dialog that the action opens with path. The dialog fills
// in its name box only while the box has no focus, and whether it has it yet
// depends on timing, so the focus is taken away first.
bool ChooseFile(const std::function<void()>& action, const QString& path) {
  return AnswerDialog<QFileDialog>(action, [&](QFileDialog* pDialog) {
    if (QWidget* pFocus = pDialog->focusWidget()) pFocus->clearFocus();
    pDialog->selectFile(path);
    QMetaObject::invokeMethod(pDialog, "accept");
  });
}

// The Objects menu's item, with the objects list the active view (the pane
// the user last clicked in).
void TriggerMenu(Editor& editor, int nID) {
  editor.Frame()->activateWindow();
  editor.Objects()->setFocus(Qt::MouseFocusReason);
  QCoreApplication::processEvents();
  QCOMPARE(editor.App().Router().GetActiveView(), static_cast<CCommandTarget*>(editor.Objects()));
  QAction* pAction = editor.Frame()->Actions()->Action(nID);
  QVERIFY(pAction);
  QVERIFY(pAction->isEnabled());
  pAction->trigger();
}

// The list's context menu, built as a right-click builds it, and its item.
void TriggerContextMenu(Editor& editor, int nID) {
  CObjectsListView* pList = editor.Objects();
  auto pMenu = BuildContextMenu(PopupLayout(IDR_LIST_POPUP), editor.App().Router(), pList, pList);
  for (QAction* pAction : pMenu->actions()) {
    if (pAction->data().toInt() != nID) continue;
    QVERIFY(pAction->isEnabled());
    pAction->trigger();
    return;
  }
  QFAIL("not in the context menu");
}

QStringList Lines(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

void WriteLines(const QString& path, const QStringList& lines) {
  QFile file(path);
  QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write((lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
}

HVORNDB Database() { return CFwClientConnection::GetFwClientConnection()->GetVORNDatabase(); }

// The server's copy of a host's comments; "-" when it has no such object.
QString ServerComments(const char* name) {
  HVORNTBL table = nullptr;
  HVORNOBJ obj = nullptr;
  VORNDbGetTable(Database(), "hosts", &table);
  const VORNSTATUS status = VORNTblSyncGetObj(table, name, &obj);
  VORNHandleRelease(table);
  if (status < 0) return QStringLiteral("-");
  const QString text = ObjectString(obj, "comments");
  VORNHandleRelease(obj);
  return text;
}

// Writes the host's comments on the server behind the editor's back.
void WriteServerComments(const char* name, const QString& text) {
  HVORNTBL table = nullptr;
  HVORNOBJ obj = nullptr;
  VORNDbGetTable(Database(), "hosts", &table);
  QCOMPARE(VORNTblSyncGetObj(table, name, &obj), VORN_S_OK);
  VORNHandleRelease(table);
  QVERIFY(SetObjectString(obj, "comments", text));
  QCOMPARE(VORNObjSyncUpdate(obj), VORN_S_OK);
  VORNHandleRelease(obj);
}

}  // namespace

class ExchangeTest : public QObject {
  Q_OBJECT

 private slots:
  void exportWritesTheSelectedObjectOrEveryRow();
  void importShowsThePlanAndSavesEachObject();
  void importWithABadLineChangesNothing();
  void importRefusesAnObjectChangedSinceTheFileWasRead();
};

void ExchangeTest::exportWritesTheSelectedObjectOrEveryRow() {
  Editor editor;
  QVERIFY(editor.Started());
  editor.SelectTable(kHosts);
  editor.SelectObject(QStringLiteral("b"));
  const QString one = NewDatabasePath() + QStringLiteral(".jsonl");
  QVERIFY(ChooseFile([&] { TriggerMenu(editor, ID_OBJECT_EXPORT); }, one));
  QVERIFY(TakeReports().empty());
  const QStringList lines = Lines(one);
  QCOMPARE(lines.size(), 1);
  QVERIFY2(lines[0].contains(QStringLiteral(R"("name":"b","class":"host")")), qPrintable(lines[0]));
  QVERIFY2(lines[0].contains(QStringLiteral(R"("comments":"second")")), qPrintable(lines[0]));

  // A right-click below the rows leaves no current row: every row goes.
  editor.Objects()->m_nCurrent = -1;
  const QString all = NewDatabasePath() + QStringLiteral(".jsonl");
  QVERIFY(ChooseFile([&] { TriggerContextMenu(editor, ID_OBJECT_EXPORT); }, all));
  QCOMPARE(Lines(all).size(), editor.ObjectNames().size());
}

void ExchangeTest::importShowsThePlanAndSavesEachObject() {
  Editor editor;
  QVERIFY(editor.Started());
  editor.SelectTable(kHosts);
  const QString path = NewDatabasePath() + QStringLiteral(".jsonl");
  WriteLines(path, {QStringLiteral(R"({"table":"hosts","name":"b","class":"host",)"
                                   R"("fields":{"comments":"imported"}})"),
                    QStringLiteral(R"({"table":"hosts","name":"n1","class":"host",)"
                                   R"("fields":{"comments":"new one"}})")});
  QStringList planned;
  QString summary;
  CMessageScript script;
  QVERIFY(AnswerDialog<CImportObjectsDlg>(
      [&] { QVERIFY(ChooseFile([&] { TriggerMenu(editor, ID_OBJECT_IMPORT); }, path)); },
      [&](CImportObjectsDlg* pDialog) {
        summary = pDialog->findChild<QLabel*>(QStringLiteral("summary"))->text();
        auto* pList = pDialog->findChild<QTreeWidget*>(QStringLiteral("objects"));
        for (int i = 0; i < pList->topLevelItemCount(); ++i)
          planned << pList->topLevelItem(i)->text(0) + QLatin1Char(' ') +
                         pList->topLevelItem(i)->text(2);
        pDialog->accept();
      }));
  QCOMPARE(summary, QStringLiteral("1 objects will be created and 1 replaced."));
  QCOMPARE(planned, QStringList({QStringLiteral("Replace b"), QStringLiteral("Create n1")}));
  QVERIFY(TakeReports().empty());
  QCOMPARE(script.Shown().size(), size_t{1});
  QCOMPARE(script.Shown()[0].strText, QStringLiteral("Imported 2 of 2 objects."));
  QCOMPARE(ServerComments("b"), QStringLiteral("imported"));
  QCOMPARE(ServerComments("n1"), QStringLiteral("new one"));
}

void ExchangeTest::importWithABadLineChangesNothing() {
  Editor editor;
  QVERIFY(editor.Started());
  editor.SelectTable(kHosts);
  const QString path = NewDatabasePath() + QStringLiteral(".jsonl");
  WriteLines(path, {QStringLiteral(R"({"table":"hosts","name":"n2","class":"host"})"),
                    QStringLiteral(R"({"table":"hosts","name":"n3","class":"host",)"
                                   R"("fields":{"no_such_field":1}})")});
  QVERIFY(ChooseFile([&] { TriggerContextMenu(editor, ID_OBJECT_IMPORT); }, path));
  const std::vector<QString> reports = TakeReports();
  QCOMPARE(reports.size(), size_t{1});
  QVERIFY2(reports[0].startsWith(QStringLiteral("Line 2: ")), qPrintable(reports[0]));
  QVERIFY2(reports[0].contains(QStringLiteral("no_such_field")), qPrintable(reports[0]));
  QCOMPARE(ServerComments("n2"), QStringLiteral("-"));
}

void ExchangeTest::importRefusesAnObjectChangedSinceTheFileWasRead() {
  Editor editor;
  QVERIFY(editor.Started());
  editor.SelectTable(kHosts);
  const QString path = NewDatabasePath() + QStringLiteral(".jsonl");
  WriteLines(path, {QStringLiteral(R"({"table":"hosts","name":"a","class":"host",)"
                                   R"("fields":{"comments":"from the file"}})")});
  QVERIFY(AnswerDialog<CImportObjectsDlg>(
      [&] { QVERIFY(ChooseFile([&] { TriggerMenu(editor, ID_OBJECT_IMPORT); }, path)); },
      [&](CImportObjectsDlg* pDialog) {
        // Someone writes the object while the plan shows.
        WriteServerComments("a", QStringLiteral("written meanwhile"));
        pDialog->accept();
      }));
  const std::vector<QString> reports = TakeReports();
  QCOMPARE(reports.size(), size_t{1});
  QVERIFY2(reports[0].contains(QStringLiteral("Imported 0 of 1 objects.")), qPrintable(reports[0]));
  QVERIFY2(reports[0].contains(QStringLiteral("changed since it was read")),
           qPrintable(reports[0]));
  QCOMPARE(ServerComments("a"), QStringLiteral("written meanwhile"));
}

EDITOR_TEST_MAIN(ExchangeTest)
#include "exchange_test.moc"
