// Loads a schema folder (data/FORMAT.md) into the wire form: every class with
// its fields flattened (inherited ones first), every table in first-seen
// order. A malformed file is refused with its file name and the fault.
#pragma once

#include <filesystem>

#include "core/Status.h"
#include "varnik.pb.h"

namespace varnik::server {

// Reads every *.json file of dir, in file-name order. On failure *out is
// unspecified and the status text names the file and what is wrong.
Status LoadSchemaDir(const std::filesystem::path& dir, varnik::v1::Schema* out);

}  // namespace varnik::server
