// varnik_editor_bench: how fast the editor's objects list fills and sorts a
// big table, measured through the real program (login, tree, list) on an
// embedded database made for the run, against the client interface's own
// listing of the same table in the same run.
//
//   varnik_editor_bench [OBJECTS [TABLE]]     (default 100000 network_objects)
//
// A program that measures, not a test: it prints its figures and the
// targets (the list within 1.5 times the listing; every sort within 0.5 s).
#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidgetItem>
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "browser/CGuiVarnikDoc.h"
#include "browser/CObjTreeView.h"
#include "browser/CObjectsListView.h"
#include "core/DatabaseFile.h"
#include "generator/Generator.h"
#include "session/CFwClientConnection.h"
#include "session/CLogin.h"
#include "shell/CAppNotificationHandler.h"
#include "shell/CGuiVarnikApp.h"
#include "tests/EditorFixture.h"
#include "ui/CMessageHelper.h"

namespace {

constexpr int kRuns = 5;

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

bool BuildDatabase(const std::string& path, const std::string& table, uint64_t count,
                   std::string* error) {
  std::shared_ptr<varnik::generator::Generator> gen =
      varnik::generator::Generator::Load(VARNIK_BENCH_SCHEMA_DIR, {}, error);
  if (!gen) return false;
  varnik::server::CreateOptions options;
  options.schemaDir = VARNIK_BENCH_SCHEMA_DIR;
  // One table alone: its references name objects of tables it leaves empty.
  options.checkReferenceTargets = false;
  options.extra = [gen, table, count](const auto& add) {
    varnik::server::Status failed;
    auto outcome = gen->GenerateTable(table, count, [&](nlohmann::json&& object) {
      failed = add(object);
      return failed.ok();
    });
    if (!failed.ok()) return failed;
    if (!outcome.ok()) return varnik::server::Status(VORN_E_FAIL, outcome.error);
    return varnik::server::Status::Ok();
  };
  varnik::server::CreateSummary summary;
  const varnik::server::Status status = varnik::server::CreateDatabase(path, options, &summary);
  if (!status.ok()) *error = status.message();
  return status.ok();
}

// The client interface's listing: every object of the table, names only.
double ListThroughInterface(const std::string& table, int* pnObjects) {
  QElapsedTimer clock;
  clock.start();
  HVORNDB db = CFwClientConnection::GetFwClientConnection()->GetVORNDatabase();
  HVORNTBL hTable = nullptr;
  HVORNRESULT result = nullptr;
  HVORNITER iter = nullptr;
  int count = 0;
  if (VORNDbGetTable(db, table.c_str(), &hTable) >= 0 &&
      VORNTblSyncQueryObj(hTable, nullptr, &result) >= 0 && VORNResultIterObj(result, &iter) >= 0) {
    for (;;) {
      HVORNOBJ object = nullptr;
      if (VORNIterObjGetNext(iter, &object) < 0 || !object) break;
      const char* name = nullptr;
      if (VORNObjGetName(object, &name) >= 0 && name) ++count;
      VORNHandleRelease(object);
    }
  }
  VORNHandleRelease(iter);
  VORNHandleRelease(result);
  VORNHandleRelease(hTable);
  *pnObjects = count;
  return clock.nsecsElapsed() / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  const uint64_t count = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 100000;
  const std::string table = argc > 2 ? argv[2] : "network_objects";
  QApplication application(argc, argv);
  QCoreApplication::setOrganizationName(QStringLiteral("VarnikBench"));
  QCoreApplication::setApplicationName(QStringLiteral("editor_bench"));
  QTemporaryDir dir;
  const std::string path = dir.filePath(QStringLiteral("bench.sqlite")).toStdString();

  QElapsedTimer clock;
  clock.start();
  std::string error;
  if (!BuildDatabase(path, table, count, &error)) {
    std::fprintf(stderr, "cannot build the database: %s\n", error.c_str());
    return 1;
  }
  std::printf("database: %llu objects in %s, built in %.1f s\n",
              static_cast<unsigned long long>(count), table.c_str(), clock.elapsed() / 1000.0);

  CFwClientConnection::GetFwClientConnection()->SetLocalDatabasePath(path);
  CMessageScript noQuestions;  // nothing is changed; any message would be a fault
  CGuiVarnikApp app;
  editor_test::LoginDriver login({editor_test::LoginAttempt(QStringLiteral("*localdb"))});
  if (!app.InitInstance()) {
    std::fprintf(stderr, "the editor did not start\n");
    return 1;
  }
  CGuiVarnikDoc* pDoc = app.Document();
  QTreeWidgetItem* pItem = nullptr;
  for (QTreeWidgetItem* p : pDoc->m_pTreeView->findItems(QString::fromStdString(table),
                                                         Qt::MatchExactly | Qt::MatchRecursive))
    if (CObjTreeView::ItemKindOf(p) == CObjTreeView::kItemTable) pItem = p;
  if (!pItem) {
    std::fprintf(stderr, "no table %s in the tree\n", table.c_str());
    return 1;
  }
  QTreeWidgetItem* pRoot = pDoc->m_pTreeView->topLevelItem(0);
  CObjectsListView* pList = pDoc->m_pObjectsView;

  std::vector<double> listing, filled, shown;
  int listed = 0;
  for (int run = 0; run < kRuns; ++run) {
    listing.push_back(ListThroughInterface(table, &listed));
    pDoc->m_pTreeView->setCurrentItem(pRoot);  // empties the list, loads nothing
    QCoreApplication::processEvents();
    clock.restart();
    pDoc->m_pTreeView->setCurrentItem(pItem);
    filled.push_back(clock.nsecsElapsed() / 1e6);
    QCoreApplication::processEvents();  // the view lays out and paints
    shown.push_back(clock.nsecsElapsed() / 1e6);
  }
  const int rows = pList->Model()->rowCount();
  const double ratio = Median(filled) / Median(listing);
  std::printf("\nmedian of %d runs, %d objects listed, %d rows in the list\n", kRuns, listed, rows);
  std::printf("  client interface listing (names)   %8.1f ms\n", Median(listing));
  std::printf(
      "  tree selection to list filled      %8.1f ms   %.2fx the listing (target 1.5x) %s\n",
      Median(filled), ratio, ratio <= 1.5 ? "met" : "MISSED");
  std::printf("  ... and shown (events processed)   %8.1f ms\n", Median(shown));

  std::printf("\nsorting %d rows (target 0.5 s each)\n", rows);
  static const char* const kColumns[] = {"Object Name", "Class Name", "Last Modify Time"};
  for (int column = 0; column < 3; ++column) {
    for (const char* direction : {"ascending", "descending"}) {
      clock.restart();
      pList->OnColumnClick(column);
      const double ms = clock.nsecsElapsed() / 1e6;
      std::printf("  %-17s %-10s %8.1f ms %s\n", kColumns[column], direction, ms,
                  ms <= 500 ? "met" : "MISSED");
    }
  }
  if (!noQuestions.Shown().empty())
    std::printf("\nunexpected message: %s\n", qPrintable(noQuestions.Shown()[0].strText));
  delete app.m_pNotificationHandler;
  app.m_pNotificationHandler = nullptr;
  return rows == listed && listed == static_cast<int>(count) ? 0 : 1;
}
