/*
 * Runs the program's start and end. InitInstance goes from login through the read-only rule and
 * the connection handler to the document and the frame, and gives up at the first step that fails.
 * The destructor takes the same objects apart in an order that leaves no one holding a pointer to
 * something already destroyed. The login fields are members, so what was entered is still there
 * when the login is asked again.
 */
#include "shell/CGuiVarnikApp.h"

#include <QSettings>

#include "resources/ResourceIds.h"
#include "resources/Resources.h"
#include "session/CFwClientConnection.h"
#include "session/CLogin.h"
#include "session/UserSettings.h"
#include "shell/CAboutDlg.h"
#include "shell/CAppNotificationHandler.h"
#include "shell/CMainFrame.h"
#include "ui/CMessageHelper.h"

// Set by the constructor and cleared only by the instance it points to.
static CGuiVarnikApp* g_pApp = nullptr;

CGuiVarnikApp* GetVarnikApp() { return g_pApp; }

bool IsReadOnlySession() { return g_pApp && g_pApp->m_bReadOnly; }

CGuiVarnikApp::CGuiVarnikApp() {
  g_pApp = this;
  m_router.SetApplication(this);
  m_commands.Add(ID_HELP_ABOUT, [this] { OnAppAbout(); });
}

// The frame goes first because its destructor still calls the document and the router. The router
// and the notice sink then let go of the document before it is destroyed; the sink holds a plain
// pointer to it.
CGuiVarnikApp::~CGuiVarnikApp() {
  m_pFrame.reset();
  m_router.SetDocument(nullptr);
  if (m_pNotificationHandler) m_pNotificationHandler->SetNoticeSink({});
  m_pDoc.reset();
  m_router.SetApplication(nullptr);
  // The session ends with the program, not when the server notices.
  if (m_bLoggedIn) CFwClientConnection::GetFwClientConnection()->Disconnect();
  if (g_pApp == this) g_pApp = nullptr;
}

bool CGuiVarnikApp::Login(CFwClientConnection*& pConnection) {
  uint32_t nTimeout = 300000;
  GetUserSettingDWORD(QString::fromLatin1(kVarnikSettingsKey), QStringLiteral("ServerTimeout"),
                      &nTimeout, 300000);
  pConnection->SetParameter(CFwClientConnection::kParamConnectTimeout, 100);
  // The file that "*localdb" opens: the user's setting, else the per-user default.
  const QSettings settings;
  const QString localDatabase =
      settings.value(UserSettingsGroup(QString::fromLatin1(kVarnikSettingsKey)) + "/LocalDatabase")
          .toString();
  if (!localDatabase.isEmpty()) pConnection->SetLocalDatabasePath(localDatabase.toStdString());
  CLogin login(nTimeout, QStringLiteral("Varnik"), LoadBitmap(IDB_LOGIN), QString(), QIcon());
  for (;;) {
    if (!login.DoLogin(m_strServer, m_strLoginText2, m_strLoginText3, &m_nLoginValue, pConnection,
                       &m_bReadOnly, 1, 0, 0, 1, 0, nullptr, 0, 1))
      return false;
    // Only the exact text "*local" is turned down; "*localdb" passes and ends the loop.
    if (m_strServer != QLatin1String("*local")) return true;
    CMessageHelper::ShowOwned(nullptr, QStringLiteral("Local mode is not supported"), eMsgStop);
    m_strLoginText3.clear();
  }
}

// Can only set the flag, so a read-only choice made at the login stays. A restricted connection
// with code 0 counts as read-only like a query-only one; other codes leave the flag as it is.
void CGuiVarnikApp::ApplyReadOnlyRule(const CFwClientConnection& connection) {
  const uint32_t code = connection.GetRestrictionCode();
  if (connection.GetRestrictedFlag() &&
      (code == CFwClientConnection::kRestrictionQueryOnly || code == 0))
    m_bReadOnly = 1;
}

bool CGuiVarnikApp::InitInstance() {
  CFwClientConnection* pConnection = CFwClientConnection::GetFwClientConnection();
  if (!Login(pConnection)) return false;
  m_bLoggedIn = true;
  ApplyReadOnlyRule(*pConnection);
  m_pNotificationHandler = new CAppNotificationHandler(pConnection, m_router);

  m_pDoc = std::make_unique<CGuiVarnikDoc>();
  m_pNotificationHandler->SetNoticeSink(
      [pDoc = m_pDoc.get()](const CServerNotice& notice) { pDoc->OnServerNotice(notice); });
  m_router.SetDocument(m_pDoc.get());
  m_pFrame = std::make_unique<CMainFrame>(m_pDoc.get(), m_router);
  // On failure the objects made so far are left to the destructor, which also disconnects, as
  // m_bLoggedIn is already set.
  if (!m_pFrame->Create()) return false;
  m_pFrame->show();
  m_pFrame->setWindowTitle(FormatResourceString(IDS_TITLE_FORMAT, m_strServer));
  m_pFrame->UpdateStatusPanes();
  return true;
}

void CGuiVarnikApp::OnAppAbout() {
  CAboutDlg dialog(m_pFrame.get());
  dialog.exec();
}
