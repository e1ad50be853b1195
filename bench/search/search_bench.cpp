// varnik_search_bench: Find over the whole database, driven as the user
// drives it (the Find dialog through the command router, in the real main
// window, offscreen), on a generated database of about 1,000,000 objects:
//
//   A  a text placed in a string field of the object listed last in the
//      last table of the tree;
//   B  a text placed in a string field of an owned object that is an
//      element of a container, as late in the tree as such a field is;
//   C  a text found nowhere, until "Finished searching the Database";
//
// each from the tree's root with Objects, Fields and Values on, timed from
// the press of "Find Next" until the match is selected (or the message
// shows), over TCP to a varnik-server process on 127.0.0.1 and in-process
// ("*localdb"), against
//
//   (a) the client-side walk of the same search (no server scan), which is
//       cancelled through the progress box once it has run for a few
//       seconds: its figure is the time per object it compared, projected
//       to every object;
//   (b) a raw read of every stored body from the SQLite file;
//
// in interleaved rounds, with the editor's peak memory above its size at
// the start of each search. A program that measures, not a test.
//
//   varnik_search_bench [--dir DIR] [--objects N] [--runs N] [--walk-seconds S] [--search-threads
//   N] [--prepare]
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidgetItem>
#include <QtTest>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "../client/Memory.h"
#include "../client/ServerProcess.h"
#include "BenchSupport.h"
#include "SearchDatabase.h"
#include "browser/CGuiVarnikDoc.h"
#include "browser/CObjDetailsListView.h"
#include "browser/CObjTreeView.h"
#include "browser/CObjectsListView.h"
#include "browser/FieldDetailsModel.h"
#include "resources/ResourceIds.h"
#include "search/CDocumentSearch.h"
#include "search/CFindDlg.h"
#include "search/CSearchProgressDlg.h"
#include "search/SearchText.h"
#include "session/CFwClientConnection.h"
#include "shell/CAppNotificationHandler.h"
#include "shell/CGuiVarnikApp.h"
#include "shell/CMainFrame.h"
#include "tests/EditorFixture.h"
#include "ui/CMessageHelper.h"

namespace {

using editor_bench::Median;
using editor_test::LoginAttempt;

const char* const kUser = "bench";
const char* const kPassword = "search-bench-Pw1";
// Texts no generated value holds.
const char* const kTextA = "qzxv-placed-a-7731";
const char* const kTextB = "qzxv-placed-b-4406";
const char* const kTextC = "qzxv-nowhere-5092";
const QString kFinished = QStringLiteral("Finished searching the Database");
constexpr int kFlags = kSearchObjects | kSearchFields | kSearchValues;

struct Args {
  std::string dir;
  uint64_t objects = 1000000;
  int runs = 3;
  double walkSeconds = 15;
  bool prepareOnly = false;   // make the database and place the texts, measure nothing
  std::string searchThreads;  // the server's --search-threads (TCP); empty: its default
};

// The editor as the program starts it, logged in through its dialog.
class RunningEditor {
 public:
  explicit RunningEditor(const LoginAttempt& login) {
    editor_test::LoginDriver driver({login});
    m_app = std::make_unique<CGuiVarnikApp>();
    m_bStarted = m_app->InitInstance();
  }
  ~RunningEditor() {
    CMessageScript quiet;
    for (int i = 0; i < 8; ++i) quiet.Queue(eAnswerNo);
    delete m_app->m_pNotificationHandler;
    m_app->m_pNotificationHandler = nullptr;
    m_app.reset();
    CFwClientConnection::GetFwClientConnection()->Disconnect();
  }
  bool Started() const { return m_bStarted; }
  CGuiVarnikApp& App() { return *m_app; }
  CGuiVarnikDoc* Doc() const { return m_app->Document(); }

 private:
  std::unique_ptr<CGuiVarnikApp> m_app;
  bool m_bStarted = false;
};

// The tree in tree order: every item's position, and the tables among them.
struct TreeOrder {
  std::vector<std::string> tables;
  std::map<std::string, int> position;  // table -> its item's position in the tree
};

TreeOrder ReadTree(CObjTreeView* pTree) {
  TreeOrder order;
  int position = 0;
  for (QTreeWidgetItem* pItem = pTree->topLevelItem(0); pItem;
       pItem = CObjTreeView::GetNextTreeItem(pItem, false), ++position) {
    if (CObjTreeView::ItemKindOf(pItem) != CObjTreeView::kItemTable) continue;
    order.tables.push_back(pItem->text(0).toStdString());
    order.position[order.tables.back()] = position;
  }
  return order;
}

template <typename T>
T* Control(QWidget* pDialog, int nId) {
  return pDialog->findChild<T*>(QStringLiteral("control%1").arg(nId));
}

// What is selected: the object, and the field row " | name=value".
QString Selection(CGuiVarnikDoc* pDoc) {
  QString text;
  CObjectsListView* pList = pDoc->m_pObjectsView;
  if (const ObjectRowData* pRow = pList->Model()->Record(pList->SelectedRow())) {
    const char* name = nullptr;
    VORNObjGetName(pRow->m_hObject, &name);
    text = QString::fromUtf8(name ? name : "");
  }
  const QModelIndexList rows = pDoc->m_pDetailsView->selectionModel()->selectedRows();
  if (!rows.isEmpty()) {
    const CFieldData* pField = pDoc->m_pDetailsView->Model()->Record(rows.first().row());
    text +=
        QStringLiteral(" | ") + pField->m_strName.trimmed() + QLatin1Char('=') + pField->m_strValue;
  }
  return text;
}

// RssAnon of the process, in bytes.
int64_t AnonymousResident() {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith("RssAnon:")) return line.mid(8).trimmed().split(' ')[0].toLongLong() * 1024;
  return 0;
}

// Runs action and hands the Find dialog to answer once it is the active
// modal window (answer must close it).
void AnswerFindDialog(const std::function<void()>& action,
                      const std::function<void(CFindDlg*)>& answer) {
  bool bSeen = false;
  QTimer poll;
  poll.setInterval(5);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* pDialog = qobject_cast<CFindDlg*>(QApplication::activeModalWidget());
    if (!pDialog || bSeen) return;
    bSeen = true;
    answer(pDialog);
  });
  poll.start();
  action();
}

struct SearchRun {
  double ms = 0;
  double peakMb = 0;      // VmHWM during the search above the resident size before it
  double anonPeakMb = 0;  // the same of RssAnon, as sampled between tables
  QString selection;
  bool finished = false;  // "Finished searching the Database" shown
};

// Find from the tree's root through the dialog; the time runs from the press
// of "Find Next" until the command has returned (the match selected).
SearchRun Find(RunningEditor& editor, const QString& text) {
  CGuiVarnikDoc* pDoc = editor.Doc();
  pDoc->m_pTreeView->setCurrentItem(pDoc->m_pTreeView->topLevelItem(0));
  QCoreApplication::processEvents();
  CMessageScript messages;
  SearchRun run;
  const varnik::bench::MemorySample before = varnik::bench::SampleMemory();
  varnik::bench::ResetPeak();
  QElapsedTimer clock;
  // The resident memory that is not a file's pages (in-process, the
  // store's mapped file counts in VmHWM), looked at whenever the search lets
  // messages through.
  const int64_t anonBefore = AnonymousResident();
  int64_t anonPeak = anonBefore;
  QTimer sampler;
  sampler.setInterval(0);
  QObject::connect(&sampler, &QTimer::timeout,
                   [&] { anonPeak = std::max(anonPeak, AnonymousResident()); });
  sampler.start();
  AnswerFindDialog([&] { editor.App().Router().Execute(ID_SEARCH_FIND); },
                   [&](CFindDlg* pDialog) {
                     const std::pair<int, int> boxes[] = {
                         {IDC_FIND_TABLES, kSearchTables}, {IDC_FIND_OBJECTS, kSearchObjects},
                         {IDC_FIND_FIELDS, kSearchFields}, {IDC_FIND_VALUES, kSearchValues},
                         {IDC_FIND_WHOLE, kSearchWhole},   {IDC_FIND_CASE, kSearchCase}};
                     for (auto [nId, flag] : boxes)
                       Control<QCheckBox>(pDialog, nId)->setChecked(kFlags & flag);
                     Control<QRadioButton>(pDialog, IDC_FIND_DOWN)->setChecked(true);
                     Control<QLineEdit>(pDialog, IDC_FIND_TEXT)->setText(text);
                     clock.start();
                     QTest::mouseClick(Control<QPushButton>(pDialog, 1), Qt::LeftButton);
                   });
  run.ms = clock.nsecsElapsed() / 1e6;
  sampler.stop();
  run.peakMb = (varnik::bench::SampleMemory().peakBytes - before.rssBytes) / 1048576.0;
  run.anonPeakMb = (std::max(anonPeak, AnonymousResident()) - anonBefore) / 1048576.0;
  run.selection = Selection(pDoc);
  for (const CMessageRecord& shown : messages.Shown())
    if (shown.strText == kFinished) run.finished = true;
  return run;
}

struct WalkRun {
  double ms = 0;           // until it was cancelled
  uint64_t compared = 0;   // objects of the tables it had finished
  std::string lastTable;   // the last table finished
  double projectedMs = 0;  // per object compared, times every object
};

// The client-side walk of search C, cancelled through the progress box once
// it has run `seconds` and is between two tables.
WalkRun Walk(RunningEditor& editor, const TreeOrder& tree, const search_bench::TableSizes& sizes,
             double seconds) {
  CDocumentSearch* pSearch = editor.App().MainFrame()->Search();
  pSearch->SetClientWalkOnly(true);
  WalkRun run;
  QElapsedTimer clock;
  QTimer cap;
  cap.setInterval(0);
  int finishedItem = -1;
  QObject::connect(&cap, &QTimer::timeout, [&] {
    CSearchProgressDlg* pBox = pSearch->ProgressBox();
    if (!pBox || !clock.isValid() || clock.elapsed() < seconds * 1000) return;
    // Messages are let through only between tables: the one shown is done.
    run.ms = clock.nsecsElapsed() / 1e6;
    run.lastTable = pBox->findChild<QLabel*>(QStringLiteral("searchedTable"))->text().toStdString();
    finishedItem = pBox->findChild<QProgressBar*>(QStringLiteral("searchProgressBar"))->value();
    cap.stop();
    QTest::mouseClick(pBox->findChild<QPushButton*>(QStringLiteral("control2")), Qt::LeftButton);
  });
  cap.start();
  clock.start();
  const SearchRun search = Find(editor, QString::fromLatin1(kTextC));
  pSearch->SetClientWalkOnly(false);
  if (finishedItem < 0) {  // it ended before the cap
    run.ms = search.ms;
    finishedItem = 1 << 30;
  }
  for (const std::string& table : tree.tables)
    if (tree.position.at(table) <= finishedItem && sizes.objects.count(table))
      run.compared += sizes.objects.at(table);
  if (run.compared) run.projectedMs = run.ms / double(run.compared) * double(sizes.totalObjects);
  return run;
}

// The server's candidate stream of search C over every table, read to its
// end through the client interface on the editor's connection: what the
// search costs without the editor's walk around it.
double StreamOnly(const TreeOrder& tree) {
  QElapsedTimer clock;
  clock.start();
  std::vector<const char*> tables;
  for (const std::string& table : tree.tables) tables.push_back(table.c_str());
  HVORNDB db = CFwClientConnection::GetFwClientConnection()->GetVORNDatabase();
  HVORNSEARCH search = nullptr;
  if (VORNDbSyncSearchOpen(db, tables.data(), static_cast<int32_t>(tables.size()), kTextC, kFlags,
                           &search) >= 0) {
    for (int i = 0; i < 1000000; ++i) {
      int32_t table = -1;
      const char* name = nullptr;
      if (VORNSearchNext(search, &table, &name) < 0 || table < 0) break;
    }
  }
  VORNHandleRelease(search);
  return clock.nsecsElapsed() / 1e6;
}

struct Figures {
  std::vector<double> a, b, c, stream, walk, aPeak, bPeak, cPeak, aAnon, bAnon, cAnon;
  std::vector<WalkRun> walks;
  int wrong = 0;
};

void RunEditorRound(RunningEditor& editor, const TreeOrder& tree,
                    const search_bench::TableSizes& sizes, const search_bench::Placement& a,
                    const search_bench::Placement& b, double walkSeconds, const char* mode,
                    Figures* f) {
  const SearchRun runA = Find(editor, QString::fromLatin1(kTextA));
  const SearchRun runB = Find(editor, QString::fromLatin1(kTextB));
  const SearchRun runC = Find(editor, QString::fromLatin1(kTextC));
  const bool okA = runA.selection.startsWith(QString::fromStdString(a.object) + " | ") &&
                   runA.selection.endsWith(QString::fromLatin1(kTextA)) && !runA.finished;
  const bool okB = runB.selection.startsWith(QString::fromStdString(b.object) + " | ") &&
                   runB.selection.endsWith(QString::fromLatin1(kTextB)) && !runB.finished;
  const bool okC = runC.finished;
  f->wrong += !okA + !okB + !okC;
  f->a.push_back(runA.ms);
  f->b.push_back(runB.ms);
  f->c.push_back(runC.ms);
  f->aPeak.push_back(runA.peakMb);
  f->bPeak.push_back(runB.peakMb);
  f->cPeak.push_back(runC.peakMb);
  f->aAnon.push_back(runA.anonPeakMb);
  f->bAnon.push_back(runB.anonPeakMb);
  f->cAnon.push_back(runC.anonPeakMb);
  f->stream.push_back(StreamOnly(tree));
  const WalkRun walk = Walk(editor, tree, sizes, walkSeconds);
  f->walk.push_back(walk.projectedMs);
  f->walks.push_back(walk);
  std::printf(
      "  %-10s A %7.0f ms %s  B %7.0f ms %s  C %7.0f ms %s  peak +%.0f/+%.0f/+%.0f MB "
      "(anonymous +%.0f/+%.0f/+%.0f)  stream %.0f ms  walk %.1f s over %llu objects (to %s): %.1f "
      "s projected\n",
      mode, runA.ms, okA ? "ok" : "WRONG", runB.ms, okB ? "ok" : "WRONG", runC.ms,
      okC ? "ok" : "WRONG", runA.peakMb, runB.peakMb, runC.peakMb, runA.anonPeakMb, runB.anonPeakMb,
      runC.anonPeakMb, f->stream.back(), walk.ms / 1000,
      static_cast<unsigned long long>(walk.compared), walk.lastTable.c_str(),
      walk.projectedMs / 1000);
  if (!okA || !okB || !okC)
    std::printf("    selected: A '%s', B '%s'\n", qPrintable(runA.selection),
                qPrintable(runB.selection));
  std::fflush(stdout);
}

bool ParseArgs(int argc, char** argv, Args* args) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool more = i + 1 < argc;
    if (arg == "--dir" && more) {
      args->dir = argv[++i];
    } else if (arg == "--objects" && more) {
      args->objects = std::strtoull(argv[++i], nullptr, 10);
    } else if (arg == "--runs" && more) {
      args->runs = std::max(1, std::atoi(argv[++i]));
    } else if (arg == "--search-threads" && more) {
      args->searchThreads = argv[++i];
    } else if (arg == "--prepare") {
      args->prepareOnly = true;
    } else if (arg == "--walk-seconds" && more) {
      args->walkSeconds = std::strtod(argv[++i], nullptr);
    } else {
      std::fprintf(stderr,
                   "usage: %s [--dir DIR] [--objects N] [--runs N] [--walk-seconds S] "
                   "[--search-threads N] [--prepare]\n",
                   argv[0]);
      return false;
    }
  }
  return true;
}

void PrintFigure(const char* what, const std::vector<double>& ms, double raw) {
  const double median = Median(ms);
  std::printf("  %-34s %8.0f ms  %5.2fx raw  %s\n", what, median, median / raw,
              median <= 1.5 * raw && median < 1200 ? "met" : "MISSED");
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  Args args;
  if (!ParseArgs(argc, argv, &args)) return 2;
  QApplication application(argc, argv);
  QCoreApplication::setOrganizationName(QStringLiteral("VarnikBench"));
  QCoreApplication::setApplicationName(QStringLiteral("search_bench"));
  QTemporaryDir temporary;
  const std::string dir = args.dir.empty() ? temporary.path().toStdString()
                                           : std::filesystem::absolute(args.dir).string();
  std::filesystem::create_directories(dir);
  const std::string path = dir + "/search-" + std::to_string(args.objects) + ".sqlite";

  std::string error;
  QElapsedTimer clock;
  clock.start();
  if (!std::filesystem::exists(path)) {
    if (!search_bench::BuildDatabase(path, VARNIK_BENCH_SCHEMA_DIR, args.objects, &error)) {
      std::fprintf(stderr, "cannot build the database: %s\n", error.c_str());
      return 1;
    }
    std::printf("database built in %.1f s\n", clock.elapsed() / 1000.0);
  }
  search_bench::TableSizes sizes;
  if (!search_bench::ReadTableSizes(path, &sizes, &error)) {
    std::fprintf(stderr, "cannot read the database: %s\n", error.c_str());
    return 1;
  }

  CFwClientConnection::GetFwClientConnection()->SetLocalDatabasePath(path);
  const LoginAttempt local(QStringLiteral("*localdb"));
  TreeOrder tree;
  {
    RunningEditor editor(local);
    if (!editor.Started()) {
      std::fprintf(stderr, "the editor did not start\n");
      return 1;
    }
    tree = ReadTree(editor.Doc()->m_pTreeView);
  }
  search_bench::Placement a, b;
  if (!search_bench::PlaceTexts(path, tree.tables, kTextA, kTextB, &a, &b, &error)) {
    std::fprintf(stderr, "cannot place the texts: %s\n", error.c_str());
    return 1;
  }
  std::printf("database: %llu objects in %zu tables, %.1f MB of bodies\n",
              static_cast<unsigned long long>(sizes.totalObjects), sizes.objects.size(),
              sizes.bodyBytes / 1e6);
  std::printf("A: '%s' in %s/%s, field %s (tree item %d)\n", kTextA, a.table.c_str(),
              a.object.c_str(), a.where.c_str(), tree.position[a.table]);
  std::printf("B: '%s' in %s/%s, %s (tree item %d)\n", kTextB, b.table.c_str(), b.object.c_str(),
              b.where.c_str(), tree.position[b.table]);
  std::printf("C: '%s', found nowhere\n", kTextC);
  std::printf(
      "flags Objects, Fields, Values from the tree's root; walk (a) cancelled after %.0f s\n\n",
      args.walkSeconds);
  if (args.prepareOnly) return 0;

  Figures tcp, inProcess;
  std::vector<double> raw;
  for (int round = 0; round < args.runs; ++round) {
    std::printf("round %d\n", round + 1);
    uint64_t bytes = 0;
    raw.push_back(search_bench::RawBodyRead(path, &bytes));
    std::printf("  raw read   %7.0f ms, %.1f MB\n", raw.back(), bytes / 1e6);
    for (int turn = 0; turn < 2; ++turn) {
      const bool overTcp = (round + turn) % 2 == 1;
      if (!overTcp) {
        RunningEditor editor(local);
        if (!editor.Started()) return 1;
        RunEditorRound(editor, tree, sizes, a, b, args.walkSeconds, "in-process", &inProcess);
        continue;
      }
      std::unique_ptr<varnik::bench::ServerProcess> server = varnik::bench::ServerProcess::Start(
          VARNIK_BENCH_SERVER_BINARY, path, kUser, kPassword, &error,
          args.searchThreads.empty()
              ? std::vector<std::string>{}
              : std::vector<std::string>{"--search-threads", args.searchThreads});
      if (!server) {
        std::fprintf(stderr, "cannot start the server: %s\n", error.c_str());
        return 1;
      }
      RunningEditor editor(LoginAttempt(QString::fromStdString(server->Address()),
                                        QString::fromLatin1(kUser),
                                        QString::fromLatin1(kPassword)));
      if (!editor.Started()) return 1;
      RunEditorRound(editor, tree, sizes, a, b, args.walkSeconds, "TCP", &tcp);
    }
  }

  const double rawMs = Median(raw);
  std::printf("\nmedian of %d rounds (target: at most 1.5x the raw read and under 1.2 s)\n",
              args.runs);
  std::printf("  (b) raw read of every body            %8.0f ms\n", rawMs);
  for (auto [mode, f] :
       {std::pair<const char*, Figures*>{"TCP", &tcp}, {"in-process", &inProcess}}) {
    std::printf(" %s\n", mode);
    PrintFigure("A  string field, last object", f->a, rawMs);
    PrintFigure("B  owned object in a container", f->b, rawMs);
    PrintFigure("C  no match, to the message", f->c, rawMs);
    std::printf("  C's candidate stream alone, no walk     %8.0f ms  %5.2fx raw\n",
                Median(f->stream), Median(f->stream) / rawMs);
    std::printf("  (a) client-side walk, projected       %8.0f ms  %5.1fx C\n", Median(f->walk),
                Median(f->walk) / Median(f->c));
    std::printf("  editor peak above its start  A %.1f  B %.1f  C %.1f MB%s\n", Median(f->aPeak),
                Median(f->bPeak), Median(f->cPeak),
                f == &inProcess ? " (the server and its mapped file share the process)" : "");
    std::printf("  ... anonymous memory only    A %.1f  B %.1f  C %.1f MB\n", Median(f->aAnon),
                Median(f->bAnon), Median(f->cAnon));
  }
  return tcp.wrong + inProcess.wrong == 0 ? 0 : 1;
}
