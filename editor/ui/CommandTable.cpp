/*
 * Holds the commands as one constant table and derives their texts from it. A caller finds an
 * entry by id or walks the table, then passes the entry to the two text functions, which split the
 * single prompt string at its line break into status prompt and tooltip. The table is built during
 * static initialisation and doesn't change afterwards, so references and pointers into it stay
 * valid while the program runs. Static initialisers in other source files must not use it, since
 * it may not be built yet.
 */
#include "ui/CommandTable.h"

#include <algorithm>

#include "resources/ResourceIds.h"

namespace {

// Ctrl+S runs Save All, as the File menu shows it; the generic save-document
// command has no meaning here. Undo and Redo (of field changes) have their
// usual keys; an edit box with the focus still takes them for itself. The
// generic new, open, print, cut, copy and paste commands get no keys, so
// that Ctrl+C, Ctrl+V and the like keep their meaning in the lists and edit
// boxes.
const std::vector<CCommandInfo> kCommands = {
    // File
    {ID_FILE_REFRESH_ALL, "&Refresh All", "Refresh all the tables\nRefresh All", nullptr, 1,
     eCommandPlain},
    {ID_FILE_SAVE_ALL, "&Save All\tCtrl+S",
     "Save to Database all changed objects in the selected table\nSave All Changed Objects",
     "Ctrl+S", 0, eCommandPlain},
    {ID_FILE_EXIT, "E&xit", "Quit the application; prompts to save documents\nExit", nullptr, -1,
     eCommandPlain},
    // View
    {ID_VIEW_TOOLBAR, "&Toolbar", "Show or hide the toolbar\nToggle ToolBar", nullptr, -1,
     eCommandCheck},
    {ID_VIEW_STATUS_BAR, "&Status Bar", "Show or hide the status bar\nToggle StatusBar", nullptr,
     -1, eCommandCheck},
    // Objects
    {ID_OBJECT_NEW, "&New...", "Create a new object\nNew Object", nullptr, -1, eCommandPlain},
    {ID_OBJECT_DELETE, "&Delete", "Delete the selected object\nDelete Object", nullptr, -1,
     eCommandPlain},
    {ID_OBJECT_SAVE, "&Save", "Save the selected object\nSave Object", nullptr, -1, eCommandPlain},
    {ID_OBJECT_REFRESH, "&Refresh", "Refresh the selected object\nRefresh Object", nullptr, -1,
     eCommandPlain},
    {ID_OBJECT_CLONE, "&Clone", "", nullptr, -1, eCommandPlain},
    {ID_OBJECT_EXPORT, "E&xport Selected Objects...",
     "Write the selected object, or every object of the list when none is selected, to a "
     "file\nExport Objects",
     nullptr, -1, eCommandPlain},
    {ID_OBJECT_IMPORT, "&Import Objects...",
     "Create or replace objects from a file of exported objects\nImport Objects", nullptr, -1,
     eCommandPlain},
    {ID_OBJECT_PROPERTIES, "&Properties", "Dipslay properties of the selected object\nProperties",
     nullptr, -1, eCommandPlain},
    // Fields
    {ID_FIELD_EDIT, "&Edit...", "Edit the selected field\nEdit", nullptr, -1, eCommandPlain},
    {ID_FIELD_ADD, "&Add...", "Add an element to container\nAdd", nullptr, -1, eCommandPlain},
    {ID_FIELD_DELETE, "&Delete", "Delete the selected element from container\nDelete", nullptr, -1,
     eCommandPlain},
    {ID_FIELD_RESET, "&Reset", "Restore the selected field value to its default\nReset", nullptr,
     -1, eCommandPlain},
    {ID_EDIT_UNDO, "&Undo\tCtrl+Z", "Undo the last action\nUndo", "Ctrl+Z", -1, eCommandPlain},
    {ID_EDIT_REDO, "&Redo\tCtrl+Shift+Z", "Redo the previously undone action\nRedo", "Ctrl+Shift+Z",
     -1, eCommandPlain},
    // Search
    {ID_SEARCH_FIND, "&Find\tCtrl+F", "Find the specified text\nFind", "Ctrl+F", -1, eCommandPlain},
    {ID_SEARCH_FIND_NEXT, "F&ind Next\tF3", "", "F3", -1, eCommandPlain},
    // Queries
    {ID_QUERY_NEW, "&New", "Create new query\nCreate New Query", nullptr, -1, eCommandPlain},
    {ID_QUERY_DELETE, "&Delete", "Delete the selected query\nDelete Query", nullptr, -1,
     eCommandPlain},
    {ID_QUERY_RENAME, "&Rename", "Rename the selected query\nRename Query", nullptr, -1,
     eCommandPlain},
    {ID_QUERY_SIMPLE, "&Simple", "Switch to Simple Query\nSimple Query", nullptr, 2, eCommandRadio},
    {ID_QUERY_ADVANCED, "&Advanced", "Switch to Advanced Query\nAdvanced Query", nullptr, 3,
     eCommandRadio},
    // Help
    {ID_HELP_TOPICS, "&Help Topics", "Display topics of the online documentation\nHelp Topics",
     nullptr, -1, eCommandPlain},
    {ID_HELP_ABOUT, "&About Tessaly Varnik...",
     "Show the program's version and build number\nAbout", nullptr, -1, eCommandPlain},
    // Keys without a menu item.
    {ID_HELP_DEFAULT, "&Help", "Display topics of the online documentation\nHelp", "F1", -1,
     eCommandPlain},
    {ID_PANE_NEXT, "Next Pane", "Switch to the next window pane\nNext Pane", "F6", -1,
     eCommandPlain},
    {ID_PANE_PREVIOUS, "Previous Pane", "Switch back to the previous window pane\nPrevious Pane",
     "Shift+F6", -1, eCommandPlain},
};

}  // namespace

const std::vector<CCommandInfo>& CommandTable() { return kCommands; }

// Searches the rows from the top, so the first of two rows with the same id would win and the
// second could not be found; ids must be unique. The result points into the table and must not be
// deleted.
const CCommandInfo* FindCommand(int nID) {
  auto it = std::find_if(kCommands.begin(), kCommands.end(),
                         [nID](const CCommandInfo& info) { return info.nID == nID; });
  return it == kCommands.end() ? nullptr : &*it;
}

// Takes field 0 of the prompt split at the line break: "Find the specified text\nFind" gives "Find
// the specified text". Without a line break field 0 is the whole text, and an empty prompt gives
// an empty string.
QString StatusPromptOf(const CCommandInfo& info) {
  const QString prompt = QString::fromUtf8(info.pszPrompt);
  return prompt.section(QLatin1Char('\n'), 0, 0);
}

QString ToolTipOf(const CCommandInfo& info) {
  const QString prompt = QString::fromUtf8(info.pszPrompt);
  const qsizetype nBreak = prompt.indexOf(QLatin1Char('\n'));
  // Only the first break splits, so a second one would stay in the tooltip. A break at position 0
  // counts too: the status prompt is then empty but the tooltip is not.
  if (nBreak >= 0) return prompt.mid(nBreak + 1);
  // Reached without a break, as with the empty prompt of Find Next: "F&ind Next\tF3" loses its
  // shortcut part to become "F&ind Next", then its "&" to become "Find Next". Every "&" goes, so a
  // doubled one standing for a literal "&" would vanish too.
  QString text = QString::fromUtf8(info.pszMenuText).section(QLatin1Char('\t'), 0, 0);
  return text.remove(QLatin1Char('&'));
}
