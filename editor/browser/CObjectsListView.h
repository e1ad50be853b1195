// The objects list of the Tables layout: one row per object of one table
// (name, class, last modification time). It keeps the editing state of its
// objects: which rows changed and were not saved (m_listChanged, image 1)
// and which were created here and never written (m_bNew). The object
// commands act on its current row (m_nCurrent).
//
// The results list of the Queries layout derives from it. UI thread only.
#pragma once

#include <QString>
#include <QStringList>
#include <QTableView>
#include <list>

#include "editing/ObjectsListModel.h"
#include "ui/CCommandMap.h"
#include "ui/CCommandTarget.h"

class CGuiVarnikDoc;

// The sort state shared by the objects list and the results list.
extern int g_nSortColumn;     // -1: unsorted
extern int g_bSortAscending;  // 0 or 1

class CObjectsListView : public QTableView, public CCommandTarget {
  Q_OBJECT

 public:
  // Registers itself in the document as its objects list.
  explicit CObjectsListView(CGuiVarnikDoc* pDoc, QWidget* pParent = nullptr);
  ~CObjectsListView() override;

  // Adds the rows of the table's objects (does not empty the list first).
  void LoadTable(const QString& tableName);
  // Offers to save changed objects, then empties the list. 0 when the user
  // chose to save and a changed object remains unsaved: nothing changed.
  int ClearList(bool bKeepSelection);
  void ReselectRemembered();
  // Inserts the object's row, taking over the caller's reference.
  virtual void AddObjectRow(const QString& tableName, HVORNOBJ object, int position, int bNew);
  // Marks the selected row changed and probes the object's lock.
  void MarkSelectedChanged();
  int GetChangedCount() const { return static_cast<int>(m_listChanged.size()); }

  // Saving and re-reading (editing/ObjectSave.cpp).
  // Writes one object under its lock; empty text on success or when the
  // failure was shown already, else the failure text to show.
  QString SaveObject(ObjectRowData* pRecord);
  void ReloadRow(ObjectRowData* pRecord);
  // Writes every changed object; non-zero when none is left changed.
  int SaveChangedObjects();
  void RefreshSelectedObject();
  void SelectNewRow(int position);
  // The names of the classes whose objects the table holds.
  static void FillTableClasses(const QString& tableName, QStringList& classNames);
  // 0 when the table of the class holds an object of that name.
  static VORNSTATUS ProbeObjectName(HVORNDB db, const QString& className, const QString& name);

  bool OnCommand(int nID) override { return m_commands.Dispatch(nID); }
  bool OnUpdateCommand(int nID, CCmdUI& cmdUI) override {
    return m_commands.DispatchUpdate(nID, cmdUI);
  }

  CObjectsListModel* Model() const { return m_pModel; }
  int SelectedRow() const;
  void SelectRow(int row);
  // Sorts by the column as a click on its header does.
  void OnColumnClick(int column);

  int m_nCurrent = -1;
  int m_nRemembered = -1;
  QString m_strListTable;
  std::list<ObjectRowData*> m_listChanged;  // newest first; points into the rows

 protected:
  // For the results list: bTableColumn adds its "Table" column; it
  // registers itself.
  CObjectsListView(CGuiVarnikDoc* pDoc, bool bTableColumn, QWidget* pParent);

  void contextMenuEvent(QContextMenuEvent* pEvent) override;
  void mouseDoubleClickEvent(QMouseEvent* pEvent) override;

  void SortRows();
  void UpdateSortArrows();
  void RemoveChanged(const ObjectRowData* pRecord);
  void OnSaveObject();
  void OnRefreshObject();
  void OnDeleteObject();
  void OnNewObject();
  void OnObjectProperties();
  virtual void DeleteCurrentObject();

  CGuiVarnikDoc* m_pDoc;
  CObjectsListModel* m_pModel;
  CCommandMap m_commands;

 private:
  void Init();
  void OnSelectionChanged();
  void RegisterCommands();
};
