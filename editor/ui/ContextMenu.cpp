/*
 * Turns a list of ids into a QMenu whose items carry their id as data and run it through the
 * router when triggered. ExecContextMenu builds such a menu, shows it modally and destroys it on
 * return.
 */
#include "ui/ContextMenu.h"

#include <QAction>
#include <QMenu>

#include "ui/CCommandRouter.h"
#include "ui/CCommandUpdater.h"
#include "ui/CommandTable.h"

std::unique_ptr<QMenu> BuildContextMenu(const std::vector<int>& ids, const CCommandRouter& router,
                                        CCommandTarget* pOwner, QWidget* pParent) {
  auto pMenu = std::make_unique<QMenu>(pParent);
  for (int nID : ids) {
    if (nID == 0) {
      pMenu->addSeparator();
      continue;
    }
    const CCommandInfo* pInfo = FindCommand(nID);
    if (!pInfo) continue;
    QAction* pAction = pMenu->addAction(QString::fromUtf8(pInfo->pszMenuText));
    pAction->setData(nID);
    pAction->setStatusTip(StatusPromptOf(*pInfo));
    // The menu is the connection's context, so the captured router reference and owner are not
    // used once the menu is gone.
    QObject::connect(pAction, &QAction::triggered, pMenu.get(),
                     [&router, pOwner, nID] { router.Execute(nID, pOwner); });
  }
  CCommandUpdater::UpdateMenu(pMenu.get(), router, eCmdSourceContextMenu, pOwner);
  return pMenu;
}

int ExecContextMenu(const std::vector<int>& ids, const CCommandRouter& router,
                    CCommandTarget* pOwner, QWidget* pParent, const QPoint& globalPos) {
  std::unique_ptr<QMenu> pMenu = BuildContextMenu(ids, router, pOwner, pParent);
  QAction* pChosen = pMenu->exec(globalPos);
  // The menu owns the action, so the id is read before pMenu goes out of scope.
  return pChosen ? pChosen->data().toInt() : 0;
}
