// The editor's resource ids: commands, status indicators, menus, dialogs,
// controls, bitmaps, icons and strings. The numbers are the editor's fixed
// names for things: command handlers, update handlers and tests use them,
// so never renumber one.
//
// Prefixes: ID_ command, ID_INDICATOR_ status-bar pane, IDW_ window,
// IDR_ menu / toolbar / frame resources, IDD_ dialog or form, IDC_ control,
// IDB_ bitmap, IDI_ icon, IDS_ string. Resource kinds have separate number
// ranges, so one number may name a menu, a bitmap and a dialog at once
// (132 is the login picture and the field popup menu).
#pragma once

// ---- Commands of this program --------------------------------------------
inline constexpr int ID_FIELD_EDIT = 32771;
inline constexpr int ID_FIELD_ADD = 32773;
inline constexpr int ID_OBJECT_DELETE = 32774;
inline constexpr int ID_FIELD_DELETE = 32775;
inline constexpr int ID_FIELD_RESET = 32777;
inline constexpr int ID_OBJECT_NEW = 32778;
inline constexpr int ID_FILE_SAVE_ALL = 32779;
inline constexpr int ID_OBJECT_SAVE = 32780;
inline constexpr int ID_OBJECT_CLONE = 32781;  // in the list popup's resource, never shown
inline constexpr int ID_FILE_REFRESH_ALL = 32782;
inline constexpr int ID_OBJECT_PROPERTIES = 32783;
inline constexpr int ID_OBJECT_REFRESH = 32784;
inline constexpr int ID_SEARCH_FIND_NEXT = 32786;
inline constexpr int ID_QUERY_NEW = 32787;
inline constexpr int ID_QUERY_DELETE = 32788;
inline constexpr int ID_QUERY_SIMPLE = 32791;
inline constexpr int ID_QUERY_ADVANCED = 32792;
inline constexpr int ID_QUERY_RENAME = 32793;
inline constexpr int ID_OBJECT_EXPORT = 32840;
inline constexpr int ID_OBJECT_IMPORT = 32841;

// ---- Framework commands ----------------------------------------------------
// Generic document, printing and editing commands. Only their numbers are
// kept; no menu offers them and this program does not bind their keys
// (see ui/README.md).
inline constexpr int ID_DOC_NEW = 57600;
inline constexpr int ID_DOC_OPEN = 57601;
inline constexpr int ID_DOC_SAVE = 57603;
inline constexpr int ID_PRINT_SETUP = 57606;
inline constexpr int ID_PRINT = 57607;
inline constexpr int ID_PRINT_DIRECT = 57608;
inline constexpr int ID_PRINT_PREVIEW = 57609;
inline constexpr int ID_EDIT_COPY = 57634;
inline constexpr int ID_EDIT_CUT = 57635;
inline constexpr int ID_EDIT_PASTE = 57637;
// Framework commands that this program offers.
inline constexpr int ID_EDIT_UNDO = 57643;  // the field changes of the object shown
inline constexpr int ID_EDIT_REDO = 57644;
inline constexpr int ID_SEARCH_FIND = 57636;
inline constexpr int ID_HELP_ABOUT = 57664;
inline constexpr int ID_FILE_EXIT = 57665;
inline constexpr int ID_HELP_TOPICS = 57667;
inline constexpr int ID_HELP_CONTEXT = 57669;
inline constexpr int ID_HELP = 57670;
inline constexpr int ID_HELP_DEFAULT = 57671;   // F1
inline constexpr int ID_PANE_NEXT = 57680;      // F6
inline constexpr int ID_PANE_PREVIOUS = 57681;  // Shift+F6
inline constexpr int ID_VIEW_TOOLBAR = 59392;
inline constexpr int ID_VIEW_STATUS_BAR = 59393;

// ---- Status-bar indicators, in pane order after the message pane ----------
inline constexpr int ID_INDICATOR_CONNECTION = 59143;
inline constexpr int ID_INDICATOR_ACCESS = 59142;
inline constexpr int ID_INDICATOR_CAPS = 59137;
inline constexpr int ID_INDICATOR_NUM = 59138;
inline constexpr int ID_INDICATOR_SCRL = 59139;

// ---- Windows -------------------------------------------------------------
inline constexpr int IDW_PANE_FIRST = 59648;  // the frame's first pane
inline constexpr int IDW_TREE_VIEW = 1000;    // children of the tab view
inline constexpr int IDW_QUERY_VIEW = 1001;

// ---- Frame resources -------------------------------------------------------
// Main menu, accelerators, toolbar (16x16 buttons), application icon and
// document string all carry this number.
inline constexpr int IDR_MAINFRAME = 128;
inline constexpr int IDR_FIELDS_POPUP = 132;   // Edit, Add, Delete, Reset
inline constexpr int IDR_LIST_POPUP = 133;     // popup "List" of the object lists
inline constexpr int IDR_QUERIES_POPUP = 160;  // popup "Queries" of the query list

// ---- Dialogs and forms -----------------------------------------------------
inline constexpr int IDD_ABOUT = 100;
inline constexpr int IDD_FIELD_VALUE = 133;
inline constexpr int IDD_ELEMENT_REF = 137;
inline constexpr int IDD_CREATE_REF = 138;
inline constexpr int IDD_ELEMENT_VALUE = 140;
inline constexpr int IDD_CREATE_OBJECT = 141;
inline constexpr int IDD_ELEMENT_OWNED = 142;
inline constexpr int IDD_OWNED_OBJECT = 143;
inline constexpr int IDD_OBJ_PROPERTIES = 148;
inline constexpr int IDD_FIND = 150;
inline constexpr int IDD_SEARCH_PROGRESS = 151;
inline constexpr int IDD_MAIN_TAB = 152;
inline constexpr int IDD_QUERY_SIMPLE = 156;
inline constexpr int IDD_QUERY_ADVANCED = 158;

// ---- Controls ---------------------------------------------------------------
// Numbers repeat across dialogs; each group names the controls of the
// dialogs it lists.
inline constexpr int IDC_OK = 1;
inline constexpr int IDC_CANCEL = 2;
// Value, element, reference and owned-object dialogs.
inline constexpr int IDC_VALUE_COMBO = 1000;
inline constexpr int IDC_VALUE_EDIT = 1001;
inline constexpr int IDC_UNUSED_EDIT = 1003;  // under the owned-element combo
inline constexpr int IDC_INDEX_EDIT = 1004;
inline constexpr int IDC_REF_TABLE = 1005;
inline constexpr int IDC_REF_OBJECT = 1006;
inline constexpr int IDC_OWNED_CLASS = 1007;
// Create-object dialog.
inline constexpr int IDC_NEW_OBJECT_NAME = 1003;
inline constexpr int IDC_NEW_OBJECT_CLASS = 1008;
// Object properties dialog.
inline constexpr int IDC_PROP_ICON = 1009;
inline constexpr int IDC_PROP_NAME = 1010;
inline constexpr int IDC_PROP_CLASS = 1011;
inline constexpr int IDC_PROP_TIME = 1018;
inline constexpr int IDC_PROP_MODIFIER = 1020;
inline constexpr int IDC_PROP_MODIFIER_HOST = 1024;
// Main tab view.
inline constexpr int IDC_MAIN_TAB = 1028;
// Query forms.
inline constexpr int IDC_QUERY_TABLE = 1002;
inline constexpr int IDC_QUERY_TEXT = 1003;    // advanced form
inline constexpr int IDC_QUERY_OBJECT = 1014;  // simple form
inline constexpr int IDC_QUERY_MODIFIED_AFTER = 1020;
inline constexpr int IDC_QUERY_MODIFIED_BEFORE = 1021;
inline constexpr int IDC_QUERY_ADMINISTRATOR = 1029;
inline constexpr int IDC_QUERY_GUI_CLIENT = 1030;
inline constexpr int IDC_RUN_QUERY = 1031;
inline constexpr int IDC_QUERY_AFTER_DATE = 1032;
inline constexpr int IDC_QUERY_BEFORE_DATE = 1033;
inline constexpr int IDC_QUERY_FOUND = 1034;
inline constexpr int IDC_QUERY_TITLE = 1036;
// Find dialog.
inline constexpr int IDC_FIND_UP = 296;
inline constexpr int IDC_FIND_DOWN = 297;
inline constexpr int IDC_FIND_TEXT = 1014;
inline constexpr int IDC_FIND_TABLES = 1019;
inline constexpr int IDC_FIND_OBJECTS = 1021;
inline constexpr int IDC_FIND_FIELDS = 1023;
inline constexpr int IDC_FIND_VALUES = 1024;
inline constexpr int IDC_FIND_WHOLE = 1025;
inline constexpr int IDC_FIND_CASE = 1026;

// ---- Bitmaps ---------------------------------------------------------------
inline constexpr int IDB_TREE_IMAGES = 130;  // 3 images of 22x18: grid, highlighted row, folder tab
inline constexpr int IDB_LIST_IMAGES = 131;  // 5 images of 16x16: sheets, sheets + pencil, message,
                                             // changed elsewhere, deleted on the server
inline constexpr int IDB_LOGIN = 132;        // 320x65
inline constexpr int IDB_ABOUT = 147;        // 460x400
inline constexpr int IDB_QUERY_IMAGES = 154;  // 2 images of 18x18: stacked grids, grid + spark

// ---- Icons -----------------------------------------------------------------
inline constexpr int IDI_MAINFRAME = IDR_MAINFRAME;  // the application icon
inline constexpr int IDI_TABLES = 149;               // stacked tables
inline constexpr int IDI_GRID = 153;
inline constexpr int IDI_QUERY_TITLE = 157;      // the words "Query Editor"
inline constexpr int IDI_ADV_QUERY_TITLE = 159;  // "Query Editor - Advanced"
inline constexpr int IDI_HELP_MARK = 161;        // a question mark
inline constexpr int IDI_SORT_ASCENDING = 251;   // 8x8
inline constexpr int IDI_SORT_DESCENDING = 252;  // 8x8

// ---- Strings -------------------------------------------------------------
// The prompts of the commands share their commands' numbers and live in
// ui's command table; these are the other strings.
inline constexpr int IDS_TITLE_FORMAT = 129;  // "%s - Tessaly Varnik"
inline constexpr int IDS_ABOUT_BUILD = 130;   // "Feature Pack 3 - Build: %s"
