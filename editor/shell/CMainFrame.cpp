/*
 * Builds the main window and ties its parts together: menus, toolbar, status panes and three
 * nested splitters that hold the views. Commands reach it through the router, focus changes tell
 * the router which view is active, and the updater's idle signal refreshes the status panes and
 * the document. The constructor only registers; Create makes the widgets and must succeed before
 * the frame is shown. Two states steer the client area, the browse mode and the query form, and
 * each is changed in one method that swaps panes by their ids.
 */
#include "shell/CMainFrame.h"

#include <QApplication>
#include <QCloseEvent>
#include <QStatusBar>
#include <QToolBar>

#include "browser/CObjDetailsListView.h"
#include "browser/CObjTreeView.h"
#include "queries/CObjectsListWithQueryView.h"
#include "queries/CQueryDetailsView.h"
#include "queries/CQueryView.h"
#include "resources/ResourceIds.h"
#include "resources/Resources.h"
#include "search/CDocumentSearch.h"
#include "session/CErrorHandler.h"
#include "session/CFwClientConnection.h"
#include "shell/CGuiVarnikApp.h"
#include "shell/CHelpWindow.h"
#include "shell/CMainTabView.h"
#include "shell/CViewSwitchSplitter.h"
#include "ui/CCommandActions.h"
#include "ui/CCommandRouter.h"
#include "ui/CCommandUpdater.h"
#include "ui/CMessageHelper.h"
#include "ui/CStatusBarPanes.h"

CMainFrame::CMainFrame(CGuiVarnikDoc* pDoc, CCommandRouter& router)
    : m_pDoc(pDoc), m_router(router) {
  setObjectName(QStringLiteral("mainFrame"));
  setWindowIcon(LoadIcon(IDI_MAINFRAME));
  m_pDoc->SetFrame(this);
  m_pSearch = std::make_unique<CDocumentSearch>(m_pDoc);
  m_pDoc->SetSearch(m_pSearch.get());
  // Only stores the handlers, so it can run before Create has made the bars and panes they use.
  RegisterCommands();
}

CMainFrame::~CMainFrame() {
  // Closing the window moves the focus while QWidget's destructor runs, when
  // this frame is no longer a CMainFrame: stop listening first.
  disconnect(m_focusConnection);
  // The document and the router outlive the frame, so each pointer to it, to its views or to its
  // search is cleared here.
  m_router.SetFrame(nullptr);
  m_router.SetActiveView(nullptr);
  m_pDoc->SetFrame(nullptr);
  m_pDoc->SetSearch(nullptr);
  CMessageHelper::SetMainWindow(nullptr);
  CErrorHandler::SetReportOwner(nullptr);
}

bool CMainFrame::Create() {
  // The router and the message and error helpers learn of the frame only after both steps succeed.
  if (!CreateBars() || !CreateClientArea()) return false;
  m_router.SetFrame(this);
  CMessageHelper::SetMainWindow(this);
  // Error reports stand over this window, also when another program has the
  // focus (no active window of ours) when the failure comes.
  CErrorHandler::SetReportOwner(this);
  m_focusConnection = connect(qApp, &QApplication::focusChanged, this,
                              [this](QWidget*, QWidget* pNow) { TrackActiveView(pNow); });
  resize(1100, 760);
  return true;
}

bool CMainFrame::CreateBars() {
  m_pActions = new CCommandActions(m_router, this);
  m_pUpdater = new CCommandUpdater(m_router, this);
  for (QMenu* pMenu : m_pActions->BuildMenuBar(menuBar())) m_pUpdater->WatchMenu(pMenu);
  QToolBar* pToolBar = addToolBar(QStringLiteral("Standard"));
  pToolBar->setObjectName(QStringLiteral("toolBar"));
  pToolBar->setIconSize(QSize(16, 16));
  m_pUpdater->WatchActions(m_pActions->BuildToolBar(pToolBar));
  m_pUpdater->WatchActions(m_pActions->AddKeyOnlyActions(this));
  // Ctrl+Z and Ctrl+Shift+Z follow the state of their menu items.
  m_pUpdater->WatchActions({m_pActions->Action(ID_EDIT_UNDO), m_pActions->Action(ID_EDIT_REDO)});
  // The panes must exist before the first Idle, which calls UpdateStatusPanes; the updater is
  // therefore started last.
  m_pPanes = new CStatusBarPanes(statusBar());
  connect(m_pUpdater, &CCommandUpdater::Idle, this, &CMainFrame::UpdateStatusPanes);
  connect(m_pUpdater, &CCommandUpdater::Idle, m_pDoc, &CGuiVarnikDoc::OnIdle);
  m_pUpdater->Start();
  return true;
}

// The outer splitter has the details list below and the middle splitter above. The middle one has
// the tabs on the left and the inner splitter on the right, which holds a list above a query form.
bool CMainFrame::CreateClientArea() {
  m_pOuter = new CViewSwitchSplitter(2, 1, this);
  m_pOuter->setObjectName(QStringLiteral("outerSplitter"));
  setCentralWidget(m_pOuter);
  CGuiVarnikDoc* pDoc = m_pDoc;
  if (!m_pOuter->CreateView(1, 0, [pDoc](QWidget* p) { return new CObjDetailsListView(pDoc, p); }))
    return false;
  // Made without a parent and handed over by the next call, whose factory ignores the parent it is
  // offered. The inner splitter is placed the same way.
  m_pMiddle = new CViewSwitchSplitter(1, 2);
  if (!m_pOuter->CreateView(0, 0, [this](QWidget*) { return m_pMiddle; })) return false;
  if (!m_pMiddle->CreateView(
          0, 0, [this](QWidget* p) { return m_pTabView = new CMainTabView(m_pDoc, this, p); }))
    return false;
  m_pInner = new CViewSwitchSplitter(2, 1);
  m_pInner->setObjectName(QStringLiteral("innerSplitter"));
  if (!m_pMiddle->CreateView(0, 1, [this](QWidget*) { return m_pInner; })) return false;

  // Two views share each cell of the inner splitter: the two lists in row 0, the two query forms
  // in row 1. The ids kept here choose later which one shows; a negative id means the view could
  // not be added.
  m_nResultsViewId = m_pInner->AddPaneView(
      0, 0, [pDoc](QWidget* p) { return new CObjectsListWithQueryView(pDoc, p); });
  m_nObjectsViewId =
      m_pInner->AddPaneView(0, 0, [pDoc](QWidget* p) { return new CObjectsListView(pDoc, p); });
  m_nAdvancedFormId =
      m_pInner->AddPaneView(1, 0, [pDoc](QWidget* p) { return new CAdvQueryDetailsView(pDoc, p); });
  m_nSimpleFormId =
      m_pInner->AddPaneView(1, 0, [pDoc](QWidget* p) { return new CQueryDetailsView(pDoc, p); });
  if (m_nResultsViewId < 0 || m_nObjectsViewId < 0 || m_nAdvancedFormId < 0 || m_nSimpleFormId < 0)
    return false;
  m_pDoc->m_pObjectsView->setObjectName(QStringLiteral("objectsList"));
  m_pDoc->m_pResultsView->setObjectName(QStringLiteral("resultsList"));
  m_pDoc->m_pDetailsView->setObjectName(QStringLiteral("detailsList"));
  // The start is the Tables layout, which has no query form, so that row is hidden to agree with
  // browse mode 0 below.
  m_pInner->HideRowColumn(m_nSimpleFormId, true);

  m_pOuter->SetRowInfo(0, 320, 0);
  m_pMiddle->SetColumnInfo(0, 272, 0);
  m_pInner->SetRowInfo(0, 160, 0);
  m_pOuter->RecalcLayout();
  m_pMiddle->RecalcLayout();
  m_pInner->RecalcLayout();

  // The tree is filled last, when the lists and forms around it exist.
  if (m_pDoc->m_pTreeView) m_pDoc->m_pTreeView->BuildTree();
  m_nBrowseMode = 0;
  return true;
}

void CMainFrame::closeEvent(QCloseEvent* pEvent) {
  // The search holds the lists' rows and the tree's items until it ends.
  if (m_pDoc->IsSearching()) {
    pEvent->ignore();
    return;
  }
  // True when the list exists and refused to be cleared. The test below stops at the first such
  // list, so the results list is not asked when the objects list has already refused.
  const auto keeps = [](CObjectsListView* pList) { return pList && !pList->ClearList(false); };
  if (keeps(m_pDoc->m_pObjectsView) || keeps(m_pDoc->m_pResultsView)) {
    // The save the user chose failed and was reported: the program stays
    // open with the changes, and the next exit asks again. Without a
    // connection nothing can be saved, so the exit goes on, and the
    // changes go without a second question.
    if (CFwClientConnection::GetFwClientConnection()->IsConnected()) {
      pEvent->ignore();
      return;
    }
    // Both editors are emptied, since the results list may not have been asked at all. This path
    // lets the exit that follows a lost connection go through instead of being held up by changes
    // that cannot be saved.
    m_pDoc->ObjectsEditor().Clear();
    m_pDoc->ResultsEditor().Clear();
  }
  QMainWindow::closeEvent(pEvent);
}

// Any mode other than 0 shows the Queries layout, but other methods compare with 1, so callers
// should pass only 0 or 1.
void CMainFrame::SetBrowseMode(int nMode) {
  if (nMode == m_nBrowseMode) return;
  if (nMode == 0) {
    m_pInner->ShowPaneView(m_nObjectsViewId);
    m_pInner->HideRowColumn(m_nSimpleFormId, true);
  } else {
    m_pInner->ShowPaneView(m_nResultsViewId);
    m_pInner->ShowHiddenRowColumn();
  }
  m_nBrowseMode = nMode;
}

void CMainFrame::SwitchQueryForm(QueryForm eForm) {
  if (eForm == m_eQueryForm) return;
  const int nId = eForm == kFormSimple ? m_nSimpleFormId : m_nAdvancedFormId;
  QWidget* pForm = m_pInner->FindPaneView(nId);
  // The order matters: the old form exchanges while it is still the current one, then m_pForm
  // changes over, then the new form exchanges. A missing form, or one that is not a CQueryForm, is
  // skipped by the cast.
  if (auto* pOld = qobject_cast<CQueryForm*>(m_pDoc->m_pQuerySel->m_pForm)) pOld->Exchange(true);
  m_pDoc->m_pQuerySel->m_pForm = pForm;
  if (auto* pNew = qobject_cast<CQueryForm*>(pForm); pNew && !g_bQueryFormOneShot)
    pNew->Exchange(false);
  // The flag suppresses the new form's exchange for one switch only. A call for the form already
  // in use returns earlier and leaves the flag set.
  g_bQueryFormOneShot = false;
  m_pInner->ShowPaneView(nId);
  m_eQueryForm = eForm;
}

// The leading :: picks the global function; without it the method would call itself without end.
bool CMainFrame::IsReadOnlySession() const { return ::IsReadOnlySession(); }

void CMainFrame::UpdateStatusPanes() {
  m_pPanes->UpdateLockPanes();
  m_pPanes->SetIdleMessage(m_pDoc->RemoteStatusText());
  CGuiVarnikApp* pApp = GetVarnikApp();
  // Without an application, only the lock panes and the idle message are brought up to date.
  if (!pApp) return;
  const QString& server = pApp->m_strServer;
  const bool local = server == QLatin1String("*local") || server == QLatin1String("*localdb");
  m_pPanes->SetPaneText(ID_INDICATOR_CONNECTION, local ? QStringLiteral("Local Mode") : server);
  m_pPanes->SetPaneText(ID_INDICATOR_ACCESS, pApp->m_bReadOnly ? QStringLiteral("Read Only")
                                                               : QStringLiteral("Read/Write"));
}

// Climbs from the focused widget to the first known pane, so focus in a child of a list counts as
// the list. The tree and the tabs clear the active view. Focus in no known pane, or no focus at
// all (null), runs out of the loop and keeps the last one.
void CMainFrame::TrackActiveView(QWidget* pNow) {
  // The active view is the pane the user last clicked or moved into; only
  // the lists take commands, so the others leave it as it was.
  for (QWidget* p = pNow; p; p = p->parentWidget()) {
    CCommandTarget* pTarget = nullptr;
    if (p == m_pDoc->m_pObjectsView || p == m_pDoc->m_pResultsView)
      pTarget = static_cast<CObjectsListView*>(p);
    else if (p == m_pDoc->m_pDetailsView)
      pTarget = m_pDoc->m_pDetailsView;
    else if (p == m_pDoc->m_pQueryView)
      pTarget = m_pDoc->m_pQueryView;
    else if (p == m_pDoc->m_pTreeView || p == m_pTabView)
      pTarget = nullptr;
    else
      continue;
    m_router.SetActiveView(pTarget);
    return;
  }
}

// Goes round the tree, the list of the current layout and the details list, leaving out those not
// visible.
void CMainFrame::FocusNextPane(bool bBackward) {
  std::vector<QWidget*> panes;
  QWidget* pTree = m_pDoc->m_pTreeView;
  QWidget* pList = m_nBrowseMode == 1 ? static_cast<QWidget*>(m_pDoc->m_pResultsView)
                                      : static_cast<QWidget*>(m_pDoc->m_pObjectsView);
  for (QWidget* p : {pTree, pList, static_cast<QWidget*>(m_pDoc->m_pDetailsView)})
    if (p && p->isVisible()) panes.push_back(p);
  if (panes.empty()) return;
  // Stays 0 when no pane itself has the focus, so either direction then starts at the first
  // visible pane.
  size_t next = 0;
  // Going back adds the size before taking 1, as the index is unsigned: with three panes, from 0
  // it gives (0 + 3 - 1) % 3 = 2. Going forward from 2 gives 3 % 3 = 0.
  for (size_t i = 0; i < panes.size(); ++i)
    if (panes[i]->hasFocus())
      next = bBackward ? (i + panes.size() - 1) % panes.size() : (i + 1) % panes.size();
  panes[next]->setFocus(Qt::OtherFocusReason);
}

void CMainFrame::OnHelp() {
  // Shown here, with Qt's own browser: a desktop without a web browser
  // would otherwise show nothing at all.
  const QString page = CHelpWindow::FindContentsPage();
  if (page.isEmpty()) {
    CMessageHelper::Show(QStringLiteral("The help pages are not installed."), eMsgInformation);
    return;
  }
  // Made at the first request and used again after that; as its parent, the frame deletes it.
  if (!m_pHelp) m_pHelp = new CHelpWindow(this);
  m_pHelp->ShowPage(page);
}

void CMainFrame::RegisterCommands() {
  // Goes through closeEvent, so a running search or a failed save can refuse the exit.
  m_commands.Add(ID_FILE_EXIT, [this] { close(); });
  m_commands.Add(
      ID_VIEW_TOOLBAR,
      [this] {
        // Looked up at each call, because no toolbar exists yet when the commands are registered.
        if (QToolBar* pBar = findChild<QToolBar*>()) pBar->setVisible(!pBar->isVisible());
      },
      [this](CCmdUI& ui) {
        QToolBar* pBar = findChild<QToolBar*>();
        ui.SetCheck(pBar && pBar->isVisible());
      });
  m_commands.Add(
      ID_VIEW_STATUS_BAR, [this] { statusBar()->setVisible(!statusBar()->isVisible()); },
      [this](CCmdUI& ui) { ui.SetCheck(statusBar()->isVisible()); });
  // Makes the update handler for one form. The form is captured by value because the handler is
  // called long after this method has returned. Both items are enabled only in the Queries layout
  // with a query selected, and the radio mark follows m_eQueryForm.
  const auto formUpdate = [this](QueryForm eForm) {
    return [this, eForm](CCmdUI& ui) {
      ui.Enable(m_nBrowseMode == 1 && m_pDoc->m_pQuerySel->m_pQuery != nullptr);
      ui.SetRadio(m_eQueryForm == eForm);
    };
  };
  m_commands.Add(
      ID_QUERY_SIMPLE, [this] { SwitchQueryForm(kFormSimple); }, formUpdate(kFormSimple));
  m_commands.Add(
      ID_QUERY_ADVANCED, [this] { SwitchQueryForm(kFormAdvanced); }, formUpdate(kFormAdvanced));
  m_commands.Add(ID_HELP_TOPICS, [this] { OnHelp(); });
  m_commands.Add(ID_HELP_DEFAULT, [this] { OnHelp(); });
  m_commands.Add(ID_PANE_NEXT, [this] { FocusNextPane(false); });
  m_commands.Add(ID_PANE_PREVIOUS, [this] { FocusNextPane(true); });
}
