#include "session/CNotificationHandler.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>

#include "session/CFwClientConnection.h"

CNotificationHandler::CNotificationHandler(CFwClientConnection* connection, const QString& name,
                                           QObject* parent)
    : QObject(parent), m_pConnection(connection), m_strName(name) {
  // The QPointer is only read on the UI thread, where the handler lives and
  // dies; the background thread merely copies it into the queued call.
  QPointer<CNotificationHandler> self(this);
  m_pConnection->SetConnectionClosedCallback([self] {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return;  // the program is already ending
    QMetaObject::invokeMethod(
        app,
        [self] {
          if (self) self->OnConnectionClosed(0);
        },
        Qt::QueuedConnection);
  });
}

CNotificationHandler::~CNotificationHandler() = default;

bool CNotificationHandler::IsNotificationEx(const QString& name) const { return name == m_strName; }

void CNotificationHandler::OnConnectionClosed(int /*reason*/) {}

void CNotificationHandler::OnNotificationEx(const QString& /*name*/, const QByteArray& /*data*/) {}

void CNotificationHandler::OnBinaryNotification(const QByteArray& /*data*/) {}
