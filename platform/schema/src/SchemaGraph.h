// Whole-folder checks that no single file can make: class names unique over
// all files, every base class declared, no cycle of base classes.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "SchemaFile.h"

namespace varnik::schema {

using FaultSink = std::function<void(const std::string& file, const std::string& fault)>;

// Removes, in place, every file that breaks one of the rules, reporting each
// one: a file repeating a class of an earlier file; a file with a class whose
// base no remaining file declares (a file dropped for one fault can make
// another fail); a file whose class lies on a cycle of base classes. The
// remaining files keep their order.
void DropInconsistentFiles(std::vector<FileRecord>* files, const FaultSink& report);

}  // namespace varnik::schema
