// Checks a written object against the schema before it reaches the store:
// known class stored in the object's table, known fields, value kinds that
// fit the field type and container kind, and each value within its field's
// valid values by the value rules the editor uses too (rules/): numbers
// within their bounds, strings among their words, references into a table
// of the classes named (a null one only where "NULL" or nothing is named),
// owned objects of a class named (checked the same way, kMaxOwnedDepth
// deep at most), and a size limit. Whether a reference's target exists
// needs the store: the targets are handed back for the write to check
// (ReferenceTargets.h). A refused object is not stored at all.
#pragma once

#include <cstddef>
#include <string>

#include "core/ReferenceTargets.h"
#include "core/SchemaIndex.h"
#include "core/Status.h"
#include "varnik.pb.h"

namespace varnik::server {

// Largest encoded body of one top-level object, owned objects included.
constexpr size_t kMaxBodyBytes = 1 << 20;
// Largest object or table name.
constexpr size_t kMaxNameBytes = 1024;
// Deepest nesting of owned objects inside one object. The sample schema
// nests three deep; a class that may own its own kind stops here.
constexpr int kMaxOwnedDepth = 8;

// Validates table, name and class of a top-level object and its body. The
// targets of its references are added to *targets (when not null), which is
// then sorted, refused or not.
Status ValidateObject(const SchemaIndex& schema, const std::string& table, const std::string& name,
                      const std::string& className, const varnik::v1::ObjectBody& body,
                      ReferenceTargets* targets = nullptr);

// Validates an encoded body as above (refusing more than kMaxBodyBytes)
// and gives it back in canonical form (unknown data dropped): a canonical
// body (CanonicalBody.h) is read in place and given back as it came, any
// other is decoded and encoded again. The refusals are the same either way.
Status ValidateEncoded(const SchemaIndex& schema, const std::string& table, const std::string& name,
                       const std::string& className, const std::string& encoded,
                       std::string* canonical, ReferenceTargets* targets = nullptr);

}  // namespace varnik::server
