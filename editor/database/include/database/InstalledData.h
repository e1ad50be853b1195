// Where an installed editor finds the files it reads but never writes (the
// schema files, the help pages): share/varnik beside the program's bin/
// folder, wherever the installation's root is, then share/varnik in each
// of the system's data folders ($XDG_DATA_DIRS, by default /usr/local/share
// and /usr/share).
#pragma once

#include <QString>

// The first of those folders holding relative ("schema", "help/index.html"),
// as an absolute path; empty when none does.
QString FindInstalledData(const QString& relative);
// Whether programDir is the bin/ folder of an installation (share/varnik
// beside it): such a folder is never written to, even when it could be.
bool IsInstalledProgramDir(const QString& programDir);
