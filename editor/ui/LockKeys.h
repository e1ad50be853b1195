// The state of the Caps Lock, Num Lock and Scroll Lock keys, where the
// platform tells it: on X11 the keyboard's indicators (Xkb). Elsewhere
// (offscreen, Wayland) it is not known. UI thread only.
#pragma once

#include <optional>

struct LockKeyStates {
  bool bCaps = false;
  bool bNum = false;
  bool bScroll = false;
};

// The keys' state now; nothing where the platform does not tell it.
std::optional<LockKeyStates> ReadLockKeyStates();
