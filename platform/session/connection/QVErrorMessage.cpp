#include "session/QVErrorMessage.h"

#include <cstdio>
#include <cstring>

std::string QVGetErrorMessage(VORNSTATUS code) {
  const char* text = VORNGetStatusText(code);
  // The interface's texts are the one table; only unknown codes get more
  // here, so that a report still says which code it was.
  if (std::strcmp(text, "Unknown error") != 0) return text;
  char buffer[48];
  std::snprintf(buffer, sizeof buffer, "Unknown error (0x%08X)", static_cast<unsigned>(code));
  return buffer;
}
