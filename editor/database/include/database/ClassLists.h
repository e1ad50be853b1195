// The classes and tables that a field's valid-values text allows, widened
// through the local schema catalogue (SchemaCatalogue.h) so that each named
// class brings its derived classes along. Both append to the list given,
// never adding a text it already holds, in order of first occurrence; "NULL"
// is never added. A class the local catalogue does not know is dropped.
// UI thread only.
#pragma once

#include <QString>
#include <QStringList>

#include "vorn/VORNClient.h"

// The class names of an owned-object field.
void GetClassNames(const QString& validValues, QStringList& classNames);

// What a caller reports when a lookup of GetReferenceTables failed, with the
// status's text (QVGetErrorMessage) in place of "%s".
inline constexpr const char* kCannotGetClassText = "Cannot get class. %s.";

// The tables of the classes of a reference field, looked up in db (a class
// with no table adds nothing). A failed lookup ends the list, keeping the
// tables found so far, and its status is returned for the caller to report
// (kCannotGetClassText); VORN_S_OK otherwise. Shows nothing.
VORNSTATUS GetReferenceTables(HVORNDB db, const QString& validValues, QStringList& tableNames);
// The same in the database of the process's connection.
VORNSTATUS GetReferenceTables(const QString& validValues, QStringList& tableNames);
