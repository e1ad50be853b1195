/*
 * Forwards to the objectjson functions, showing them the schema index through a SchemaIndexView
 * and turning their Outcome into a Status.
 */
#include "core/ValueJson.h"

namespace varnik::server {

Status ElementFromJson(const SchemaIndex* schema, int fieldType, const nlohmann::json& json,
                       varnik::v1::Value* out) {
  // A view needs an index to refer to, so a null schema becomes a null view.
  if (!schema) return FromOutcome(objectjson::ElementFromJson(nullptr, fieldType, json, out));
  SchemaIndexView view(*schema);
  return FromOutcome(objectjson::ElementFromJson(&view, fieldType, json, out));
}

Status ObjectFromJson(const SchemaIndex& schema, const nlohmann::json& object,
                      varnik::v1::ObjectRecord* out) {
  return FromOutcome(objectjson::ObjectFromJson(SchemaIndexView(schema), object, out));
}

}  // namespace varnik::server
