// Where the commands stand: the menu bar, the toolbar and the popup menus,
// as lists of command ids (0 stands for a separator).
#pragma once

#include <utility>
#include <vector>

struct CMenuEntry {
  // A command, or a separator for 0.
  CMenuEntry(int nCommand) : nID(nCommand) {}
  // A submenu of the commands (0 for a separator).
  CMenuEntry(const char* pszTitle, std::vector<int> ids)
      : pszSubmenu(pszTitle), subIds(std::move(ids)) {}

  int nID = 0;
  const char* pszSubmenu = nullptr;
  std::vector<int> subIds;
};

struct CMenuDef {
  const char* pszTitle;
  std::vector<CMenuEntry> entries;
};

// "&File", "&View", "&Objects", "&Fields", "&Search", "&Queries", "&Help".
const std::vector<CMenuDef>& MainMenuLayout();

// Save All, separator, Refresh All, separator, Simple, Advanced.
const std::vector<int>& ToolBarLayout();

// The commands of a popup menu resource (IDR_FIELDS_POPUP, IDR_LIST_POPUP,
// IDR_QUERIES_POPUP) as the user sees them: the list popup's Clone entry is
// never shown, so it is not here. Empty for another id.
std::vector<int> PopupLayout(int nMenuId);
