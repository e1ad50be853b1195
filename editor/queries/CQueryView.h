// The saved-query list of the "Queries" tab: a root "Queries" and one item
// per saved query, in list order. New, Delete and Rename (menu "&Queries"
// and its popup) reach it while it is the active view. Selecting an item
// selects its query for the current form; a double-click runs it.
// UI thread only.
#pragma once

#include <QTreeWidget>

#include "ui/CCommandMap.h"
#include "ui/CCommandTarget.h"

class CGuiVarnikDoc;
class CQueryData;

class CQueryView : public QTreeWidget, public CCommandTarget {
  Q_OBJECT

 public:
  static constexpr const char* kRootLabel = "Queries";
  static constexpr const char* kNewQueryName = "New Query";

  // Registers itself in the document, reads the saved queries and shows
  // them (or queues a New when there are none).
  explicit CQueryView(CGuiVarnikDoc* pDoc, QWidget* pParent = nullptr);

  // Selects the selected item's query (none for the root).
  void ShowSelectedQuery();

  void OnNewQuery();
  void OnDeleteQuery();
  void OnRenameQuery();

  bool OnCommand(int nID) override { return m_commands.Dispatch(nID); }
  bool OnUpdateCommand(int nID, CCmdUI& cmdUI) override {
    return m_commands.DispatchUpdate(nID, cmdUI);
  }

 protected:
  void contextMenuEvent(QContextMenuEvent* pEvent) override;
  void mouseDoubleClickEvent(QMouseEvent* pEvent) override;

 private:
  QTreeWidgetItem* Root() const { return topLevelItem(0); }
  CQueryData* RecordOf(const QTreeWidgetItem* pItem) const;
  QTreeWidgetItem* AddQueryItem(CQueryData* record);
  void OnCurrentItemChanged(QTreeWidgetItem* pCurrent, QTreeWidgetItem* pPrevious);
  void OnItemChanged(QTreeWidgetItem* pItem);

  CGuiVarnikDoc* m_pDoc;
  CCommandMap m_commands;
  bool m_bRevertingSelection = false;
  QTreeWidgetItem* m_pDeletingItem = nullptr;
};
