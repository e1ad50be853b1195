// Watches the server connection. When it is lost the program cannot go on:
// it says so, closes every open dialog as if cancelled and exits through its
// ordinary exit command. UI thread only.
#pragma once

#include "session/CNotificationHandler.h"

class CCommandRouter;

class CAppNotificationHandler : public CNotificationHandler {
  Q_OBJECT

 public:
  CAppNotificationHandler(CFwClientConnection* pConnection, CCommandRouter& router);

  void OnConnectionClosed(int reason) override;

 private:
  CCommandRouter& m_router;
};
