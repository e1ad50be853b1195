// The server's side of the JSON exchange form (objectjson/): its schema index
// seen as the form needs it, and the calls of init (sample and generated
// objects, schema defaults) in the server's Status.
#pragma once

#include <nlohmann/json.hpp>

#include "core/SchemaIndex.h"
#include "core/Status.h"
#include "objectjson/ObjectJson.h"
#include "varnik.pb.h"

namespace varnik::server {

// The index as a SchemaView; holds it by reference.
class SchemaIndexView final : public objectjson::SchemaView {
 public:
  explicit SchemaIndexView(const SchemaIndex& schema) : m_schema(schema) {}
  const varnik::v1::ClassDef* FindClass(std::string_view name) const override {
    return m_schema.FindClass(name);
  }
  const varnik::v1::FieldDef* FindField(const varnik::v1::ClassDef& cls,
                                        std::string_view field) const override {
    return m_schema.FindField(cls, field);
  }
  bool HasTable(std::string_view table) const override { return m_schema.HasTable(table); }

 private:
  const SchemaIndex& m_schema;
};

inline Status FromOutcome(const objectjson::Outcome& outcome) {
  return outcome.ok() ? Status::Ok() : Status(outcome.code(), outcome.text());
}

// objectjson::ElementFromJson; a null schema while the schema loads.
Status ElementFromJson(const SchemaIndex* schema, int fieldType, const nlohmann::json& json,
                       varnik::v1::Value* out);

// objectjson::ObjectFromJson: not yet validated (ValidateObject does that).
Status ObjectFromJson(const SchemaIndex& schema, const nlohmann::json& object,
                      varnik::v1::ObjectRecord* out);

}  // namespace varnik::server
