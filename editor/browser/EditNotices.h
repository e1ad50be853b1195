// Shows what the editing core reports, in its order: error reports through
// the session library's report, warnings as the program's message boxes.
#pragma once

#include "editing/CObjectsEditor.h"

void ShowNotices(const CEditNotices& notices);
