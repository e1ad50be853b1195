// Raising the object commands' failures as error reports (CErrorHandler),
// which the command catches where it ends and shows.
#pragma once

#include <QString>

#include "session/CErrorHandler.h"
#include "vorn/VORNClient.h"

// A message with one "%s" for the interface's text of the status.
[[noreturn]] void RaiseStatus(const char* message, VORNSTATUS status);
// A message with one "%s" for the given text.
[[noreturn]] void RaiseText(const char* message, const QString& text);
// A complete message.
[[noreturn]] void RaiseMessage(const char* message);

// The server's text of the database's last failure, or empty.
QString ExtendedErrorText(HVORNDB db);
