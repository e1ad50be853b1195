// The login dialog itself, apart from the connection: it asks, checks that
// the fields are filled, hands each attempt to an attempt function and
// shows why an attempt was refused. CLogin gives it the function that logs
// the connection in; tests may give it their own.
//
// Threads: UI thread only.
#pragma once

#include <QDialog>
#include <QIcon>
#include <QPixmap>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <cstdint>
#include <functional>

#include "vorn/VORNStatus.h"

class QComboBox;
class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QScrollArea;

struct CLoginDialogOptions {
  uint32_t nTimeout = 0;  // idle milliseconds before giving up; 0: never
  QString strCaption;
  QPixmap bitmap;
  QString strText;
  QIcon icon;
  QString strServer;         // offered first
  QString strAdministrator;  // offered first
  QStringList recentServers;
};

class CLoginDialog : public QDialog {
  Q_OBJECT

 public:
  // One attempt. Returns VORN_S_OK when logged in; otherwise a failure code
  // and, in *message, the reason for the user. The password is the user's
  // text; the function must not keep it.
  using Attempt = std::function<VORNSTATUS(const QString& server, const QString& administrator,
                                           const QString& password, QString* message)>;

  CLoginDialog(const CLoginDialogOptions& options, Attempt attempt, QWidget* parent = nullptr);

  // After acceptance: what the user logged in with, trimmed.
  QString GetServer() const;
  QString GetAdministrator() const;
  // The code of the last refused attempt; VORN_S_OK when none was refused.
  VORNSTATUS GetLastStatus() const { return m_nLastStatus; }

  void accept() override;

 private:
  void BuildFields(const CLoginDialogOptions& options);
  void ShowMessage(const QString& message);
  void RestartIdleTimer();

  Attempt m_attempt;
  uint32_t m_nTimeout;
  QTimer m_idle;
  QComboBox* m_pServer = nullptr;
  QLineEdit* m_pAdministrator = nullptr;
  QLineEdit* m_pPassword = nullptr;
  QLabel* m_pMessage = nullptr;
  QScrollArea* m_pMessageArea = nullptr;
  QDialogButtonBox* m_pButtons = nullptr;
  VORNSTATUS m_nLastStatus = VORN_S_OK;
};
