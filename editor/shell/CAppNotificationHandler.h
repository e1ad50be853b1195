// Watches the server connection. When it is lost the program cannot go on:
// it says so, closes every open dialog as if cancelled and exits through its
// ordinary exit command. The changes other administrators commit, which the
// base brings to the UI thread, go on to the notice sink (the document's
// lists). UI thread only.
#pragma once

#include <functional>

#include "session/CNotificationHandler.h"

class CCommandRouter;

class CAppNotificationHandler : public CNotificationHandler {
  Q_OBJECT

 public:
  CAppNotificationHandler(CFwClientConnection* pConnection, CCommandRouter& router);

  void OnConnectionClosed(int reason) override;
  void OnServerNotice(const CServerNotice& notice) override;
  // Where notices go; none before the document exists.
  void SetNoticeSink(std::function<void(const CServerNotice&)> sink) {
    m_noticeSink = std::move(sink);
  }

 private:
  CCommandRouter& m_router;
  std::function<void(const CServerNotice&)> m_noticeSink;
};
