#include "session/CNotificationHandler.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>

#include "session/CFwClientConnection.h"

struct CNotificationHandler::NoticeTarget {
  QPointer<CNotificationHandler> self;
};

CNotificationHandler::CNotificationHandler(CFwClientConnection* connection, const QString& name,
                                           QObject* parent)
    : QObject(parent), m_pConnection(connection), m_strName(name) {
  // The QPointer is only read on the UI thread, where the handler lives and
  // dies; the background thread merely copies it into the queued call.
  QPointer<CNotificationHandler> self(this);
  m_hNoticeDb = m_pConnection->GetVORNDatabase();
  if (m_hNoticeDb) {
    // Our reference keeps the callback's database alive past a logout.
    VORNHandleAddRef(m_hNoticeDb);
    m_pNoticeTarget = new NoticeTarget{self};
    VORNDbSetNoticeCallback(m_hNoticeDb, &CNotificationHandler::NoticeArrived, m_pNoticeTarget);
  }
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

CNotificationHandler::~CNotificationHandler() {
  if (!m_hNoticeDb) return;
  // Waits for a callback running now; none comes after.
  VORNDbSetNoticeCallback(m_hNoticeDb, nullptr, nullptr);
  VORNHandleRelease(m_hNoticeDb);
  delete m_pNoticeTarget;
}

void CNotificationHandler::NoticeArrived(const tagVORN_CHANGE_NOTICE* notice, void* context) {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) return;  // the program is already ending
  // Queued calls to one receiver run in the order they were posted.
  QPointer<CNotificationHandler> self = static_cast<NoticeTarget*>(context)->self;
  QMetaObject::invokeMethod(
      app,
      [self, copy = CServerNotice::From(*notice)] {
        if (self) self->OnServerNotice(copy);
      },
      Qt::QueuedConnection);
}

bool CNotificationHandler::IsNotificationEx(const QString& name) const { return name == m_strName; }

void CNotificationHandler::OnConnectionClosed(int /*reason*/) {}

void CNotificationHandler::OnNotificationEx(const QString& /*name*/, const QByteArray& /*data*/) {}

void CNotificationHandler::OnBinaryNotification(const QByteArray& /*data*/) {}

void CNotificationHandler::OnServerNotice(const CServerNotice& /*notice*/) {}
