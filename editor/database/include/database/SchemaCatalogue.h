// The catalogue of the schema classes installed on this machine, read from
// "qvml_dir/conf/" under the working directory, or when that has no entries
// from the installed schema files (InstalledData.h): for each class, the class
// itself followed by every class derived from it. Lists of class names in
// valid-values texts are widened with it, so that a named class brings its
// derived classes along.
//
// Process-wide; UI thread only. Empty until BuildSchemaCatalogue, which the
// field details list calls once, before it first shows an object.
#pragma once

#include <QString>
#include <map>
#include <string>

// The folder read, relative to the working directory.
inline constexpr const char* kSchemaCatalogueDir = "qvml_dir/conf/";
// The folder BuildSchemaCatalogue reads (with a trailing '/'); empty when
// there is none.
QString SchemaCatalogueFolder();

// Fills the catalogue from the folder, replacing what it held. A missing,
// empty or unreadable folder leaves it empty; a faulty schema file is
// skipped with a message on standard error naming the file and the fault.
// Key: a class name (byte order). Value: "Name,Derived1,Derived2,...", the
// derived classes in the order of the walk (a class reached along two paths
// appears twice).
void BuildSchemaCatalogue();

// The widened form of a comma-separated list of class names: "*", "<", ">",
// "{" and "}" are removed, then each name (empty ones skipped) is replaced by
// its catalogue entry; "NULL" stays; a name the catalogue does not know is
// dropped. Pieces are joined with ",".
QString ExpandClassList(const QString& text);

// The entries as they stand (for the record and for tests).
const std::map<std::string, std::string>& GetSchemaCatalogue();
