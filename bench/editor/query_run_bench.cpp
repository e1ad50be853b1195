// varnik_query_run_bench: how fast a simple query over every table fills
// the results list, measured through the real program (login, query list,
// simple form, "&Run Query") on an embedded database made for the run,
// against the client interface's own query of the same text over every
// table in the same run; then the sorting of the results by each column.
//
//   varnik_query_run_bench [OBJECTS [PATTERN [TABLE]]]
//                          (default 100000 "*t-07*" network_objects)
//
// A program that measures, not a test: it prints its figures and the
// targets (the run within 1.5 times the interface's query; every sort
// under 0.2 s).
#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "browser/CGuiVarnikDoc.h"
#include "browser/CObjectsListView.h"
#include "queries/CQueryData.h"
#include "queries/CQueryForm.h"
#include "queries/CSavedQueries.h"
#include "queries/QueryExecution.h"
#include "queries/QuerySelection.h"
#include "session/CFwClientConnection.h"
#include "shell/CAppNotificationHandler.h"
#include "shell/CGuiVarnikApp.h"
#include "tests/EditorFixture.h"
#include "ui/CMessageHelper.h"

namespace {

using editor_bench::BuildTableDatabase;
using editor_bench::Median;

constexpr int kRuns = 5;

// The client interface's query of the text over every table, names read.
double QueryThroughInterface(const QString& text, int* pnObjects) {
  QElapsedTimer clock;
  clock.start();
  const QByteArray query = text.toUtf8();
  HVORNDB db = CFwClientConnection::GetFwClientConnection()->GetVORNDatabase();
  HVORNITER tables = nullptr;
  int count = 0;
  if (VORNDbIterTables(db, &tables) >= 0) {
    while (VORNIterTblIsDone(tables) == 1) {
      HVORNTBL table = nullptr;
      if (VORNIterTblGetNext(tables, &table) < 0) break;
      HVORNRESULT result = nullptr;
      HVORNITER iter = nullptr;
      if (VORNTblSyncQueryObj(table, query.constData(), &result) >= 0 &&
          VORNResultIterObj(result, &iter) >= 0) {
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
      VORNHandleRelease(table);
    }
  }
  VORNHandleRelease(tables);
  *pnObjects = count;
  return clock.nsecsElapsed() / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  const uint64_t count = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 100000;
  const QString pattern = QString::fromUtf8(argc > 2 ? argv[2] : "*t-07*");
  const std::string table = argc > 3 ? argv[3] : "network_objects";
  QApplication application(argc, argv);
  QCoreApplication::setOrganizationName(QStringLiteral("VarnikBench"));
  QCoreApplication::setApplicationName(QStringLiteral("query_run_bench"));
  QTemporaryDir dir;
  const std::string path = dir.filePath(QStringLiteral("bench.sqlite")).toStdString();
  CSavedQueries::SetDefaultDirectories(dir.path(), dir.path());

  QElapsedTimer clock;
  clock.start();
  std::string error;
  if (!BuildTableDatabase(path, VARNIK_BENCH_SCHEMA_DIR, table, count, {}, &error)) {
    std::fprintf(stderr, "cannot build the database: %s\n", error.c_str());
    return 1;
  }
  std::printf("database: %llu objects in %s, built in %.1f s\n",
              static_cast<unsigned long long>(count), table.c_str(), clock.elapsed() / 1000.0);

  CFwClientConnection::GetFwClientConnection()->SetLocalDatabasePath(path);
  CMessageScript noQuestions;
  CGuiVarnikApp app;
  editor_test::LoginDriver login({editor_test::LoginAttempt(QStringLiteral("*localdb"))});
  if (!app.InitInstance()) {
    std::fprintf(stderr, "the editor did not start\n");
    return 1;
  }
  QCoreApplication::processEvents();
  CGuiVarnikDoc* pDoc = app.Document();
  CQueryData* query = AddQuery(*pDoc, QStringLiteral("bench"));  // selected and shown
  auto* pForm = qobject_cast<CQueryForm*>(pDoc->m_pQuerySel->m_pForm);
  if (!pForm || !pForm->RunButton()) {
    std::fprintf(stderr, "no query form\n");
    return 1;
  }
  query->m_strObjectName = pattern;
  pForm->Exchange(false);  // the form shows the pattern, as if typed
  const QString text = SimpleQueryText(pattern);
  CObjectsListView* pResults = pDoc->m_pResultsView;

  std::vector<double> direct, run;
  int found = 0;
  for (int i = 0; i < kRuns; ++i) {
    direct.push_back(QueryThroughInterface(text, &found));
    clock.restart();
    pForm->RunButton()->click();
    run.push_back(clock.nsecsElapsed() / 1e6);
  }
  const int rows = pResults->Model()->rowCount();
  const double ratio = Median(run) / Median(direct);
  std::printf("\nmedian of %d runs, query %s: %d objects found, %d rows in the results\n", kRuns,
              qPrintable(text), found, rows);
  std::printf("  client interface query, every table %8.1f ms\n", Median(direct));
  std::printf("  Run Query to results list filled     %8.1f ms   %.2fx (target 1.5x) %s\n",
              Median(run), ratio, ratio <= 1.5 ? "met" : "MISSED");

  std::printf("\nsorting %d rows (target 0.2 s each)\n", rows);
  static const char* const kColumns[] = {"Object Name", "Class Name", "Last Modify Time", "Table"};
  for (int column = 0; column < 4; ++column) {
    for (const char* direction : {"ascending", "descending"}) {
      clock.restart();
      pResults->OnColumnClick(column);
      const double ms = clock.nsecsElapsed() / 1e6;
      std::printf("  %-17s %-10s %8.1f ms %s\n", kColumns[column], direction, ms,
                  ms <= 200 ? "met" : "MISSED");
    }
  }
  delete app.m_pNotificationHandler;
  app.m_pNotificationHandler = nullptr;
  return rows == found ? 0 : 1;
}
