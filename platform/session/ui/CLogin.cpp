/*
 * Runs the login dialog for a connection and hands the outcome to the caller. DoLogin fills the
 * dialog's options, then gives it a function that the dialog calls for each attempt. The
 * connection is therefore already logged in, or disconnected for "*local", when the dialog is
 * accepted. Only after that are the caller's server, administrator and connection written and the
 * server remembered.
 */
#include "session/CLogin.h"

#include <string.h>

#include <string>

#include "CLoginDialog.h"
#include "LoginSettings.h"
#include "session/CFwClientConnection.h"
#include "session/QVErrorMessage.h"

namespace {

// The serverless mode: accepted here, refused (or not) by the program.
const QString kServerless = QStringLiteral("*local");

}  // namespace

CLogin::CLogin(uint32_t nTimeout, const QString& caption, const QPixmap& bitmap,
               const QString& text, const QIcon& icon)
    : m_nTimeout(nTimeout),
      m_strCaption(caption),
      m_bitmap(bitmap),
      m_strText(text),
      m_icon(icon) {}

CLogin::~CLogin() = default;

// Returns 1 after a login and 0 when the user gave up. In the second case only *pnStatus is
// written; the other arguments keep their values.
int CLogin::DoLogin(QString& strServer, QString& strAdministrator, QString& strDatabaseFile,
                    int* pnStatus, CFwClientConnection*& pConnection, int* pbReadOnly, int, int,
                    int, int, int, const char*, int, int) {
  CFwClientConnection* connection =
      pConnection ? pConnection : CFwClientConnection::GetFwClientConnection();

  CLoginDialogOptions options;
  options.nTimeout = m_nTimeout;
  options.strCaption = m_strCaption;
  options.bitmap = m_bitmap;
  options.strText = m_strText;
  options.icon = m_icon;
  options.strServer = strServer.isEmpty() ? login_settings::LastServer() : strServer;
  options.strAdministrator =
      strAdministrator.isEmpty() ? login_settings::LastAdministrator() : strAdministrator;
  options.recentServers = login_settings::RecentServers();

  auto attempt = [&](const QString& server, const QString& administrator, const QString& password,
                     QString* message) -> VORNSTATUS {
    // Ends any session the connection still had, so the caller gets it back disconnected.
    if (server == kServerless) {
      connection->Disconnect();
      return VORN_S_OK;
    }
    // The path has to be set before Connect, which opens the database.
    if (server == QLatin1String(CFwClientConnection::kEmbeddedServer) &&
        !strDatabaseFile.isEmpty()) {
      connection->SetLocalDatabasePath(strDatabaseFile.toStdString());
    }
    std::string reason;
    std::string secret = password.toStdString();
    const VORNSTATUS status =
        connection->Connect(server.toStdString(), administrator.toStdString(), secret, &reason);
    // Do not leave the password in freed memory.
    explicit_bzero(secret.data(), secret.size());
    if (status != VORN_S_OK) {
      *message = QString::fromStdString(reason.empty() ? QVGetErrorMessage(status) : reason);
    }
    return status;
  };

  CLoginDialog dialog(options, attempt);
  const bool accepted = dialog.exec() == QDialog::Accepted;
  // Giving up after a refusal reports that refusal's code, but giving up before any attempt
  // reports VORN_S_OK. The return value, not the status, tells whether the login took place.
  if (pnStatus) *pnStatus = accepted ? VORN_S_OK : dialog.GetLastStatus();
  if (!accepted) return 0;

  strServer = dialog.GetServer();
  strAdministrator = dialog.GetAdministrator();
  // Always 0 in the serverless mode, where the attempt has disconnected.
  if (pbReadOnly) *pbReadOnly = connection->IsConnected() && connection->IsReadOnly() ? 1 : 0;
  pConnection = connection;
  // The serverless mode never reached a server: nothing worth offering again.
  if (strServer != kServerless) login_settings::Remember(strServer, strAdministrator);
  return 1;
}
