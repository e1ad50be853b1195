// What the field command tests share: the dialogs' names, ways to the rows
// of the details list and its values, and running a command as the Fields
// menu does.
#pragma once

#include <QComboBox>
#include <QStringList>

#include "tests/EditorFixture.h"

namespace editor_test {

inline constexpr const char* kFieldValueDlg = "fieldValueDialog";
inline constexpr const char* kElementValueDlg = "elementValueDialog";
inline constexpr const char* kCreateRefDlg = "createRefDialog";
inline constexpr const char* kElementRefDlg = "elementRefDialog";
inline constexpr const char* kOwnedObjectDlg = "ownedObjectDialog";
inline constexpr const char* kElementOwnedDlg = "elementOwnedDialog";
inline const QString kInvalid = QStringLiteral("Invalid value. Please enter a valid value.");

// Selects the table in the tree and the object in its list.
void Show(Editor& editor, const QString& table, const QString& object);
// The first row whose record has that name (column 0 without indentation).
int RowOfField(const Editor& editor, const QString& name);
// The value text of the first row of that name.
QString ValueOf(const Editor& editor, const QString& name);
// The value texts of a container row's elements, in list order.
QStringList Elements(const Editor& editor, const QString& container);
// The row of element i's value below the container row.
int ElementRow(const Editor& editor, const QString& container, int i);
// Makes the row current, as a click does.
void SelectField(Editor& editor, int row);
// Runs the command as the Fields menu does (the details list active).
bool Run(Editor& editor, int nID);
bool SelectedObjectChanged(Editor& editor);
QStringList Items(const QComboBox* pBox);

}  // namespace editor_test
