// Receives the server's notices for one connection and the loss of that
// connection, on the UI thread.
//
// The constructor installs the connection's closed-connection callback
// (replacing any earlier one, so one handler is live per connection). That
// callback runs on the connection's background thread; the handler queues it
// to the thread of the QCoreApplication, where OnConnectionClosed runs once,
// from the event loop. A handler destroyed before then is simply not called.
// The same goes for the change notices of the logged-in session's database
// (VORNDbSetNoticeCallback): each is queued, in order, to OnServerNotice.
//
// Threads: construct, use and destroy on the UI thread, after the
// QCoreApplication exists. Ownership: the connection is borrowed and must
// outlive the handler (the process's connection lives until exit).
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include "session/CServerNotice.h"

class CFwClientConnection;

class CNotificationHandler : public QObject {
  Q_OBJECT

 public:
  // REQUIRES: connection not null.
  CNotificationHandler(CFwClientConnection* connection, const QString& name,
                       QObject* parent = nullptr);
  ~CNotificationHandler() override;

  // The name this handler was created under (the program's own label).
  const QString& GetNotificationName() const { return m_strName; }
  CFwClientConnection* GetConnection() const { return m_pConnection; }

  // Whether a named notice is meant for this handler. Default: its name
  // equals the handler's name.
  virtual bool IsNotificationEx(const QString& name) const;
  // The connection to the server was lost; called once, on the UI thread.
  // The argument is the reason code, 0 (no reason is reported). Default:
  // nothing.
  virtual void OnConnectionClosed(int reason);
  // A named notice with its data. Default: nothing.
  virtual void OnNotificationEx(const QString& name, const QByteArray& data);
  // A notice carrying only data. Default: nothing.
  virtual void OnBinaryNotification(const QByteArray& data);
  // A change another session committed, or a resync; on the UI thread, in
  // the order the server sent them. Default: nothing.
  virtual void OnServerNotice(const CServerNotice& notice);

 private:
  static void NoticeArrived(const tagVORN_CHANGE_NOTICE* notice, void* context);

  CFwClientConnection* m_pConnection;
  QString m_strName;
  HVORNDB m_hNoticeDb = nullptr;  // the database whose notices come here
  // The handler as the background thread sees it, until the destructor.
  struct NoticeTarget;
  NoticeTarget* m_pNoticeTarget = nullptr;
};
