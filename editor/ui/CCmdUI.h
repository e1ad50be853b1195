// The update record of one command: what its menu item or toolbar button
// should look like now. Update handlers fill it; the updater applies it.
#pragma once

// Where the command is about to be shown (or, for eCmdSourceExecute, run).
// Some rules differ in menus: the field commands are greyed there by the
// current row's kind, but not on the toolbar.
enum ECmdSource {
  eCmdSourceMenu,         // a menu of the menu bar, about to show
  eCmdSourceContextMenu,  // a popup built from a list of ids, about to show
  eCmdSourceToolbar,      // the idle pass over toolbar buttons and shortcuts
  eCmdSourceExecute,      // the check just before a command runs
};

class CCmdUI {
 public:
  CCmdUI(int nID, ECmdSource eSource) : m_nID(nID), m_eSource(eSource) {}

  void Enable(bool bOn = true) { m_bEnabled = bOn; }
  // A check mark (a pressed button on the toolbar).
  void SetCheck(bool bOn = true) { m_bChecked = bOn; }
  // A radio mark (a pressed button on the toolbar): one of a group is current.
  void SetRadio(bool bOn = true) { m_bRadio = bOn; }

  bool IsInMenu() const {
    return m_eSource == eCmdSourceMenu || m_eSource == eCmdSourceContextMenu;
  }

  const int m_nID;
  const ECmdSource m_eSource;
  bool m_bEnabled = true;
  bool m_bChecked = false;
  bool m_bRadio = false;
};
