// Something that handles commands: the active view, the document, the main
// frame or the application (CCommandRouter asks them in that order).
//
// A target that handles a command must also claim it in OnUpdateCommand
// (return true), even when it has no rule for it and leaves the record
// enabled: a command that no target claims is shown disabled and is not run.
#pragma once

#include "ui/CCmdUI.h"

class CCommandTarget {
 public:
  virtual ~CCommandTarget() = default;

  // Runs the command; true when this target handled it (the routing stops).
  virtual bool OnCommand(int nID) {
    (void)nID;
    return false;
  }
  // Fills the record for the command; true when this target handles it.
  virtual bool OnUpdateCommand(int nID, CCmdUI& cmdUI) {
    (void)nID;
    (void)cmdUI;
    return false;
  }
};
