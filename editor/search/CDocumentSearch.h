// Find (57636) and Find Next (32786), which the document passes on to here:
// the Find dialog, the search itself (CSearchWalk) over the views the
// document knows, the progress box and the finishing messages.
//
// While a search runs a second one cannot start, the progress box is modal
// to the main window, and IsSearching() tells the frame and the tab view to
// refuse a close or a change of layout. UI thread only.
#pragma once

#include <QPointer>
#include <QString>
#include <memory>
#include <vector>

#include "browser/CGuiVarnikDoc.h"
#include "search/CSearchProgressDlg.h"
#include "search/SearchWalk.h"
#include "ui/CCommandMap.h"

class CFindDlg;
class QTreeWidgetItem;

class CDocumentSearch : public CDocSearch, private CSearchSite {
 public:
  explicit CDocumentSearch(CGuiVarnikDoc* pDoc);
  ~CDocumentSearch() override;

  void OnFind();
  void OnFindNext();
  // True when something was found and selected, or the search was
  // cancelled; false when it ran to its end.
  bool Search(const QString& strText, int flags);
  bool IsSearching() const override { return m_bSearching; }

  CFindDlg& FindDialog() { return *m_pFindDlg; }
  CSearchProgressDlg* ProgressBox() const { return m_pProgress; }
  // Tests: compare every object of every table on the client, never asking
  // the server's candidate scan.
  void SetClientWalkOnly(bool bOnly) { m_bClientWalkOnly = bOnly; }

  bool OnCommand(int nID) override { return m_commands.Dispatch(nID); }
  bool OnUpdateCommand(int nID, CCmdUI& cmdUI) override {
    return m_commands.DispatchUpdate(nID, cmdUI);
  }

 private:
  void SearchAndReport(const QString& strText, int flags);
  std::vector<QTreeWidgetItem*> TreeItems() const;
  QTreeWidgetItem* TreeItem(int nItem) const;

  // CSearchSite
  int BrowseMode() const override;
  CSearchTree Tree() const override;
  bool FindNextField(const CSearchText& text) override;
  void OpenProgress() override;
  void ShowProgress(const QString& strTable, int nItem, int nItemCount) override;
  bool PumpAndCheckCancel() override;
  void SelectTreeItem(int nItem) override;
  void ShowTableItem(int nItem) override;
  QString ListTable() const override;
  CSearchRows RowsAfterSelection() const override;
  void LoadRowBodies(const std::vector<int>& rows) override;
  void SelectRow(int nRow, bool bByField, const CSearchText& text) override;

  CGuiVarnikDoc* m_pDoc;
  std::unique_ptr<CFindDlg> m_pFindDlg;
  QPointer<CSearchProgressDlg> m_pProgress;
  std::unique_ptr<CCandidateScan> m_pScan;
  CSearchTree m_tree;  // as the running search saw it at its start
  bool m_bSearching = false;
  bool m_bClientWalkOnly = false;
  CCommandMap m_commands;
};
