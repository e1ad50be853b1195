// The main window: menu bar, toolbar, status bar and the client area of
// panes. Left, the tab view; right, the objects list (Tables layout) or the
// results list above the query form (Queries layout); across the bottom, the
// field details list. The frame switches the layouts and query forms, shows
// the connection and access state, opens help and handles the frame's own
// commands. UI thread only.
#pragma once

#include <QMainWindow>
#include <memory>

#include "browser/CGuiVarnikDoc.h"
#include "ui/CCommandMap.h"
#include "ui/CCommandTarget.h"

class CCommandActions;
class CCommandRouter;
class CCommandUpdater;
class CDocumentSearch;
class CHelpWindow;
class CMainTabView;
class CStatusBarPanes;
class CViewSwitchSplitter;

class CMainFrame : public QMainWindow, public CCommandTarget, public CBrowseFrame {
  Q_OBJECT

 public:
  enum QueryForm { kFormSimple, kFormAdvanced };

  CMainFrame(CGuiVarnikDoc* pDoc, CCommandRouter& router);
  ~CMainFrame() override;

  // Builds bars and panes; false when a piece could not be made.
  bool Create();

  int GetBrowseMode() const override { return m_nBrowseMode; }
  CCommandRouter& Router() override { return m_router; }
  bool IsReadOnlySession() const override;
  void SetBrowseMode(int nMode);
  QueryForm GetQueryForm() const { return m_eQueryForm; }
  void SwitchQueryForm(QueryForm eForm);

  // The status panes' texts for the session (refreshed when idle).
  void UpdateStatusPanes();
  CStatusBarPanes* StatusPanes() const { return m_pPanes; }
  CViewSwitchSplitter* InnerSplitter() const { return m_pInner; }
  CCommandActions* Actions() const { return m_pActions; }
  CMainTabView* TabView() const { return m_pTabView; }
  // The help window once F1 or Help Topics opened it; null before.
  CHelpWindow* HelpWindow() const { return m_pHelp; }
  // Find and Find Next, which the document passes on.
  CDocumentSearch* Search() const { return m_pSearch.get(); }

  bool OnCommand(int nID) override { return m_commands.Dispatch(nID); }
  bool OnUpdateCommand(int nID, CCmdUI& cmdUI) override {
    return m_commands.DispatchUpdate(nID, cmdUI);
  }

  // The view ids the inner splitter gave.
  int m_nResultsViewId = -1;
  int m_nObjectsViewId = -1;
  int m_nAdvancedFormId = -1;
  int m_nSimpleFormId = -1;

 protected:
  // Offers to save the lists' changed objects while the window still shows.
  void closeEvent(QCloseEvent* pEvent) override;

 private:
  bool CreateBars();
  bool CreateClientArea();
  void RegisterCommands();
  void TrackActiveView(QWidget* pNow);
  void FocusNextPane(bool bBackward);
  void OnHelp();

  CGuiVarnikDoc* m_pDoc;
  CCommandRouter& m_router;
  CCommandMap m_commands;
  CCommandActions* m_pActions = nullptr;
  CCommandUpdater* m_pUpdater = nullptr;
  CStatusBarPanes* m_pPanes = nullptr;
  CViewSwitchSplitter* m_pOuter = nullptr;
  CViewSwitchSplitter* m_pMiddle = nullptr;
  CViewSwitchSplitter* m_pInner = nullptr;
  CMainTabView* m_pTabView = nullptr;
  CHelpWindow* m_pHelp = nullptr;
  QMetaObject::Connection m_focusConnection;
  int m_nBrowseMode = -1;
  QueryForm m_eQueryForm = kFormSimple;
  std::unique_ptr<CDocumentSearch> m_pSearch;
};
