// Status codes of the object-database client interface. Failures are
// negative 32-bit values; the server sends the same codes (ErrorInfo.code).
// The codes themselves are the wire protocol's (wire/WireConstants.h), so
// that both ends read them from one list.
#pragma once

#include "wire/WireConstants.h"

// The interface's own text for a code ("Unknown error" for others). Never null.
const char* VORNGetStatusText(VORNSTATUS status);
