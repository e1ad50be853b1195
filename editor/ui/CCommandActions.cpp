/*
 * Creates the program's command actions and places them in menus, the toolbar and the window. The
 * constructor makes them all through Make, which files each one by id for lookup and in table
 * order for listing. The builders only look actions up, so a menu item and a button for the same
 * command share one QAction, and a change to its enabled or checked state shows in both.
 */
#include "ui/CCommandActions.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>
#include <set>

#include "resources/Resources.h"
#include "ui/CCommandRouter.h"
#include "ui/CommandTable.h"
#include "ui/MenuLayout.h"

CCommandActions::CCommandActions(const CCommandRouter& router, QObject* pParent)
    : QObject(pParent) {
  auto* pRadioGroup = new QActionGroup(this);
  // Optional: before the first update pass neither form is marked.
  pRadioGroup->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
  const std::vector<QPixmap> images = LoadToolBarImages();
  for (const CCommandInfo& info : CommandTable()) {
    QAction* pAction = Make(info, router, images);
    if (info.eKind == eCommandRadio) pRadioGroup->addAction(pAction);
  }
}

QAction* CCommandActions::Make(const CCommandInfo& info, const CCommandRouter& router,
                               const std::vector<QPixmap>& images) {
  // The connection below outlives the info reference, so the lambda keeps its own copy of the id.
  // It holds the router by reference.
  const int nID = info.nID;
  // The menu text keeps its "\t" part: menus show it as the key column.
  auto* pAction = new QAction(QString::fromUtf8(info.pszMenuText), this);
  pAction->setData(info.nID);
  pAction->setStatusTip(StatusPromptOf(info));
  pAction->setToolTip(ToolTipOf(info));
  if (info.pszShortcut) pAction->setShortcut(QKeySequence(QString::fromLatin1(info.pszShortcut)));
  pAction->setCheckable(info.eKind != eCommandPlain);
  // A negative index means no image. The upper bound guards against an image list shorter than the
  // table expects; the action then simply has no icon.
  if (info.nToolBarImage >= 0 && info.nToolBarImage < static_cast<int>(images.size()))
    pAction->setIcon(QIcon(images[info.nToolBarImage]));
  // Qt flips a checkable action before it emits triggered, so the mark may be wrong until the next
  // update pass sets it from the program's state.
  connect(pAction, &QAction::triggered, this, [&router, nID] { router.Execute(nID); });
  m_actions[nID] = pAction;
  m_ordered.push_back(pAction);
  return pAction;
}

QAction* CCommandActions::Action(int nID) const {
  auto it = m_actions.find(nID);
  return it == m_actions.end() ? nullptr : it->second;
}

std::vector<QAction*> CCommandActions::Actions() const { return m_ordered; }

QMenu* CCommandActions::AddMenu(QMenu* pMenu, const std::vector<int>& ids) const {
  // Id 0 stands for a separator, and an id without an action is skipped silently.
  for (int nID : ids) {
    if (nID == 0)
      pMenu->addSeparator();
    else if (QAction* pAction = Action(nID))
      pMenu->addAction(pAction);
  }
  return pMenu;
}

std::vector<QMenu*> CCommandActions::BuildMenuBar(QMenuBar* pBar) const {
  std::vector<QMenu*> menus;
  for (const CMenuDef& def : MainMenuLayout()) {
    QMenu* pMenu = pBar->addMenu(QString::fromUtf8(def.pszTitle));
    menus.push_back(pMenu);
    for (const CMenuEntry& entry : def.entries) {
      if (entry.pszSubmenu) {
        QMenu* pSub = pMenu->addMenu(QString::fromUtf8(entry.pszSubmenu));
        menus.push_back(AddMenu(pSub, entry.subIds));
      } else {
        // A plain entry goes through AddMenu as a list of one, so an entry with id 0 becomes a
        // separator here too.
        AddMenu(pMenu, {entry.nID});
      }
    }
  }
  return menus;
}

std::vector<QAction*> CCommandActions::BuildToolBar(QToolBar* pBar) const {
  std::vector<QAction*> buttons;
  for (int nID : ToolBarLayout()) {
    if (nID == 0) {
      pBar->addSeparator();
    } else if (QAction* pAction = Action(nID)) {
      pBar->addAction(pAction);
      buttons.push_back(pAction);
    }
  }
  return buttons;
}

std::vector<QAction*> CCommandActions::AddKeyOnlyActions(QWidget* pWindow) const {
  // The two calls must return the same container, because their iterators are used as one range.
  std::set<int> placed(ToolBarLayout().begin(), ToolBarLayout().end());
  for (const CMenuDef& def : MainMenuLayout())
    for (const CMenuEntry& entry : def.entries) {
      placed.insert(entry.nID);
      placed.insert(entry.subIds.begin(), entry.subIds.end());
    }
  std::vector<QAction*> added;
  for (QAction* pAction : m_ordered) {
    // An action already in a menu or on the toolbar gets its key from there, so only unplaced
    // actions with a shortcut are added to the window.
    if (pAction->shortcut().isEmpty() || placed.count(pAction->data().toInt())) continue;
    pWindow->addAction(pAction);
    added.push_back(pAction);
  }
  return added;
}
