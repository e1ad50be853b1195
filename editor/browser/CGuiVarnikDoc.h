// The program's one document: the hub through which the views find one
// another, and the handler of the document-wide commands. It holds no copy
// of the database; views read what they show when they show it.
//
// Each view registers itself here when its window is created; nothing
// clears the pointers afterwards (the views live as long as the frame).
// UI thread only.
#pragma once

#include <QObject>
#include <QString>
#include <list>
#include <memory>

#include "CCommandMap.h"
#include "CCommandTarget.h"
#include "vorn/VORNClient.h"

class CMainTabView;
class CObjDetailsListView;
class CObjTreeView;
class CObjectsListView;
class CObjectsListWithQueryView;
class CQueryView;
class CBrowseFrame;

// Owns one reference to each object handle it holds.
struct ObjectHandleRelease {
  void operator()(VORNObjHandle* object) const { VORNHandleRelease(object); }
};
using ObjectHandle = std::unique_ptr<VORNObjHandle, ObjectHandleRelease>;
using ObjectList = std::list<ObjectHandle>;

// What the views need of the main frame.
class CBrowseFrame {
 public:
  virtual ~CBrowseFrame() = default;
  // 0 Tables layout, 1 Queries layout, -1 before the client area exists.
  virtual int GetBrowseMode() const = 0;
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

  // True when the objects list or the results list holds a changed object.
  bool HasChangedObjects() const;
  // Marks the selected object of the list in use (by the browse mode) as
  // changed.
  void SetObjectChanged();
  // Puts every object of the table at the front of objectList, so that the
  // list holds them in the reverse of the order of delivery. Failures are
  // reported to the user and leave the list as it was.
  void GetTableObjects(const QString& tableName, ObjectList& objectList);

  int GetBrowseMode() const { return m_pFrame ? m_pFrame->GetBrowseMode() : -1; }
  void SetFrame(CBrowseFrame* pFrame) { m_pFrame = pFrame; }

  void OnSaveAll();
  void OnRefreshAll();

  bool OnCommand(int nID) override { return m_commands.Dispatch(nID); }
  bool OnUpdateCommand(int nID, CCmdUI& cmdUI) override {
    return m_commands.DispatchUpdate(nID, cmdUI);
  }

  CMainTabView* m_pTabView = nullptr;
  CObjDetailsListView* m_pDetailsView = nullptr;
  CObjTreeView* m_pTreeView = nullptr;
  CObjectsListView* m_pObjectsView = nullptr;
  CObjectsListWithQueryView* m_pResultsView = nullptr;
  std::unique_ptr<CQuerySelection> m_pQuerySel;
  CQueryView* m_pQueryView = nullptr;

 private:
  CBrowseFrame* m_pFrame = nullptr;
  CCommandMap m_commands;
};
