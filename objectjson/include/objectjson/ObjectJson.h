// Objects in their JSON exchange form (README.md beside this folder), to and
// from the wire form: the form of the sample data, with the modification
// data added. The same code serves the server's init, export and import and
// the client's Export and Import, so that every file one writes the others
// read.
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "objectjson/Outcome.h"
#include "objectjson/SchemaView.h"
#include "varnik.pb.h"

namespace varnik::objectjson {

// ---- JSON to the wire form. Nothing here checks valid values or whether a
// reference's target exists: the schema check of whoever writes does that.

// One element of field type 1..9. Strings are JSON strings; numbers JSON
// integers within the type's range (64-bit types also decimal strings);
// booleans true/false; references {"table", "name"}; owned objects
// {"class", "name", "fields"}. With a null schema (while the schema itself is
// loading) an owned object takes only its class name and must have no fields.
Outcome ElementFromJson(const SchemaView* schema, int fieldType, const nlohmann::json& json,
                        varnik::v1::Value* out);

// A whole field's value: a JSON array for a container field, else one element.
Outcome FieldValueFromJson(const SchemaView& schema, const varnik::v1::FieldDef& field,
                           const nlohmann::json& json, varnik::v1::Value* out);

// The "fields" object of an owned or top-level object of class cls.
Outcome FieldsFromJson(const SchemaView& schema, const varnik::v1::ClassDef& cls,
                       const nlohmann::json& fields, varnik::v1::ObjectBody* out);

// One object {"table", "name", "class", "fields"} into a record whose body is
// the encoded ObjectBody; "modified_time", "modifier" and "modifier_host"
// are taken when given (a writer may ignore them), other keys are ignored.
Outcome ObjectFromJson(const SchemaView& schema, const nlohmann::json& object,
                       varnik::v1::ObjectRecord* out);

// The same from one line of text.
Outcome ObjectFromLine(const SchemaView& schema, std::string_view line,
                       varnik::v1::ObjectRecord* out);
// The same, leaving the fields decoded in *body and out's body empty, for a
// caller that checks them before it encodes them.
Outcome ObjectFromLine(const SchemaView& schema, std::string_view line,
                       varnik::v1::ObjectRecord* out, varnik::v1::ObjectBody* body);

// ---- The wire form to JSON.

// Appends the record as one line of JSON (ending in '\n') to *out: "table",
// "name", "class", "modified_time", "modifier", "modifier_host" and
// "fields" (every field the body holds; fields at their default are left
// out, as a reader takes them). 64-bit numbers are written as JSON integers.
// Fails, appending nothing, when the body does not decode.
Outcome AppendObjectLine(const varnik::v1::ObjectRecord& record, std::string* out);

}  // namespace varnik::objectjson
