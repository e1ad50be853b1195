// The command table of one target: command id -> handler, with an optional
// update handler. A target holds one and forwards to it:
//
//   bool OnCommand(int nID) override { return m_commands.Dispatch(nID); }
//   bool OnUpdateCommand(int nID, CCmdUI& ui) override {
//     return m_commands.DispatchUpdate(nID, ui);
//   }
//
// Handlers run on the UI thread and must not throw (a command catches and
// reports its own failures).
#pragma once

#include <functional>
#include <map>

#include "ui/CCmdUI.h"

class CCommandMap {
 public:
  using Handler = std::function<void()>;
  using UpdateHandler = std::function<void(CCmdUI&)>;

  // Registers (or replaces) the handlers of a command. Without an update
  // handler the command is always enabled.
  void Add(int nID, Handler onCommand, UpdateHandler onUpdate = {});

  // Runs the command's handler; false when the command is not in the map.
  bool Dispatch(int nID) const;
  // Runs the update handler; false when the command is not in the map.
  bool DispatchUpdate(int nID, CCmdUI& cmdUI) const;

 private:
  struct Entry {
    Handler onCommand;
    UpdateHandler onUpdate;
  };
  std::map<int, Entry> m_entries;
};
