// Sends a command to the first target that handles it: the active view,
// then the document, the main frame and the application. Menus, toolbar
// buttons, shortcuts and context menus all go through here.
//
// The router does not own its targets. Whoever sets a target clears it
// (sets null) before the target is destroyed. UI thread only.
#pragma once

#include <array>

#include "ui/CCmdUI.h"
#include "ui/CCommandTarget.h"

class CCommandRouter {
 public:
  void SetActiveView(CCommandTarget* pView) { m_pView = pView; }
  void SetDocument(CCommandTarget* pDoc) { m_pDoc = pDoc; }
  void SetFrame(CCommandTarget* pFrame) { m_pFrame = pFrame; }
  void SetApplication(CCommandTarget* pApp) { m_pApp = pApp; }
  CCommandTarget* GetActiveView() const { return m_pView; }

  // Fills the record from the first target that claims the command; when
  // none does, the record says disabled. pFirst, when given, is asked in
  // place of the active view (a view's own context menu). True when claimed.
  bool Update(CCmdUI& cmdUI, CCommandTarget* pFirst = nullptr) const;

  // Runs the command, unless its update says it is disabled now (a stale
  // toolbar button or a shortcut must not run a greyed command). True when
  // some target handled it.
  bool Execute(int nID, CCommandTarget* pFirst = nullptr) const;

 private:
  std::array<CCommandTarget*, 4> Chain(CCommandTarget* pFirst) const;

  CCommandTarget* m_pView = nullptr;
  CCommandTarget* m_pDoc = nullptr;
  CCommandTarget* m_pFrame = nullptr;
  CCommandTarget* m_pApp = nullptr;
};
