// The left pane: a tab control with the tabs "Tables" (the category tree)
// and "Queries" (the saved-query list). Leaving a tab first asks the list
// of its layout to empty itself; a refusal keeps the tab. UI thread only.
#pragma once

#include <QWidget>

class CGuiVarnikDoc;
class CMainFrame;
class CWndTabCtrl;

class CMainTabView : public QWidget {
  Q_OBJECT

 public:
  enum Tab { kTabTables = 0, kTabQueries = 1 };

  // Registers itself in the document and builds both tabs and their views.
  CMainTabView(CGuiVarnikDoc* pDoc, CMainFrame* pFrame, QWidget* pParent = nullptr);

  CWndTabCtrl* TabCtrl() const { return m_pTabCtrl; }

 private:
  // Gives false to refuse the change away from nCurrent.
  bool OnSelChanging(int nCurrent);

  CGuiVarnikDoc* m_pDoc;
  CMainFrame* m_pFrame;
  CWndTabCtrl* m_pTabCtrl;
};
