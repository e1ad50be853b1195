// One QAction per command of the command table, and the menu bar and toolbar
// built from them. Triggering an action runs its command through the router.
//
// Each action carries its command id as data() (an int), its menu text,
// shortcut, status-bar prompt (statusTip), tooltip and toolbar image. Check
// commands are checkable; Simple and Advanced form one exclusive group, so
// menus draw a radio mark for them.
//
// Ownership: the actions are children of this object. The router must
// outlive it. UI thread only.
#pragma once

#include <QObject>
#include <map>
#include <vector>

class QAction;
class QMenu;
class QMenuBar;
class QToolBar;
class QWidget;
class QPixmap;
class CCommandRouter;
struct CCommandInfo;

class CCommandActions : public QObject {
 public:
  explicit CCommandActions(const CCommandRouter& router, QObject* pParent = nullptr);

  // The command's action; nullptr for an id not in the command table.
  QAction* Action(int nID) const;
  // Every action, in command-table order.
  std::vector<QAction*> Actions() const;

  // Fills the menu bar with the main menu; returns every menu made,
  // submenus included (to be watched by a CCommandUpdater).
  std::vector<QMenu*> BuildMenuBar(QMenuBar* pBar) const;
  // Fills the toolbar; returns its command actions.
  std::vector<QAction*> BuildToolBar(QToolBar* pBar) const;
  // Adds to the window the actions that have a key but no menu item or
  // button (F1, F6, Shift+F6), so that their keys work; returns them.
  std::vector<QAction*> AddKeyOnlyActions(QWidget* pWindow) const;

 private:
  QAction* Make(const CCommandInfo& info, const CCommandRouter& router,
                const std::vector<QPixmap>& images);
  QMenu* AddMenu(QMenu* pMenu, const std::vector<int>& ids) const;

  std::map<int, QAction*> m_actions;
  std::vector<QAction*> m_ordered;
};
