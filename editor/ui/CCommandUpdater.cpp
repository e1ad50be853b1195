/*
 * Keeps actions in step with the program by sending a fresh record through the router and applying
 * the result. Menus are updated as they open and watched actions on each timer tick, and both
 * paths meet in UpdateAction.
 */
#include "ui/CCommandUpdater.h"

#include <QAction>
#include <QMenu>

#include "ui/CCommandRouter.h"

namespace {

// The command id an action carries, or 0 for separators and submenu items.
int CommandIdOf(const QAction* pAction) {
  if (pAction->isSeparator() || pAction->menu()) return 0;
  bool bOk = false;
  // An action without a number in data() fails the conversion and is left alone.
  const int nID = pAction->data().toInt(&bOk);
  return bOk ? nID : 0;
}

void UpdateAction(QAction* pAction, const CCommandRouter& router, ECmdSource eSource,
                  CCommandTarget* pFirst) {
  const int nID = CommandIdOf(pAction);
  if (nID == 0) return;
  CCmdUI cmdUI(nID, eSource);
  router.Update(cmdUI, pFirst);
  CCommandUpdater::Apply(pAction, cmdUI);
}

}  // namespace

CCommandUpdater::CCommandUpdater(const CCommandRouter& router, QObject* pParent)
    : QObject(pParent), m_router(router) {
  connect(&m_timer, &QTimer::timeout, this, &CCommandUpdater::UpdateIdle);
}

void CCommandUpdater::WatchMenu(QMenu* pMenu) {
  QPointer<QMenu> guard(pMenu);
  connect(pMenu, &QMenu::aboutToShow, this, [this, guard] {
    if (guard) UpdateMenu(guard, m_router, eCmdSourceMenu);
  });
  // Only submenus present now are watched; plain items added later are still updated, since the
  // list is read again at each showing.
  for (QAction* pAction : pMenu->actions())
    if (pAction->menu()) WatchMenu(pAction->menu());
}

void CCommandUpdater::WatchActions(const std::vector<QAction*>& actions) {
  for (QAction* pAction : actions) m_idleActions.emplace_back(pAction);
}

void CCommandUpdater::Start(int nIntervalMs) { m_timer.start(nIntervalMs); }

void CCommandUpdater::UpdateIdle() {
  for (const QPointer<QAction>& pAction : m_idleActions)
    if (pAction) UpdateAction(pAction, m_router, eCmdSourceToolbar, nullptr);
  emit Idle();
}

void CCommandUpdater::UpdateMenu(QMenu* pMenu, const CCommandRouter& router, ECmdSource eSource,
                                 CCommandTarget* pFirst) {
  for (QAction* pAction : pMenu->actions()) UpdateAction(pAction, router, eSource, pFirst);
}

void CCommandUpdater::Apply(QAction* pAction, const CCmdUI& cmdUI) {
  pAction->setEnabled(cmdUI.m_bEnabled);
  // setChecked emits toggled but not triggered, so applying a mark does not run the command.
  if (pAction->isCheckable()) pAction->setChecked(cmdUI.m_bChecked || cmdUI.m_bRadio);
}
