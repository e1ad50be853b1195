/*
 * Builds the two tabs and, when the user switches between them, swaps the frame from one layout to
 * the other. OnSelChanging runs while the old tab is still current, and its answer, inverted,
 * becomes the signal's cancel flag.
 */
#include "shell/CMainTabView.h"

#include <QVBoxLayout>

#include "browser/CGuiVarnikDoc.h"
#include "browser/CObjTreeView.h"
#include "queries/CObjectsListWithQueryView.h"
#include "queries/CQueryView.h"
#include "resources/ResourceIds.h"
#include "resources/Resources.h"
#include "session/CWndTabCtrl.h"
#include "shell/CMainFrame.h"

CMainTabView::CMainTabView(CGuiVarnikDoc* pDoc, CMainFrame* pFrame, QWidget* pParent)
    : QWidget(pParent), m_pDoc(pDoc), m_pFrame(pFrame), m_pTabCtrl(new CWndTabCtrl(this)) {
  // The document reaches this pane, and the pane the other views, through raw pointers in the
  // document, so OnSelChanging tests each view pointer before using it.
  m_pDoc->m_pTabView = this;
  auto* pLayout = new QVBoxLayout(this);
  pLayout->setContentsMargins(0, 0, 0, 0);
  pLayout->addWidget(m_pTabCtrl);
  m_pTabCtrl->SetImageList({LoadIcon(IDI_TABLES), LoadIcon(IDI_GRID)});

  auto* pTree = new CObjTreeView(m_pDoc);
  pTree->setObjectName(QStringLiteral("categoryTree"));
  m_pTabCtrl->AddTab(QStringLiteral("Tables"), pTree);
  auto* pQueries = new CQueryView(m_pDoc);
  pQueries->setObjectName(QStringLiteral("queryList"));
  m_pTabCtrl->AddTab(QStringLiteral("Queries"), pQueries);
  // Connected after both tabs are added, so adding them cannot run OnSelChanging.
  connect(m_pTabCtrl, &CWndTabCtrl::selChanging, this,
          [this](int nCurrent, int, bool* pbCancel) { *pbCancel = !OnSelChanging(nCurrent); });
}

bool CMainTabView::OnSelChanging(int nCurrent) {
  if (m_pDoc->IsSearching()) return false;  // it searches the list of this layout
  CObjectsListView* pObjects = m_pDoc->m_pObjectsView;
  CObjectsListView* pResults = m_pDoc->m_pResultsView;
  if (nCurrent == kTabQueries) {
    // The list is asked first, before anything else changes: a refusal then leaves the layout, the
    // selections and the browse mode as they were.
    if (pResults && !pResults->ClearList(true)) return false;
    if (m_pDoc->m_pTreeView) m_pDoc->m_pTreeView->LoadSelectedTable();
    if (pObjects) pObjects->ReselectRemembered();
    m_pFrame->SetBrowseMode(0);
  } else if (nCurrent == kTabTables) {
    if (pObjects && !pObjects->ClearList(true)) return false;
    if (m_pDoc->m_pQueryView) m_pDoc->m_pQueryView->ShowSelectedQuery();
    if (pResults) pResults->ReselectRemembered();
    m_pFrame->SetBrowseMode(1);
  }
  return true;
}
