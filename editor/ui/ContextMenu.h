// Popup menus built from a list of command ids (0 = separator), for a view's
// right-click. The update pass runs over the items before the menu shows,
// asking the owning view first and then the rest of the routing chain (the
// document, the frame, the application); a chosen item runs through the
// same chain, starting at the owner.
//
// A view that drops commands from its popup (rather than greying them)
// leaves them out of the id list. pOwner and the router must outlive the
// menu. UI thread only.
#pragma once

#include <QPoint>
#include <memory>
#include <vector>

class QMenu;
class QWidget;
class CCommandRouter;
class CCommandTarget;

// The popup, updated and ready to show; ids not in the command table are
// left out.
std::unique_ptr<QMenu> BuildContextMenu(const std::vector<int>& ids, const CCommandRouter& router,
                                        CCommandTarget* pOwner, QWidget* pParent);

// Builds the popup, shows it at the global position and waits; the chosen
// command has run when this returns. Returns its id, or 0 when none was
// chosen.
int ExecContextMenu(const std::vector<int>& ids, const CCommandRouter& router,
                    CCommandTarget* pOwner, QWidget* pParent, const QPoint& globalPos);
