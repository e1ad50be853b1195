/*
 * Asks the X server for three named keyboard indicators, and gives no value when built without X11
 * or run without an X11 display.
 */
#include "ui/LockKeys.h"

#include <QGuiApplication>

#if VARNIK_HAVE_X11
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#endif

std::optional<LockKeyStates> ReadLockKeyStates() {
#if VARNIK_HAVE_X11
  auto* pX11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  Display* pDisplay = pX11 ? pX11->display() : nullptr;
  if (!pDisplay) return std::nullopt;
  // The indicators by name: their numbers differ between keyboard maps.
  const auto lit = [pDisplay](const char* name) {
    Bool on = False;
    // True asks for an existing atom only: a name the server doesn't know gives 0, and the key
    // counts as off.
    const Atom atom = XInternAtom(pDisplay, name, True);
    return atom != 0 && XkbGetNamedIndicator(pDisplay, atom, nullptr, &on, nullptr, nullptr) && on;
  };
  LockKeyStates states;
  states.bCaps = lit("Caps Lock");
  states.bNum = lit("Num Lock");
  states.bScroll = lit("Scroll Lock");
  return states;
#else
  return std::nullopt;
#endif
}
