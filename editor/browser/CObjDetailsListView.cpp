/*
 * Lists one object's fields as table rows and runs the field commands and undo on them. Filling
 * the model is left to ShowObject, which RefreshFields and ShowObjectAgain also go through, so a
 * relist drops stale histories as well. Selection, right-click and double-click put a row number
 * in m_nSelItem, from which the commands find their record. A command comes in through m_commands,
 * gets its target from the model rows, runs in CFieldCommands with m_history, and has the object
 * marked in the document before the rows are listed again.
 */
#include "browser/CObjDetailsListView.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QItemSelectionModel>

#include "database/SchemaCatalogue.h"
#include "editing/CFieldDialogPrompts.h"
#include "resources/ResourceIds.h"
#include "session/CFwClientConnection.h"
#include "ui/CCommandRouter.h"
#include "ui/CListItemDelegate.h"
#include "ui/CWaitCursor.h"
#include "ui/ContextMenu.h"

namespace {

// ApplicableCommands walks this array, so its order is the order of the popup entries.
constexpr int kFieldCommands[] = {ID_FIELD_EDIT, ID_FIELD_ADD, ID_FIELD_DELETE, ID_FIELD_RESET};

bool RuleAllows(const FieldCommandRules& rules, int nID) {
  switch (nID) {
    case ID_FIELD_EDIT:
      return rules.bEdit;
    case ID_FIELD_ADD:
      return rules.bAdd;
    case ID_FIELD_DELETE:
      return rules.bDelete;
    case ID_FIELD_RESET:
      return rules.bReset;
  }
  return false;
}

}  // namespace

// The connection must exist before the view does, because m_history takes its database in the
// initialiser list.
CObjDetailsListView::CObjDetailsListView(CGuiVarnikDoc* pDoc, QWidget* pParent)
    : QTableView(pParent),
      m_pDoc(pDoc),
      m_pModel(new CFieldDetailsModel(this)),
      m_history(CFwClientConnection::GetFwClientConnection()->GetVORNDatabase()) {
  m_pDoc->m_pDetailsView = this;
  // The selection model is created by setModel, so the connect to selectionModel() below has to
  // come after it.
  setModel(m_pModel);
  CListItemDelegate::Install(this);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setShowGrid(true);
  setWordWrap(false);
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
  verticalHeader()->hide();
  horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  horizontalHeader()->setHighlightSections(false);
  // The loop reads one width per column up to kColumnCount, so a new column needs an entry here
  // too.
  static const int kWidths[] = {230, 100, 180, 250, 170, 250};
  for (int column = 0; column < CFieldDetailsModel::kColumnCount; ++column)
    setColumnWidth(column, kWidths[column]);
  connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
          &CObjDetailsListView::OnItemChanged);
  const std::pair<int, void (CObjDetailsListView::*)()> handlers[] = {
      {ID_FIELD_EDIT, &CObjDetailsListView::OnEditField},
      {ID_FIELD_ADD, &CObjDetailsListView::OnAddElement},
      {ID_FIELD_DELETE, &CObjDetailsListView::OnDeleteElement},
      {ID_FIELD_RESET, &CObjDetailsListView::OnResetField}};
  for (auto [nID, handler] : handlers)
    m_commands.Add(
        nID, [this, handler = handler] { (this->*handler)(); },
        [this, nID = nID](CCmdUI& ui) { OnUpdateFieldCommand(nID, ui); });
  SetFieldPrompts(nullptr);
}

CObjDetailsListView::~CObjDetailsListView() {
  // Views are destroyed one after the other with the frame; the ones still
  // alive must not reach this one through the document.
  if (m_pDoc->m_pDetailsView == this) m_pDoc->m_pDetailsView = nullptr;
}

void CObjDetailsListView::ShowObject(HVORNOBJ object) {
  static bool s_bCatalogueBuilt = false;
  if (!s_bCatalogueBuilt) {
    BuildSchemaCatalogue();
    s_bCatalogueBuilt = true;
  }
  // The added reference belongs to the new handle. RefreshFields passes the object m_hObj already
  // holds, and replacing m_hObj without a second reference would release the object about to be
  // listed.
  VORNHandleAddRef(object);
  ObjectHandle shown(object);  // kept across ClearFields, which drops the rows only
  ClearFields();
  m_hObj = std::move(shown);
  m_pModel->SetRows(BuildFieldRows(m_hObj.get()));
  ForgetStaleHistories();
}

void CObjDetailsListView::ShowObjectAgain(HVORNOBJ object) {
  // Read before RefreshFields empties the model, which takes the selection with it.
  const QModelIndexList selected = selectionModel()->selectedRows();
  VORNHandleAddRef(object);
  m_hObj = ObjectHandle(object);
  RefreshFields(selected.isEmpty() ? -1 : selected.first().row());
}

void CObjDetailsListView::ClearFields() {
  m_pModel->Clear();
  // Set by hand, because a selection model that is reset along with its model emits no
  // selectionChanged.
  m_nSelItem = -1;
}

void CObjDetailsListView::RefreshFields(int index) {
  CWaitCursor wait;
  // Measured before the rows go. An empty list gives -1 from rowAt, hence the lower bound; the row
  // height is kept at 1 or more because it is a divisor.
  const int first = std::max(0, rowAt(0));
  const int rowHeight = std::max(1, verticalHeader()->defaultSectionSize());
  const int visible = viewport()->height() / rowHeight;
  ClearFields();
  ShowObject(m_hObj.get());
  // Bringing the row that was last in view to the lower edge puts the old first row back at about
  // the top. With first 10 and 8 visible rows that is row 17; if 15 rows remain it is row 14, and
  // an empty list gives -1 and no scroll.
  const int last = std::min(first + visible - 1, m_pModel->rowCount() - 1);
  if (last >= 0) scrollTo(m_pModel->index(last, 0));
  // The row becomes the current one too, so that the keys go on from it.
  if (index >= 0 && index < m_pModel->rowCount())
    selectionModel()->setCurrentIndex(
        m_pModel->index(index, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

int CObjDetailsListView::FindContainerRow(int row) const {
  return ::FindContainerRow(m_pModel->Rows(), row);
}

bool CObjDetailsListView::FindNextField(const QString& text, int flags) {
  const bool whole = flags & 0x4000;
  const bool caseSensitive = flags & 0x8000;
  const auto matches = [&](QString candidate) {
    if (!caseSensitive) candidate = candidate.toLower();
    // An empty text matches nothing as a substring, but as whole text it finds an empty name or
    // value.
    return whole ? candidate == text : !text.isEmpty() && candidate.contains(text);
  };
  const QModelIndexList selected = selectionModel()->selectedRows();
  // The search does not wrap: with row 4 selected it begins at row 5, and from the last row it
  // fails at once.
  const int start = selected.isEmpty() ? 0 : selected.first().row() + 1;
  for (int row = start; row < m_pModel->rowCount(); ++row) {
    const CFieldData* pRecord = m_pModel->Record(row);
    if (((flags & 0x0004) && matches(pRecord->m_strName)) ||
        ((flags & 0x0008) && matches(pRecord->m_strValue))) {
      const QModelIndex index = m_pModel->index(row, 0);
      selectionModel()->setCurrentIndex(
          index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
      scrollTo(index);
      setFocus();
      return true;
    }
  }
  return false;
}

std::vector<int> CObjDetailsListView::ApplicableCommands(const CFieldData& record) const {
  const FieldCommandRules rules = GetFieldCommandRules(record);
  std::vector<int> ids;
  for (int nID : kFieldCommands)
    if (RuleAllows(rules, nID)) ids.push_back(nID);
  return ids;
}

void CObjDetailsListView::OnUpdateFieldCommand(int nID, CCmdUI& cmdUI) const {
  cmdUI.Enable(m_nSelItem != -1 && !m_pDoc->IsReadOnlySession());
  // The rules of the row narrow menu entries only; elsewhere a command stays enabled on a row it
  // does not suit.
  if (cmdUI.IsInMenu())
    if (const CFieldData* pRecord = CurrentRecord())
      if (!RuleAllows(GetFieldCommandRules(*pRecord), nID)) cmdUI.Enable(false);
}

void CObjDetailsListView::OnItemChanged() {
  const QModelIndexList selected = selectionModel()->selectedRows();
  m_nSelItem = selected.isEmpty() ? -1 : selected.first().row();
}

void CObjDetailsListView::contextMenuEvent(QContextMenuEvent* pEvent) {
  const QModelIndex index = indexAt(viewport()->mapFromGlobal(pEvent->globalPos()));
  // The row under the pointer becomes the target; empty space gives -1, hence no record and no
  // menu.
  m_nSelItem = index.isValid() ? index.row() : -1;
  const CFieldData* pRecord = CurrentRecord();
  CCommandRouter* pRouter = m_pDoc->Router();
  if (!pRecord || !pRouter) return;
  ExecContextMenu(ApplicableCommands(*pRecord), *pRouter, this, this, pEvent->globalPos());
}

void CObjDetailsListView::mouseDoubleClickEvent(QMouseEvent* pEvent) {
  QTableView::mouseDoubleClickEvent(pEvent);
  const QModelIndex index = indexAt(pEvent->position().toPoint());
  m_nSelItem = index.isValid() ? index.row() : -1;
  const CFieldData* pRecord = CurrentRecord();
  CCommandRouter* pRouter = m_pDoc->Router();
  if (!pRecord || !pRouter || m_pDoc->IsReadOnlySession()) return;
  const int type = pRecord->m_value.type;
  if (type == VORN_VT_CONTAINER)
    pRouter->Execute(ID_FIELD_ADD, this);
  else if (type >= VORN_VT_STRING && type <= VORN_VT_ORDERED)
    pRouter->Execute(ID_FIELD_EDIT, this);
}

// ------------------------------------------------------------------ field commands

void CObjDetailsListView::SetFieldPrompts(std::unique_ptr<CFieldPrompts> pPrompts) {
  if (!pPrompts) {
    CGuiVarnikDoc* pDoc = m_pDoc;
    pPrompts = std::make_unique<CFieldDialogPrompts>(
        [pDoc](const QString& table) { return pDoc->GetTableObjectNames(table); });
  }
  // This destroys the old prompts, so they must not be replaced while a command that refers to
  // them is running.
  m_pPrompts = std::move(pPrompts);
}

void CObjDetailsListView::OnEditField() { RunFieldCommand(&CFieldCommands::Edit); }

void CObjDetailsListView::OnAddElement() { RunFieldCommand(&CFieldCommands::Add); }

void CObjDetailsListView::OnDeleteElement() { RunFieldCommand(&CFieldCommands::Delete); }

void CObjDetailsListView::OnResetField() { RunFieldCommand(&CFieldCommands::Reset); }

void CObjDetailsListView::NotifyObjectChanged() { m_pDoc->SetObjectChanged(); }

CFieldTarget CObjDetailsListView::CurrentTarget() const {
  CFieldTarget target;
  target.pRecord = CurrentRecord();
  target.pContainer = m_pModel->Record(FindContainerRow(m_nSelItem));
  // Climbs by parent row until there is no record. For row 7 with parent 5, itself without a
  // parent, pRoot ends as row 5; a top-level row is its own root.
  for (CFieldData* pUp = target.pRecord; pUp; pUp = m_pModel->Record(pUp->m_nParent))
    target.pRoot = pUp;
  return target;
}

void CObjDetailsListView::RunFieldCommand(FieldCommand command) {
  if (!CurrentRecord()) return;
  ForgetStaleHistories();
  bool bChanged = false;
  // Called for bChanged, the mark as it stands before the command. KeepReadCopy must likewise see
  // the object before the command alters it.
  m_pDoc->HoldsObject(m_hObj.get(), &bChanged);
  m_pDoc->KeepReadCopy(m_hObj.get());
  m_history.Begin(m_hObj.get(), bChanged);
  CFieldCommands commands(CFwClientConnection::GetFwClientConnection()->GetVORNDatabase(),
                          *m_pPrompts, &m_history);
  const CFieldCommandResult result = (commands.*command)(CurrentTarget());
  // The mark has to be set before the relist: RefreshFields leads to ForgetStaleHistories, which
  // would drop the history of an object that is neither marked nor at its read state, here the one
  // just edited.
  if (result.bChanged) NotifyObjectChanged();
  if (result.bRelist) RefreshFields(m_nSelItem + result.nSelectOffset);
  setFocus();  // back from the dialog: the keys go on in the list
}

// ------------------------------------------------------------------ undo

void CObjDetailsListView::ForgetStaleHistories() {
  // The read-state case keeps redo possible after an undo has cleared the changed mark.
  m_history.ForgetUnless([this](HVORNOBJ object) {
    bool bChanged = false;
    return m_pDoc->HoldsObject(object, &bChanged) && (bChanged || m_history.IsAtReadState(object));
  });
}

bool CObjDetailsListView::CanUndoRedo(bool bUndo) {
  HVORNOBJ object = m_hObj.get();
  if (!object || m_pDoc->IsReadOnlySession()) return false;
  if (!(bUndo ? m_history.CanUndo(object) : m_history.CanRedo(object))) return false;
  bool bChanged = false;
  return m_pDoc->HoldsObject(object, &bChanged) && (bChanged || m_history.IsAtReadState(object));
}

void CObjDetailsListView::OnUndoRedo(bool bUndo) {
  if (!CanUndoRedo(bUndo)) return;
  HVORNOBJ object = m_hObj.get();
  if (!(bUndo ? m_history.Undo(object) : m_history.Redo(object))) return;
  // An object already marked when its history began stays marked, even when undo brings it back to
  // its read state.
  if (m_history.IsAtReadState(object) && !m_history.MarkedAtStart(object))
    m_pDoc->SetObjectUnchanged();
  else
    NotifyObjectChanged();
  RefreshFields(m_nSelItem);
}
