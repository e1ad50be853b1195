// The status bar's panes: the message pane, then the connection (59143),
// access (59142), caps lock (59137), num lock (59138) and scroll lock
// (59139) indicators.
//
// The message pane shows a command's prompt while the mouse is over its
// menu item or toolbar button (QMainWindow shows the action's statusTip as
// the status bar's message) and otherwise "Ready", or the frame's idle
// message (such as the count of objects created elsewhere). The connection pane is as
// wide as "No Connection", the access pane as "Read/Write"; both show those
// texts until the frame first sets them.
//
// The three lock panes show "CAP", "NUM" and "SCRL" while the key is on,
// where the platform tells its state (X11); elsewhere they stay empty.
//
// The panes are children of the status bar. UI thread only.
#pragma once

#include <QObject>
#include <QString>
#include <map>

class QLabel;
class QStatusBar;

class CStatusBarPanes : public QObject {
 public:
  static constexpr const char* kReady = "Ready";

  explicit CStatusBarPanes(QStatusBar* pBar);

  // Sets an indicator pane's text; ignored for an id that is not a pane.
  void SetPaneText(int nIndicatorId, const QString& strText);
  // An indicator pane's text; empty for an id that is not a pane.
  QString PaneText(int nIndicatorId) const;
  // Reads the lock keys' state into their panes (the frame calls it when idle).
  void UpdateLockPanes();
  // What the message pane shows when no prompt covers it: the text, or
  // "Ready" when it is empty.
  void SetIdleMessage(const QString& strText);
  // What the message pane shows now: the prompt on display, else the idle
  // message.
  QString MessageText() const;

 private:
  QStatusBar* m_pBar;
  QLabel* m_pMessage;
  std::map<int, QLabel*> m_panes;
};
