// The category tree of the "Tables" tab: the root "Table", the categories
// of the built-in table and under them the server's tables. Selecting a
// table loads its objects into the objects list.
//
// Item data (Qt::UserRole): 0 root, 1 category, 2 table. UI thread only.
#pragma once

#include <QTimer>
#include <QTreeWidget>

class CGuiVarnikDoc;

class CObjTreeView : public QTreeWidget {
  Q_OBJECT

 public:
  enum ItemKind { kItemRoot = 0, kItemCategory = 1, kItemTable = 2 };
  static constexpr int kKeyboardDelayMs = 550;

  // Registers itself in the document as its category tree.
  explicit CObjTreeView(CGuiVarnikDoc* pDoc, QWidget* pParent = nullptr);
  ~CObjTreeView() override;

  // Builds the tree from the database of the process's connection.
  void BuildTree();

  // When the selected item is a table, loads it into the objects list.
  void LoadSelectedTable();
  // (Re)starts the one-shot reload timer (RefreshTimerProc when it fires).
  void StartRefreshTimer(int nDelayMs);
  bool IsRefreshPending() const { return m_refreshTimer.isActive(); }
  // The neighbouring item in tree order, or null; one level at a time.
  static QTreeWidgetItem* GetNextTreeItem(QTreeWidgetItem* pItem, bool bBackward);

  static int ItemKindOf(const QTreeWidgetItem* pItem);

 protected:
  void keyPressEvent(QKeyEvent* pEvent) override;

 private:
  void OnCurrentItemChanged(QTreeWidgetItem* pCurrent, QTreeWidgetItem* pPrevious);
  void RefreshTimerProc();
  QTreeWidgetItem* AddItem(QTreeWidgetItem* pParent, const QString& label, ItemKind kind);

  CGuiVarnikDoc* m_pDoc;
  QTimer m_refreshTimer;
  bool m_bKeyboardChange = false;
  bool m_bReverting = false;
};
