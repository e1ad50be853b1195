// varnik_editor_bench: how fast the editor's objects list fills and sorts a
// big table, measured through the real program (login, tree, list) on an
// embedded database made for the run, against the client interface's own
// listing of the same table in the same run (with bodies, and headers only
// as the list reads it).
//
//   varnik_editor_bench [OBJECTS [TABLE [PEER_MS]]]   (default 100000 network_objects)
//
// PEER_MS: a directory server's name + time listing of as many entries,
// measured beside it (the peer kit's figure): the tree click to a filled
// list is then also given as a ratio of it.
//
// A program that measures, not a test: it prints its figures and the
// targets (the list within 1.5 times the listing; every sort within 0.5 s;
// within 0.4 times PEER_MS when given).
#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidgetItem>
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "browser/CGuiVarnikDoc.h"
#include "browser/CObjTreeView.h"
#include "browser/CObjectsListView.h"
#include "session/CFwClientConnection.h"
#include "session/CLogin.h"
#include "shell/CAppNotificationHandler.h"
#include "shell/CGuiVarnikApp.h"
#include "tests/EditorFixture.h"
#include "ui/CMessageHelper.h"

namespace {

using editor_bench::BuildTableDatabase;
using editor_bench::ListNamesThroughInterface;
using editor_bench::Median;

constexpr int kRuns = 5;

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  const uint64_t count = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 100000;
  const std::string table = argc > 2 ? argv[2] : "network_objects";
  const double peerMs = argc > 3 ? std::strtod(argv[3], nullptr) : 0;
  QApplication application(argc, argv);
  QCoreApplication::setOrganizationName(QStringLiteral("VarnikBench"));
  QCoreApplication::setApplicationName(QStringLiteral("editor_bench"));
  QTemporaryDir dir;
  const std::string path = dir.filePath(QStringLiteral("bench.sqlite")).toStdString();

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

  std::vector<double> listing, headers, filled, shown;
  int listed = 0, headersListed = 0;
  for (int run = 0; run < kRuns; ++run) {
    listing.push_back(ListNamesThroughInterface(table, &listed));
    headers.push_back(ListNamesThroughInterface(table, &headersListed, true));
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
  std::printf("  ... headers only                   %8.1f ms\n", Median(headers));
  std::printf(
      "  tree selection to list filled      %8.1f ms   %.2fx the listing (target 1.5x) %s\n",
      Median(filled), ratio, ratio <= 1.5 ? "met" : "MISSED");
  std::printf("  ... and shown (events processed)   %8.1f ms\n", Median(shown));
  if (peerMs > 0) {
    const double peerRatio = Median(filled) / peerMs;
    std::printf("  tree selection to list filled      %.2fx the peer's %.1f ms (target 0.4x) %s\n",
                peerRatio, peerMs, peerRatio <= 0.4 ? "met" : "MISSED");
  }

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
  return rows == listed && headersListed == listed && listed == static_cast<int>(count) ? 0 : 1;
}
