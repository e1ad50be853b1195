/*
 * Holds the menu bar and toolbar as constant lists and makes popup lists on request. The first two
 * are returned by reference to tables built during static initialisation, while a popup comes as a
 * fresh vector that belongs to the caller. Commands appear here by id alone; their texts come from
 * the command table, so each id needs a row there.
 */
#include "ui/MenuLayout.h"

#include "resources/ResourceIds.h"

namespace {

// A plain id converts to a CMenuEntry through its one-argument constructor, so ids, separators and
// the submenu can stand in one list.
const std::vector<CMenuDef> kMainMenu = {
    {"&File", {ID_FILE_REFRESH_ALL, ID_FILE_SAVE_ALL, 0, ID_FILE_EXIT}},
    {"&View", {ID_VIEW_TOOLBAR, ID_VIEW_STATUS_BAR}},
    {"&Objects",
     {ID_OBJECT_NEW, ID_OBJECT_DELETE, ID_OBJECT_SAVE, ID_OBJECT_REFRESH, 0, ID_OBJECT_EXPORT,
      ID_OBJECT_IMPORT, 0, ID_OBJECT_PROPERTIES}},
    {"&Fields",
     {ID_FIELD_EDIT, ID_FIELD_ADD, ID_FIELD_DELETE, ID_FIELD_RESET, 0, ID_EDIT_UNDO, ID_EDIT_REDO}},
    {"&Search", {ID_SEARCH_FIND, ID_SEARCH_FIND_NEXT}},
    {"&Queries",
     {ID_QUERY_NEW, ID_QUERY_DELETE, ID_QUERY_RENAME, 0,
      CMenuEntry("Type", {ID_QUERY_SIMPLE, ID_QUERY_ADVANCED})}},
    {"&Help", {ID_HELP_TOPICS, ID_HELP_ABOUT}},
};

const std::vector<int> kToolBar = {ID_FILE_SAVE_ALL, 0, ID_FILE_REFRESH_ALL, 0, ID_QUERY_SIMPLE,
                                   ID_QUERY_ADVANCED};

}  // namespace

const std::vector<CMenuDef>& MainMenuLayout() { return kMainMenu; }

const std::vector<int>& ToolBarLayout() { return kToolBar; }

std::vector<int> PopupLayout(int nMenuId) {
  switch (nMenuId) {
    case IDR_FIELDS_POPUP:
      return {ID_FIELD_EDIT, ID_FIELD_ADD, ID_FIELD_DELETE, ID_FIELD_RESET};
    case IDR_LIST_POPUP:
      return {ID_OBJECT_NEW,
              ID_OBJECT_DELETE,
              ID_OBJECT_SAVE,
              ID_OBJECT_REFRESH,
              0,
              ID_OBJECT_EXPORT,
              ID_OBJECT_IMPORT,
              0,
              ID_OBJECT_PROPERTIES};
    case IDR_QUERIES_POPUP:
      return {ID_QUERY_NEW, ID_QUERY_DELETE, ID_QUERY_RENAME};
    default:
      return {};
  }
}
