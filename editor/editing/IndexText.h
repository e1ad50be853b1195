// The index box of the element dialogs: digits only; empty counts as 0.
#pragma once

#include <QString>
#include <cstdint>

// False (and 0) for a text that is not digits alone or does not fit in a
// signed 32-bit index.
bool ReadIndexText(const QString& text, int32_t* index);
