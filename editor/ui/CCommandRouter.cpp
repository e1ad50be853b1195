/*
 * Offers a command to up to four targets in a fixed order and stops at the first that claims it.
 * Execute first runs an update pass on a record of its own, so an unclaimed or disabled command
 * never reaches OnCommand.
 */
#include "ui/CCommandRouter.h"

#include <cstddef>

std::array<CCommandTarget*, 4> CCommandRouter::Chain(CCommandTarget* pFirst) const {
  // pFirst replaces only the view's place. Empty places stay null, and both callers skip them.
  std::array<CCommandTarget*, 4> chain{pFirst ? pFirst : m_pView, m_pDoc, m_pFrame, m_pApp};
  // A target set twice (a view that is also the frame in a test) is asked once.
  for (std::size_t i = 1; i < chain.size(); ++i)
    for (std::size_t j = 0; j < i; ++j)
      if (chain[i] == chain[j]) chain[i] = nullptr;
  return chain;
}

bool CCommandRouter::Update(CCmdUI& cmdUI, CCommandTarget* pFirst) const {
  for (CCommandTarget* pTarget : Chain(pFirst))
    if (pTarget && pTarget->OnUpdateCommand(cmdUI.m_nID, cmdUI)) return true;
  cmdUI.Enable(false);
  return false;
}

bool CCommandRouter::Execute(int nID, CCommandTarget* pFirst) const {
  CCmdUI state(nID, eCmdSourceExecute);
  if (!Update(state, pFirst) || !state.m_bEnabled) return false;
  for (CCommandTarget* pTarget : Chain(pFirst))
    if (pTarget && pTarget->OnCommand(nID)) return true;
  return false;
}
