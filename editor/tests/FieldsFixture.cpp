/*
 * Looks up rows of the details list by field name, reads their values and runs commands on them.
 * Nothing is cached: each lookup walks the current model, so a row number kept across a command
 * that changes the list may point at another row. Show selects the table before the object,
 * because the object is searched in the list of the selected table.
 */
#include "tests/FieldsFixture.h"

#include "tests/FieldDialogDriver.h"

namespace editor_test {

void Show(Editor& editor, const QString& table, const QString& object) {
  editor.SelectTable(table);
  editor.SelectObject(object);
}

int RowOfField(const Editor& editor, const QString& name) {
  const CFieldDetailsModel* pModel = editor.Details()->Model();
  for (int row = 0; row < pModel->rowCount(); ++row)
    if (pModel->Record(row)->m_strName == name) return row;
  return -1;
}

QString ValueOf(const Editor& editor, const QString& name) {
  const int row = RowOfField(editor, name);
  // The marker lets a failed comparison tell a missing row from an empty value.
  return row < 0 ? QStringLiteral("<no row>") : editor.Details()->Model()->Record(row)->m_strValue;
}

QStringList Elements(const Editor& editor, const QString& container) {
  const CObjDetailsListView* pDetails = editor.Details();
  const int c = RowOfField(editor, container);
  QStringList values;
  for (int row = c + 1; row < pDetails->Model()->rowCount(); ++row) {
    const CFieldData* pRecord = pDetails->Model()->Record(row);
    // Elements follow their container directly, so the first row with another container ends the
    // list: for a container at row 4 with elements at 5 and 6, the loop stops at 7.
    if (pDetails->FindContainerRow(row) != c) break;
    if (!pRecord->m_hObj && !pRecord->m_strType.isEmpty()) values << pRecord->m_strValue;
  }
  return values;
}

int ElementRow(const Editor& editor, const QString& container, int i) {
  const CObjDetailsListView* pDetails = editor.Details();
  const int c = RowOfField(editor, container);
  for (int row = c + 1; row < pDetails->Model()->rowCount(); ++row) {
    const CFieldData* pRecord = pDetails->Model()->Record(row);
    // The countdown is evaluated last, so only value rows use it up: with i = 1 the first value
    // row lowers it to 0 and the second is returned.
    if (!pRecord->m_hObj && !pRecord->m_strType.isEmpty() && i-- == 0) return row;
  }
  return -1;
}

void SelectField(Editor& editor, int row) {
  editor.Details()->setFocus();
  editor.Details()->selectRow(row);
  QCOMPARE(editor.Details()->m_nSelItem, row);
}

// Runs the command on the current row as the Fields menu does (the details
bool Run(Editor& editor, int nID) {
  // Execute takes no target, so the router must know the active view beforehand.
  editor.App().Router().SetActiveView(editor.Details());
  return editor.App().Router().Execute(nID);
}

bool SelectedObjectChanged(Editor& editor) {
  return ShowsChangedImage(editor.Objects(), editor.Objects()->SelectedRow());
}

QStringList Items(const QComboBox* pBox) {
  QStringList items;
  for (int i = 0; i < pBox->count(); ++i) items << pBox->itemText(i);
  return items;
}

}  // namespace editor_test
