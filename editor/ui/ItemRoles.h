// Item roles of our own that the editor's models give and its delegate
// reads. Header only; no widgets.
#pragma once

#include <Qt>

// A tooltip shown whatever the cell's width (the ToolTipRole text is shown
// only where the cell cuts it): a row mark's explanation.
inline constexpr int kMarkTipRole = Qt::UserRole + 1;
