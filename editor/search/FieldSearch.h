// Whether any field of an object matches a search text: the rows the field
// details list would show for it (browser/FieldRows), each field by its
// name (0x0004) and every field and element by its value text (0x0008), to
// any depth of containers and owned objects. Elements have no name of their
// own, so they match by value only.
#pragma once

#include "search/SearchText.h"
#include "vorn/VORNClient.h"

bool SearchObjectFields(HVORNOBJ object, const CSearchText& text);

// The object matches by its name (0x0002), or else by a field: *pbByField
// tells which. False when neither.
bool SearchObject(HVORNOBJ object, const CSearchText& text, bool* pbByField);
