/*
 * Runs the editor inside one test process: isolated settings and folders, a scripted login, and
 * short ways to select and read what the views show. PrepareEnvironment has to come first, because
 * database paths are made under the folder it creates. An Editor then gives the shared client
 * connection a new database file, and a LoginDriver timer answers the login dialog while
 * InitInstance runs. Error texts collect in a process-wide list; the Editor destructor empties it,
 * so a test must take its reports while the editor still lives.
 */
#include "tests/EditorFixture.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTreeWidgetItem>

#include "queries/CQueryDetailsView.h"
#include "queries/CSavedQueries.h"

#include "resources/ResourceIds.h"
#include "resources/Resources.h"
#include "session/CErrorHandler.h"
#include "session/CFwClientConnection.h"
#include "session/CLogin.h"
#include "shell/CAppNotificationHandler.h"
#include "ui/CCommandRouter.h"

namespace editor_test {

namespace {

QTemporaryDir* g_pHome = nullptr;
int g_nDatabases = 0;
std::vector<QString> g_reports;

}  // namespace

void PrepareEnvironment() {
  // A platform set by the caller wins; otherwise no display is needed. Qt reads the variable when
  // the QApplication is built, so this has to happen before that.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  g_pHome = new QTemporaryDir();  // lives for the process; removed at exit
  if (!g_pHome->isValid()) qFatal("no temporary folder");
  const QDir home(g_pHome->path());
  qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toUtf8());
  qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toUtf8());
  // New embedded databases are made from the fixture.
  qputenv("VARNIK_DATA_DIR", FixtureDataDir().toUtf8());
  QStandardPaths::setTestModeEnabled(true);
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                     home.filePath(QStringLiteral("settings")));
  // The local schema catalogue reads qvml_dir/conf under the working folder.
  home.mkpath(QStringLiteral("work/qvml_dir/conf"));
  const QDir schema(FixtureDataDir() + QStringLiteral("/schema"));
  for (const QString& file : schema.entryList({QStringLiteral("*.json")}, QDir::Files))
    QFile::copy(schema.filePath(file), home.filePath(QStringLiteral("work/qvml_dir/conf/") + file));
  QDir::setCurrent(home.filePath(QStringLiteral("work")));
  // The sink stays installed for the whole process, so reports of successive editors land in the
  // same list.
  CErrorHandler::SetReportSink([](const QString& text) { g_reports.push_back(text); });
}

QString FixtureDataDir() { return QStringLiteral(EDITOR_TEST_DATA_DIR); }

// The counter is never reset, so names do not repeat within a process: db1.sqlite, then
// db2.sqlite. Only the path is made here, not the file.
QString NewDatabasePath() {
  return QDir(g_pHome->path()).filePath(QStringLiteral("db%1.sqlite").arg(++g_nDatabases));
}

std::vector<QString> TakeReports() {
  std::vector<QString> reports;
  // Swapping with an empty vector hands over the texts and clears the list in one step; a second
  // call straight after returns nothing.
  reports.swap(g_reports);
  return reports;
}

LoginDriver::LoginDriver(std::vector<LoginAttempt> attempts) : m_attempts(std::move(attempts)) {
  // A modal dialog spins its own event loop inside the call that opened it, so a timer is what
  // still gets to run and can press its buttons.
  connect(&m_timer, &QTimer::timeout, this, &LoginDriver::Poll);
  m_timer.start(10);
}

void LoginDriver::Poll() {
  QWidget* pModal = QApplication::activeModalWidget();
  // Clicking a button can run a nested event loop in which this timer fires again; the flag turns
  // those ticks away. Modal windows with another object name are left alone.
  if (m_bAnswering || !pModal || pModal->objectName() != QLatin1String(CLogin::kDialogName)) return;
  m_bAnswering = true;  // a refused attempt keeps the dialog: the next tick answers again
  // Counts answers, not distinct windows: with two attempts, the first refused and the second
  // accepted, the result is 2 even if the same dialog stayed open. Were both refused, the Cancel
  // would make it 3.
  ++m_nShown;
  auto* pButtons = pModal->findChild<QDialogButtonBox*>(QLatin1String(CLogin::kButtons));
  if (m_nNext < m_attempts.size()) {
    const LoginAttempt& attempt = m_attempts[m_nNext++];
    pModal->findChild<QComboBox*>(QLatin1String(CLogin::kServerField))->setEditText(attempt.server);
    pModal->findChild<QLineEdit*>(QLatin1String(CLogin::kAdministratorField))
        ->setText(attempt.user);
    pModal->findChild<QLineEdit*>(QLatin1String(CLogin::kPasswordField))->setText(attempt.password);
    pButtons->button(QDialogButtonBox::Ok)->click();
  } else {
    pButtons->button(QDialogButtonBox::Cancel)->click();
  }
  m_bAnswering = false;
}

Editor::Editor(std::vector<LoginAttempt> attempts) {
  if (attempts.empty()) attempts.push_back({QStringLiteral("*localdb")});
  // The sort settings are globals that outlive an editor, so they are reset lest the previous
  // test's order carry over.
  g_nSortColumn = -1;
  g_bSortAscending = 0;
  const QString database = NewDatabasePath();
  CFwClientConnection::GetFwClientConnection()->SetLocalDatabasePath(database.toStdString());
  // Each editor starts as a first start: no saved queries of its own yet.
  const QString queries = database + QStringLiteral(".queries");
  QDir().mkpath(queries);
  CSavedQueries::SetDefaultDirectories(queries, queries);
  g_bQueryFormOneShot = true;
  // Must exist before InitInstance, which does not return until the login is settled. It is local,
  // so polling ends with this constructor.
  LoginDriver driver(std::move(attempts));
  m_pApp = std::make_unique<CGuiVarnikApp>();
  m_bStarted = m_pApp->InitInstance();
  m_nDialogs = driver.DialogsShown();
}

Editor::~Editor() {
  // Whatever is still changed is dropped, not saved.
  CMessageScript quiet;
  for (int i = 0; i < 8; ++i) quiet.Queue(eAnswerNo);
  delete m_pApp->m_pNotificationHandler;  // so that the logout below reaches nobody
  m_pApp->m_pNotificationHandler = nullptr;
  m_pApp.reset();
  CFwClientConnection::GetFwClientConnection()->Disconnect();
  // Reports raised during the teardown are thrown away, so that the next editor's test does not
  // find them in its own.
  TakeReports();
}

QTreeWidgetItem* Editor::TreeItem(const QString& label) const {
  const QList<QTreeWidgetItem*> items =
      Tree()->findItems(label, Qt::MatchExactly | Qt::MatchRecursive);
  for (QTreeWidgetItem* pItem : items)  // a table before a category of the same label
    if (CObjTreeView::ItemKindOf(pItem) == CObjTreeView::kItemTable) return pItem;
  return items.isEmpty() ? nullptr : items.first();
}

void Editor::SelectTable(const QString& table) {
  QTreeWidgetItem* pItem = TreeItem(table);
  // On failure QVERIFY2 marks the test as failed but returns only from this helper; the calling
  // test goes on with the old selection.
  QVERIFY2(pItem, qPrintable(table));
  Tree()->setCurrentItem(pItem);
}

int Editor::ObjectRow(const QString& name) const { return ObjectNames().indexOf(name); }

void Editor::SelectObject(const QString& name) {
  const int row = ObjectRow(name);
  QVERIFY2(row >= 0, qPrintable(name));
  Objects()->SelectRow(row);
}

QStringList Editor::ObjectNames() const {
  QStringList names;
  for (int row = 0; row < Objects()->Model()->rowCount(); ++row)
    names << Objects()->Model()->NameText(row);
  return names;
}

void Editor::ChangeSelectedComment(const QString& text) {
  ObjectRowData* pRecord = Objects()->Model()->Record(Objects()->SelectedRow());
  QVERIFY(pRecord);
  // Comes before the write: afterwards the object already holds the new text.
  Doc()->KeepReadCopy(pRecord->m_hObject);
  QVERIFY(SetObjectString(pRecord->m_hObject, "comments", text));
  Doc()->SetObjectChanged();
}

bool Editor::IsEnabled(int nID, CCommandTarget* pFirst, ECmdSource eSource) const {
  CCmdUI ui(nID, eSource);
  m_pApp->Router().Update(ui, pFirst);
  return ui.m_bEnabled;
}

// Compares pixels, since an icon does not tell which strip image it was made from. An icon of
// 32x16 with a mark on the right is cut to its left 16x16 before the comparison. Both sides are
// converted to one format because images of different formats do not compare equal.
bool ShowsChangedImage(const CObjectsListView* pList, int row) {
  static const std::vector<QPixmap> images = LoadImageStrip(IDB_LIST_IMAGES, 16);
  const QIcon icon =
      pList->Model()->data(pList->Model()->index(row, 0), Qt::DecorationRole).value<QIcon>();
  // The row's own image comes first; a mark of a change made elsewhere may
  // stand beside it.
  const QSize size = icon.availableSizes().value(0, QSize(16, 16));
  return images.size() > 1 && !icon.isNull() &&
         icon.pixmap(size).toImage().copy(0, 0, 16, 16).convertToFormat(QImage::Format_ARGB32) ==
             images[1].toImage().convertToFormat(QImage::Format_ARGB32);
}

}  // namespace editor_test
