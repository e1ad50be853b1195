// Checks a written object against the schema before it reaches the store:
// known class stored in the object's table, known fields, value kinds that
// fit the field type and container kind, references naming a table of the
// database, owned objects of a known class (checked the same way, to any
// depth), and a size limit. A refused object is not stored at all.
#pragma once

#include <cstddef>
#include <string>

#include "core/SchemaIndex.h"
#include "core/Status.h"
#include "varnik.pb.h"

namespace varnik::server {

// Largest encoded body of one top-level object, owned objects included.
constexpr size_t kMaxBodyBytes = 1 << 20;
// Largest object or table name.
constexpr size_t kMaxNameBytes = 1024;
// Deepest nesting of owned objects inside one object.
constexpr int kMaxOwnedDepth = 32;

// Validates table, name and class of a top-level object and its body.
Status ValidateObject(const SchemaIndex& schema, const std::string& table, const std::string& name,
                      const std::string& className, const varnik::v1::ObjectBody& body);

// Parses an encoded body (refusing more than kMaxBodyBytes), validates it as
// above and gives it back encoded in canonical form (unknown data dropped).
Status ValidateEncoded(const SchemaIndex& schema, const std::string& table, const std::string& name,
                       const std::string& className, const std::string& encoded,
                       std::string* canonical);

}  // namespace varnik::server
