// Runs the update handlers: over a menu's items just before the menu shows,
// and over the toolbar's buttons and the shortcut actions on a short idle
// timer, so that buttons and keys follow the program's state.
//
// The router must outlive the updater; watched menus and actions may be
// destroyed first (they are tracked by QPointer). UI thread only.
#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <vector>

#include "ui/CCmdUI.h"

class QAction;
class QMenu;
class CCommandRouter;
class CCommandTarget;

class CCommandUpdater : public QObject {
  Q_OBJECT
 public:
  static constexpr int kIdleIntervalMs = 150;

  explicit CCommandUpdater(const CCommandRouter& router, QObject* pParent = nullptr);

  // Updates the menu's command items each time it is about to show.
  void WatchMenu(QMenu* pMenu);
  // Adds actions to the idle pass (toolbar buttons, actions with keys).
  void WatchActions(const std::vector<QAction*>& actions);
  // Starts the idle timer.
  void Start(int nIntervalMs = kIdleIntervalMs);

  // One idle pass now: updates the watched actions, then emits Idle() (the
  // frame refreshes its status panes there).
  void UpdateIdle();

  // Updates every command item of the menu (items whose data() is an id),
  // asking pFirst in place of the active view when it is given.
  static void UpdateMenu(QMenu* pMenu, const CCommandRouter& router, ECmdSource eSource,
                         CCommandTarget* pFirst = nullptr);
  // Applies an update record to an action: enabled; checked (check or
  // radio mark) when the action is checkable.
  static void Apply(QAction* pAction, const CCmdUI& cmdUI);

 signals:
  void Idle();

 private:
  const CCommandRouter& m_router;
  std::vector<QPointer<QAction>> m_idleActions;
  QTimer m_timer;
};
