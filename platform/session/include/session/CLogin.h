// The login: a modal dialog asking for the server, the administrator name
// and the password, which logs the process's connection in.
//
// Server text: "host[:port]" (a varnik-server over TCP), "*localdb" (the
// embedded database, offered first) or one of the recently used servers.
// "*local", the serverless mode, is accepted without connecting (the
// connection is left logged out); a program that cannot run without a
// server refuses it itself and calls DoLogin again.
//
// A refused attempt (wrong password, no server at that address, TLS
// failure, local database in use) shows the connection's reason inside the
// dialog and lets the user try again. The last server, the last
// administrator name and the recent servers are kept in the user settings
// (group "Login" under kVarnikSettingsKey, UserSettings.h); the password is
// never kept, logged or shown, and is cleared from the dialog after each
// attempt.
//
// Threads: UI thread only, with a QApplication. Each attempt blocks that
// thread (busy cursor) until the server answers or the connection's own
// time-out passes.
#pragma once

#include <QIcon>
#include <QPixmap>
#include <QString>
#include <cstdint>

class CFwClientConnection;

class CLogin {
 public:
  // Object names of the dialog and its widgets, for scripts and tests that
  // drive it (QApplication::activeModalWidget() while DoLogin runs).
  static constexpr const char* kDialogName = "loginDialog";
  static constexpr const char* kServerField = "server";                // editable QComboBox
  static constexpr const char* kAdministratorField = "administrator";  // QLineEdit
  static constexpr const char* kPasswordField = "password";            // QLineEdit, no echo
  static constexpr const char* kMessageLabel = "message";              // QLabel: why it failed
  static constexpr const char* kPictureLabel = "picture";              // QLabel with the bitmap
  static constexpr const char* kButtons = "buttons";                   // QDialogButtonBox

  // nTimeout: milliseconds the dialog waits without input before it gives
  // up as if cancelled; 0 waits for ever. caption: the dialog's title.
  // bitmap: the picture across the top (none when null). text: a line
  // shown above the fields (none when empty). icon: the dialog's window
  // icon (the application's when null).
  CLogin(uint32_t nTimeout, const QString& caption, const QPixmap& bitmap, const QString& text,
         const QIcon& icon);
  ~CLogin();
  CLogin(const CLogin&) = delete;
  CLogin& operator=(const CLogin&) = delete;

  // Shows the dialog until the user is logged in (returns 1) or gives up
  // (returns 0; the texts, the read-only flag and the connection are then
  // left as they were).
  //
  // strServer, strAdministrator: in, the values offered first (empty: the
  //   last ones remembered; "*localdb" when none); out, what the user logged
  //   in with, trimmed of surrounding spaces.
  // strDatabaseFile: in only; the database file that "*localdb" opens.
  //   Empty: whatever the connection is set to (by default its per-user
  //   file). Left as it was.
  // pnStatus: out; VORN_S_OK after a login; after giving up, the code of
  //   the last refused attempt (VORN_S_OK when none was made). May be null.
  // pConnection: in, the connection to log in (null: the process's
  //   connection, CFwClientConnection::GetFwClientConnection()); out, the
  //   connection that is logged in.
  // pbReadOnly: out; 1 when the account may only read, else 0. May be null.
  // The eight options after it (the editor passes 1, 0, 0, 1, 0, null, 0,
  //   1) select nothing in this login and are ignored.
  int DoLogin(QString& strServer, QString& strAdministrator, QString& strDatabaseFile,
              int* pnStatus, CFwClientConnection*& pConnection, int* pbReadOnly, int, int, int, int,
              int, const char*, int, int);

  uint32_t GetTimeout() const { return m_nTimeout; }

 private:
  uint32_t m_nTimeout;
  QString m_strCaption;
  QPixmap m_bitmap;
  QString m_strText;
  QIcon m_icon;
};
