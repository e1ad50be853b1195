// The table of every command the editor offers: id, menu text, prompt,
// shortcut, toolbar image. Texts are the program's own, exactly as shown.
//
// The prompt is the string-table text of the command: the status-bar prompt,
// then "\n", then the tooltip. A command without a prompt shows none in the
// status bar and its menu text (without "&" and the shortcut) as tooltip.
#pragma once

#include <QString>
#include <vector>

enum ECommandKind {
  eCommandPlain,
  eCommandCheck,  // shows a check mark when its update says so
  eCommandRadio,  // one of the radio group of Simple and Advanced
};

struct CCommandInfo {
  int nID;
  const char* pszMenuText;  // with "&" and, after "\t", the shortcut it shows
  const char* pszPrompt;    // "prompt\ntooltip", or "" for none
  const char* pszShortcut;  // key sequence in portable text ("Ctrl+S"), or nullptr
  int nToolBarImage;        // index into LoadToolBarImages(), or -1
  ECommandKind eKind;
};

// Every command, in menu order.
const std::vector<CCommandInfo>& CommandTable();
// The command's entry; nullptr for an id not in the table.
const CCommandInfo* FindCommand(int nID);

// The text before "\n" of the prompt (the whole prompt when it has none).
QString StatusPromptOf(const CCommandInfo& info);
// The text after "\n" of the prompt; else the menu text without "&" and
// without its shortcut part.
QString ToolTipOf(const CCommandInfo& info);
