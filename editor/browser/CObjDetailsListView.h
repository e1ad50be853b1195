// The field details list across the bottom of the window: every field of
// the selected object with its type, value, valid values, default and
// description; below containers, ordered containers and owned objects their
// elements or fields, indented. The field commands act on its current row
// (m_nSelItem), which only the user's selection, right-click or double-click
// sets. UI thread only.
#pragma once

#include <QTableView>
#include <memory>

#include "browser/CGuiVarnikDoc.h"
#include "browser/FieldDetailsModel.h"
#include "editing/FieldCommands.h"
#include "editing/FieldEditHistory.h"
#include "ui/CCommandMap.h"
#include "ui/CCommandTarget.h"

class CObjDetailsListView : public QTableView, public CCommandTarget {
  Q_OBJECT

 public:
  // Registers itself in the document as its details view.
  explicit CObjDetailsListView(CGuiVarnikDoc* pDoc, QWidget* pParent = nullptr);
  ~CObjDetailsListView() override;

  // Lists every field of the object (keeping a reference to it); the first
  // call in a run builds the local schema catalogue first.
  void ShowObject(HVORNOBJ object);
  // Lists a new copy of the object shown in its place, keeping about the
  // same rows in view and the selected row where it can.
  void ShowObjectAgain(HVORNOBJ object);
  void ClearFields();
  // Lists the same object again, keeping about the same rows in view, and
  // selects the row at the index.
  void RefreshFields(int index);
  // The container row of an element, heading or element value row, or -1.
  int FindContainerRow(int row) const;
  // Selects the first row after the selected one whose name (0x0004) or
  // value text (0x0008) matches; 0x4000 whole text, 0x8000 case-sensitive
  // (otherwise text is given in lower case).
  bool FindNextField(const QString& text, int flags);
  // The field commands that suit the row, in popup order.
  std::vector<int> ApplicableCommands(const CFieldData& record) const;

  bool OnCommand(int nID) override { return m_commands.Dispatch(nID); }
  bool OnUpdateCommand(int nID, CCmdUI& cmdUI) override {
    return m_commands.DispatchUpdate(nID, cmdUI);
  }

  // The field commands on the current row (Edit, Add, Delete, Reset).
  void OnEditField();
  void OnAddElement();
  void OnDeleteElement();
  void OnResetField();
  // Marks the selected object of the list in use as changed.
  void NotifyObjectChanged();
  // Undoes (bUndo) or redoes the last field change of the object shown; an
  // undo back to the object as it was read clears its changed mark.
  void OnUndoRedo(bool bUndo);
  bool CanUndoRedo(bool bUndo);
  const CFieldEditHistory& History() const { return m_history; }
  // Replaces the dialogs that the field commands ask through (tests); null
  // restores the real dialogs.
  void SetFieldPrompts(std::unique_ptr<CFieldPrompts> pPrompts);

  CFieldDetailsModel* Model() const { return m_pModel; }
  CFieldData* CurrentRecord() const { return m_pModel->Record(m_nSelItem); }
  HVORNOBJ ShownObject() const { return m_hObj.get(); }

  int m_nSelItem = -1;

 protected:
  void contextMenuEvent(QContextMenuEvent* pEvent) override;
  void mouseDoubleClickEvent(QMouseEvent* pEvent) override;

 private:
  void OnItemChanged();
  void OnUpdateFieldCommand(int nID, CCmdUI& cmdUI) const;
  using FieldCommand = CFieldCommandResult (CFieldCommands::*)(const CFieldTarget&);
  void RunFieldCommand(FieldCommand command);
  CFieldTarget CurrentTarget() const;
  // Ends the histories of objects saved, re-read or no longer listed since.
  void ForgetStaleHistories();

  CGuiVarnikDoc* m_pDoc;
  CFieldDetailsModel* m_pModel;
  ObjectHandle m_hObj;
  CCommandMap m_commands;
  std::unique_ptr<CFieldPrompts> m_pPrompts;
  CFieldEditHistory m_history;
};
