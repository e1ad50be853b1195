/*
 * Looks up handlers by command id; a registered command counts as claimed even if its handler is
 * empty, and without an update handler its record is left as it came.
 */
#include "ui/CCommandMap.h"

void CCommandMap::Add(int nID, Handler onCommand, UpdateHandler onUpdate) {
  m_entries[nID] = Entry{std::move(onCommand), std::move(onUpdate)};
}

bool CCommandMap::Dispatch(int nID) const {
  auto it = m_entries.find(nID);
  if (it == m_entries.end()) return false;
  if (it->second.onCommand) it->second.onCommand();
  return true;
}

bool CCommandMap::DispatchUpdate(int nID, CCmdUI& cmdUI) const {
  auto it = m_entries.find(nID);
  if (it == m_entries.end()) return false;
  if (it->second.onUpdate) it->second.onUpdate(cmdUI);
  return true;
}
