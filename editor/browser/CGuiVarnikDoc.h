// The program's one document: the hub through which the views find one
// another, the owner of the two object lists' editing cores, and the
// handler of the document-wide commands. It holds no copy of the database;
// the lists read what they show when they show it.
//
// Each view registers itself here when its window is created; nothing
// clears the pointers afterwards (the views live as long as the frame).
// UI thread only.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <list>
#include <memory>

#include "editing/CObjectsEditor.h"
#include "editing/ObjectHandle.h"
#include "session/CServerNotice.h"
#include "ui/CCommandMap.h"
#include "ui/CCommandTarget.h"
#include "vorn/VORNClient.h"

class CCommandRouter;
class CMainTabView;
class CObjDetailsListView;
class CObjTreeView;
class CObjectsListView;
class CQueryView;
class CBrowseFrame;

// What the views need of the main frame and the application behind it;
// views reach them only through the document.
class CBrowseFrame {
 public:
  virtual ~CBrowseFrame() = default;
  // 0 Tables layout, 1 Queries layout, -1 before the client area exists.
  virtual int GetBrowseMode() const = 0;
  // The router that every menu, button and key goes through.
  virtual CCommandRouter& Router() = 0;
  // The session's read-only flag.
  virtual bool IsReadOnlySession() const = 0;
};

// Find and Find Next, which the document passes on to the search (search/,
// set by the frame), and whether a search runs now.
class CDocSearch : public CCommandTarget {
 public:
  virtual bool IsSearching() const = 0;
};

// The current query form and the selected saved query (filled by the query
// list and forms; both may be none).
struct CQuerySelection {
  QWidget* m_pForm = nullptr;
  void* m_pQuery = nullptr;
};

class CGuiVarnikDoc : public QObject, public CCommandTarget {
  Q_OBJECT

 public:
  CGuiVarnikDoc();
  ~CGuiVarnikDoc() override;

  // The editing cores of the objects list and of the results list: their
  // rows, changed marks and saves. They live as long as the document.
  CObjectsEditor& ObjectsEditor() { return *m_pObjectsEditor; }
  CObjectsEditor& ResultsEditor() { return *m_pResultsEditor; }

  // True when the objects list or the results list holds a changed object.
  bool HasChangedObjects() const;
  // Marks the selected object of the list in use (by the browse mode) as
  // changed.
  void SetObjectChanged();
  // Clears that mark again: every field change made to the object since it
  // was read has been undone.
  void SetObjectUnchanged();
  // Whether a row of the objects list or the results list holds this very
  // object handle (a save or refresh gives the row a new one); *pbChanged:
  // whether that row is marked changed.
  bool HoldsObject(HVORNOBJ object, bool* pbChanged) const;
  // Called before a field of the object is changed: its row keeps the
  // object as read, unless it has done so already (the conflict view
  // compares with it).
  void KeepReadCopy(HVORNOBJ object);
  // Puts every object of the table at the front of objectList, so that the
  // list holds them in the reverse of the order of delivery. The objects are
  // header copies: their fields are read when needed (VORNDbSyncReadBodies,
  // CObjectsEditor::LoadBodies). Failures are reported to the user and
  // leave the list as it was.
  void GetTableObjects(const QString& tableName, ObjectList& objectList);
  // The names of the table's objects (read as GetTableObjects does), for
  // the reference dialogs' object boxes.
  QStringList GetTableObjectNames(const QString& tableName);

  int GetBrowseMode() const { return m_pFrame ? m_pFrame->GetBrowseMode() : -1; }
  void SetFrame(CBrowseFrame* pFrame) { m_pFrame = pFrame; }
  // Null while there is no main frame (tests of single views).
  CCommandRouter* Router() const { return m_pFrame ? &m_pFrame->Router() : nullptr; }
  // False while there is no main frame.
  bool IsReadOnlySession() const { return m_pFrame && m_pFrame->IsReadOnlySession(); }

  void OnSaveAll();
  void OnRefreshAll();

  // A change another administrator committed (or a resync), for both lists.
  void OnServerNotice(const CServerNotice& notice);
  // The program is idle: a list whose notices were lost reads itself again.
  void OnIdle();
  // The status bar's message of changes made elsewhere (objects created in
  // the table the objects list shows); empty when there is none.
  QString RemoteStatusText() const;

  // Not owned; null clears it.
  void SetSearch(CDocSearch* pSearch) { m_pSearch = pSearch; }
  bool IsSearching() const { return m_pSearch && m_pSearch->IsSearching(); }

  bool OnCommand(int nID) override {
    return m_commands.Dispatch(nID) || (m_pSearch && m_pSearch->OnCommand(nID));
  }
  bool OnUpdateCommand(int nID, CCmdUI& cmdUI) override {
    return m_commands.DispatchUpdate(nID, cmdUI) ||
           (m_pSearch && m_pSearch->OnUpdateCommand(nID, cmdUI));
  }

  CMainTabView* m_pTabView = nullptr;
  CObjDetailsListView* m_pDetailsView = nullptr;
  CObjTreeView* m_pTreeView = nullptr;
  CObjectsListView* m_pObjectsView = nullptr;
  CObjectsListView* m_pResultsView = nullptr;  // the results list (CObjectsListWithQueryView)
  std::unique_ptr<CQuerySelection> m_pQuerySel;
  CQueryView* m_pQueryView = nullptr;

 private:
  // The row of the objects list or the results list that holds the object
  // handle, and its list's core in *ppEditor; -1 when none does.
  int FindObjectRow(HVORNOBJ object, CObjectsEditor** ppEditor) const;

  CBrowseFrame* m_pFrame = nullptr;
  CDocSearch* m_pSearch = nullptr;
  std::unique_ptr<CObjectsEditor> m_pObjectsEditor;
  std::unique_ptr<CObjectsEditor> m_pResultsEditor;
  CCommandMap m_commands;
};
