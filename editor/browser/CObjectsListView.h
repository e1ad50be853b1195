// The objects list of the Tables layout: one row per object of one table
// (name, class, last modification time). It presents the rows of its
// editing core (CObjectsEditor, owned by the document), asks the user the
// questions the object commands need and shows what the core reports. The
// object commands act on its current row (m_nCurrent).
//
// The results list of the Queries layout derives from it with a core of its
// own. UI thread only.
#pragma once

#include <QString>
#include <QTableView>

#include "editing/CObjectsEditor.h"
#include "editing/RemoteChanges.h"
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
  int GetChangedCount() const { return m_editor.GetChangedCount(); }

  // The core's saves, with what they report shown.
  // Writes the row's object; empty text on success or when the failure was
  // shown already, else the failure text to show.
  QString SaveObject(int row);
  void ReloadRow(int row);
  // Writes every changed object; non-zero when none is left changed.
  // bOfferConflictView (Save All): then the conflict view for each refused
  // row. Leaving a table or the program does not offer it: the list that
  // keeps its changes stays, where Save offers it.
  int SaveChangedObjects(bool bOfferConflictView = false);
  // Re-reads the selected row's object, offering to save it first when it
  // is changed.
  void RefreshSelectedObject();
  void SelectNewRow(int position);

  bool OnCommand(int nID) override { return m_commands.Dispatch(nID); }
  bool OnUpdateCommand(int nID, CCmdUI& cmdUI) override {
    return m_commands.DispatchUpdate(nID, cmdUI);
  }

  CObjectsEditor& Editor() const { return m_editor; }
  CObjectsListModel* Model() const { return &m_editor.Model(); }
  int SelectedRow() const;
  void SelectRow(int row);
  // Sorts by the column as a click on its header does.
  void OnColumnClick(int column);

  // A change another administrator committed: marks the rows it concerns
  // and brings unchanged ones up to date (re-listing the fields of the
  // object shown); a resync is kept for the next idle moment.
  void OnServerNotice(const CServerNotice& notice);
  // Called when the program is idle: a due resync reads the list again,
  // unless a dialog is open.
  void OnIdle();
  // What the status bar says of objects created elsewhere; empty for none.
  QString RemoteStatusText() const { return m_remote.NewObjectsText(); }

  int m_nCurrent = -1;
  int m_nRemembered = -1;
  QString m_strListTable;

 protected:
  // For the results list: its own core (with the "Table" column); it
  // registers itself.
  CObjectsListView(CGuiVarnikDoc* pDoc, CObjectsEditor& editor, QWidget* pParent);

  void contextMenuEvent(QContextMenuEvent* pEvent) override;
  void mouseDoubleClickEvent(QMouseEvent* pEvent) override;

  // The Delete command on the current row, from m_strListTable.
  virtual void DeleteCurrentObject();
  // After the current row went: the row now selected becomes current and
  // shows below.
  void FollowRemovedRow();
  // After lost notices: reads the table again, asking first to save when
  // the list holds changes.
  virtual void Resync();
  // The fields of the current row are listed again when its object is
  // among the rows read again.
  void ShowAgainIfReread(const std::vector<int>& rows);

  CGuiVarnikDoc* m_pDoc;

 private:
  void Init();
  void OnSelectionChanged();
  void RegisterCommands();
  void SortRows();
  void UpdateSortArrows();
  void ShowCurrentObject();
  void OnSaveObject();
  // The conflict view after a save refused with eConflict (after the
  // save's own message), until the object is saved, the user cancels, or
  // the row goes (ConflictCommands.cpp). Returns a refused write's text, as
  // SaveObject does.
  QString ResolveConflict(int row, EEditConflict eConflict);
  QString ResolveDeleted(int row);
  // The same for each row a Save All refused; refused writes are reported
  // together at the end.
  void ResolveConflicts(std::vector<CEditConflictRow> conflicts);
  void OnNewObject();
  void OnObjectProperties();
  // Export Selected Objects: the current row's object, or every row's when
  // there is no current row. Import Objects.
  std::vector<HVORNOBJ> ObjectsToExport() const;
  void OnExportObjects();
  void OnImportObjects();

  CObjectsEditor& m_editor;
  CCommandMap m_commands;

 protected:
  CRemoteChanges m_remote{m_editor};
};
