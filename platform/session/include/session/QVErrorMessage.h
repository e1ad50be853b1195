// Texts of status codes, for the messages the editor shows.
#pragma once

#include <string>

#include "vorn/VORNStatus.h"

// The text of a status of the client interface or of the connection
// (CFwClientConnection reports its failures with the same codes). A code
// that neither knows gives "Unknown error (0x%08X)". Thread-safe.
std::string QVGetErrorMessage(VORNSTATUS code);
