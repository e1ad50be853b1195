// Values in the JSON form of schema defaults and sample objects (data/
// FORMAT.md) turned into the wire form. Used by the schema loader (defaults),
// `init --sample` and `init --generate`.
#pragma once

#include <nlohmann/json.hpp>

#include "core/SchemaIndex.h"
#include "core/Status.h"
#include "varnik.pb.h"

namespace varnik::server {

// One element of field type 1..9. Strings are JSON strings; numbers JSON
// integers within the type's range (64-bit types also decimal strings);
// booleans true/false; references {"table", "name"}; owned objects
// {"class", "name", "fields"}. With a null schema (while the schema itself is
// loading) an owned object takes only its class name and must have no fields.
Status ElementFromJson(const SchemaIndex* schema, int fieldType, const nlohmann::json& json,
                       varnik::v1::Value* out);

// A whole field's value: a JSON array for a container field, else one element.
Status FieldValueFromJson(const SchemaIndex& schema, const varnik::v1::FieldDef& field,
                          const nlohmann::json& json, varnik::v1::Value* out);

// The "fields" object of an owned or top-level object of class cls.
Status FieldsFromJson(const SchemaIndex& schema, const varnik::v1::ClassDef& cls,
                      const nlohmann::json& fields, varnik::v1::ObjectBody* out);

// One element of a sample file's "objects": {"table", "name", "class",
// "fields"} into a record whose body is the encoded ObjectBody. The result
// is not yet validated against the schema (ValidateObject does that).
Status ObjectFromJson(const SchemaIndex& schema, const nlohmann::json& object,
                      varnik::v1::ObjectRecord* out);

}  // namespace varnik::server
