// varnik_fields_bench: how fast the field editing of the editor answers,
// through the real program on an embedded database made for the run:
//
// - the reference dialog (CCreateRefDlg) opened on a table of OBJECTS
//   objects until its object box is ready for typing, against the client
//   interface's own listing of that table's names in the same run;
// - filtering that box by a typed text, per key;
// - Edit and Reset of one field of an object with 100 fields, including the
//   re-listing of the object (the value dialog answered at once).
//
//   varnik_fields_bench [OBJECTS [TABLE]]     (default 100000 network_objects)
//
// A program that measures, not a test: it prints its figures and the
// targets (dialog within 1.5 times the listing and under 1 s; 50 ms a key;
// 20 ms an edit or reset).
#include <QApplication>
#include <QComboBox>
#include <QCompleter>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "browser/CGuiVarnikDoc.h"
#include "browser/CObjDetailsListView.h"
#include "database/CFieldData.h"
#include "editing/CCreateRefDlg.h"
#include "resources/ResourceIds.h"
#include "session/CFwClientConnection.h"
#include "shell/CAppNotificationHandler.h"
#include "shell/CGuiVarnikApp.h"
#include "tests/EditorFixture.h"
#include "ui/CMessageHelper.h"

namespace {

using editor_bench::BuildTableDatabase;
using editor_bench::ListNamesThroughInterface;
using editor_bench::Median;

constexpr int kRuns = 5;
constexpr int kWideFields = 100;
constexpr const char* kWideTable = "bench_wide";

// The build's schema and one class of kWideFields fields, alternately
// strings and numbers, in a table of its own.
bool WriteSchema(const QString& dir) {
  QDir().mkpath(dir);
  const QDir source(QStringLiteral(VARNIK_BENCH_SCHEMA_DIR));
  for (const QString& file : source.entryList({QStringLiteral("*.json")}, QDir::Files))
    if (!QFile::copy(source.filePath(file), dir + QLatin1Char('/') + file)) return false;
  nlohmann::json fields = nlohmann::json::array();
  for (int i = 0; i < kWideFields; ++i)
    fields.push_back({{"name", "f" + std::to_string(i)},
                      {"type", i % 2 ? 2 : 1},
                      {"description", "field " + std::to_string(i)}});
  const nlohmann::json schema = {
      {"tables", {kWideTable}},
      {"classes", {{{"name", "bench_wide"}, {"table", kWideTable}, {"fields", fields}}}}};
  QFile out(dir + QStringLiteral("/99_bench_wide.json"));
  return out.open(QIODevice::WriteOnly) && out.write(schema.dump(1).c_str()) > 0;
}

// The object of kWideFields fields, alternately strings and numbers.
nlohmann::json WideObject() {
  nlohmann::json wide = {{"table", kWideTable}, {"name", "wide"}, {"class", "bench_wide"}};
  for (int i = 0; i < kWideFields; ++i) {
    const std::string name = "f" + std::to_string(i);
    if (i % 2)
      wide["fields"][name] = i;
    else
      wide["fields"][name] = "text " + std::to_string(i);
  }
  return wide;
}

struct DialogTimes {
  double ready = 0;          // exec() until the dialog's first event
  int entries = 0;           // in the object box
  std::vector<double> keys;  // per typed key, until the popup is filtered
  int matches = 0;           // after the last key
  QString typed;
};

// Opens the dialog as the Edit command does and, once it waits for the
// user, types into the object box, key by key, a part of a name from the
// middle of the list (so that the popup has names to show).
DialogTimes TimeReferenceDialog(CGuiVarnikDoc* pDoc, const QString& table) {
  DialogTimes times;
  const QStringList tables{table};
  CCreateRefDlg dlg(CMessageHelper::MainWindow());
  dlg.m_strCaption = QStringLiteral("Edit element");
  dlg.m_pTableNames = &tables;
  dlg.m_fnListObjects = [pDoc](const QString& name) { return pDoc->GetTableObjectNames(name); };
  QElapsedTimer clock;
  QTimer::singleShot(0, &dlg, [&] {
    times.ready = clock.nsecsElapsed() / 1e6;
    times.entries = dlg.ObjectCombo()->count();
    QLineEdit* pEdit = dlg.ObjectCombo()->lineEdit();
    const QString name = dlg.ObjectCombo()->itemText(times.entries / 2);
    const QString text = name.mid(std::max<qsizetype>(0, name.size() / 2 - 2), 4);
    times.typed = text;
    pEdit->setFocus();
    pEdit->selectAll();
    for (const QChar c : text) {
      QElapsedTimer key;
      key.start();
      QTest::keyClicks(pEdit, QString(c));
      QCoreApplication::processEvents();
      times.keys.push_back(key.nsecsElapsed() / 1e6);
    }
    times.matches = dlg.Picker()->ObjectCompleter()->completionCount();
    dlg.reject();
  });
  clock.start();
  dlg.exec();
  return times;
}

// Answers the value dialog at once with the next text.
class InstantPrompts : public CFieldPrompts {
 public:
  bool AskFieldValue(CFieldData& field, CVORNFieldValue& value, QString& text) override {
    text = QStringLiteral("bench %1").arg(++m_nCount);
    if (VORNObjGetFieldValue(field.m_hObj, field.m_hField, &value) < 0) return false;
    field.SetValue(&value, text);
    return true;
  }
  bool AskElementValue(int32_t, int32_t&, CVORNFieldValue&) override { return false; }
  bool AskReference(const QString&, const QStringList&, QString&, QString&) override {
    return false;
  }
  bool AskElementReference(const QStringList&, int32_t&, QString&, QString&) override {
    return false;
  }
  bool AskOwnedClass(const QStringList&, QString&) override { return false; }
  bool AskElementOwned(const QStringList&, int32_t&, QString&) override { return false; }
  void ShowError(const QString&) override {}
  void ShowReport(const QString&, const QString&) override {}

 private:
  int m_nCount = 0;
};

HVORNOBJ ReadObject(const char* table, const char* name) {
  HVORNDB db = CFwClientConnection::GetFwClientConnection()->GetVORNDatabase();
  HVORNTBL hTable = nullptr;
  HVORNOBJ object = nullptr;
  if (VORNDbGetTable(db, table, &hTable) >= 0) VORNTblSyncGetObj(hTable, name, &object);
  VORNHandleRelease(hTable);
  return object;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  const uint64_t count = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 100000;
  const std::string table = argc > 2 ? argv[2] : "network_objects";
  QApplication application(argc, argv);
  QCoreApplication::setOrganizationName(QStringLiteral("VarnikBench"));
  QCoreApplication::setApplicationName(QStringLiteral("fields_bench"));
  QTemporaryDir dir;
  const QString schemaDir = dir.filePath(QStringLiteral("schema"));
  const std::string path = dir.filePath(QStringLiteral("bench.sqlite")).toStdString();

  QElapsedTimer clock;
  clock.start();
  std::string error;
  if (!WriteSchema(schemaDir) ||
      !BuildTableDatabase(path, schemaDir.toStdString(), table, count, {WideObject()}, &error)) {
    std::fprintf(stderr, "cannot build the database: %s\n", error.c_str());
    return 1;
  }
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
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
  CGuiVarnikDoc* pDoc = app.Document();

  // The reference dialog, interleaved with the interface's listing.
  std::vector<double> listing, ready, keys;
  int listed = 0, entries = 0, matches = 0;
  QString typed;
  for (int run = 0; run < kRuns; ++run) {
    listing.push_back(ListNamesThroughInterface(table, &listed));
    const DialogTimes times = TimeReferenceDialog(pDoc, QString::fromStdString(table));
    typed = times.typed;
    ready.push_back(times.ready);
    keys.insert(keys.end(), times.keys.begin(), times.keys.end());
    entries = times.entries;
    matches = times.matches;
  }
  const double ratio = Median(ready) / Median(listing);
  std::printf("\nmedian of %d runs, %d objects listed, %d entries in the object box\n", kRuns,
              listed, entries);
  std::printf("  client interface listing (names)     %8.1f ms\n", Median(listing));
  std::printf(
      "  reference dialog ready for typing    %8.1f ms   %.2fx the listing (target 1.5x, "
      "1 s) %s\n",
      Median(ready), ratio, ratio <= 1.5 && Median(ready) < 1000 ? "met" : "MISSED");
  std::printf(
      "  filtering by \"%s\", per key          %8.1f ms median, %.1f ms worst (target 50 "
      "ms) %s; %d names match\n",
      qPrintable(typed), Median(keys), *std::max_element(keys.begin(), keys.end()),
      *std::max_element(keys.begin(), keys.end()) <= 50 ? "met" : "MISSED", matches);

  // Edit and Reset of one field of the wide object, with the re-listing.
  CObjDetailsListView* pDetails = pDoc->m_pDetailsView;
  HVORNOBJ wide = ReadObject(kWideTable, "wide");
  if (!wide) {
    std::fprintf(stderr, "no wide object\n");
    return 1;
  }
  pDetails->SetFieldPrompts(std::make_unique<InstantPrompts>());
  pDetails->ShowObject(wide);
  VORNHandleRelease(wide);
  const int rows = pDetails->Model()->rowCount();
  std::vector<double> edits, resets;
  for (int run = 0; run < 21; ++run) {
    pDetails->selectRow(40);  // a string field in the middle
    clock.restart();
    app.Router().Execute(ID_FIELD_EDIT, pDetails);
    QCoreApplication::processEvents();  // and shown
    edits.push_back(clock.nsecsElapsed() / 1e6);
    if (pDetails->Model()->Record(40)->m_strValue != QStringLiteral("bench %1").arg(run + 1)) {
      std::fprintf(stderr, "the edit did not reach the field\n");
      return 1;
    }
    clock.restart();
    app.Router().Execute(ID_FIELD_RESET, pDetails);
    QCoreApplication::processEvents();
    resets.push_back(clock.nsecsElapsed() / 1e6);
    if (!pDetails->Model()->Record(40)->m_strValue.isEmpty()) {
      std::fprintf(stderr, "the reset did not reach the field\n");
      return 1;
    }
  }
  std::printf("\nobject with %d fields (%d rows), median of %zu\n", kWideFields, rows,
              edits.size());
  std::printf("  Edit of one field, re-listed         %8.2f ms (target 20 ms) %s\n", Median(edits),
              Median(edits) < 20 ? "met" : "MISSED");
  std::printf("  Reset of one field, re-listed        %8.2f ms (target 20 ms) %s\n", Median(resets),
              Median(resets) < 20 ? "met" : "MISSED");
  if (!noQuestions.Shown().empty())
    std::printf("\nunexpected message: %s\n", qPrintable(noQuestions.Shown()[0].strText));
  delete app.m_pNotificationHandler;
  app.m_pNotificationHandler = nullptr;
  return entries == listed ? 0 : 1;
}
