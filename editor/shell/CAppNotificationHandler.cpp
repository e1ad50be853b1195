#include "shell/CAppNotificationHandler.h"

#include <QApplication>
#include <QDialog>
#include <QTimer>

#include "resources/ResourceIds.h"
#include "ui/CCommandRouter.h"
#include "ui/CMessageHelper.h"

CAppNotificationHandler::CAppNotificationHandler(CFwClientConnection* pConnection,
                                                 CCommandRouter& router)
    : CNotificationHandler(pConnection, QStringLiteral("AppOnCloseSocket")), m_router(router) {}

// The window at the top of the widget's chain of owners.
static QWidget* RootOwner(QWidget* pWidget) {
  while (pWidget->parentWidget()) pWidget = pWidget->parentWidget();
  return pWidget;
}

void CAppNotificationHandler::OnConnectionClosed(int) {
  QWidget* pMain = CMessageHelper::MainWindow();
  CMessageHelper::Show(QStringLiteral("Server is disconnected."), eMsgStop);
  if (!pMain) return;  // nothing to close before the main window exists
  // Every dialog owned by the main window, directly or through another
  // dialog, closes as if cancelled; windows of no owner are left alone.
  for (QWidget* pWindow : QApplication::topLevelWidgets()) {
    auto* pDialog = qobject_cast<QDialog*>(pWindow);
    if (pDialog && pDialog->isVisible() && RootOwner(pDialog) == pMain) pDialog->reject();
  }
  QTimer::singleShot(0, pMain, [this] { m_router.Execute(ID_FILE_EXIT); });
}

void CAppNotificationHandler::OnServerNotice(const CServerNotice& notice) {
  if (m_noticeSink) m_noticeSink(notice);
}
