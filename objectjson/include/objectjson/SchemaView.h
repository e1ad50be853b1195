// What the exchange form needs to know of a schema: classes by name, a
// class's fields (inherited ones included) and the tables. The server hands
// in its own index; SchemaLookup builds one from a Schema message, as a
// client has it from its login.
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "varnik.pb.h"

namespace varnik::objectjson {

class SchemaView {
 public:
  virtual ~SchemaView() = default;
  // Null when unknown. Names are case-sensitive.
  virtual const varnik::v1::ClassDef* FindClass(std::string_view name) const = 0;
  virtual const varnik::v1::FieldDef* FindField(const varnik::v1::ClassDef& cls,
                                                std::string_view field) const = 0;
  virtual bool HasTable(std::string_view table) const = 0;
};

// A SchemaView over its own copy of a Schema message. Immutable once built;
// its const members may be called from any thread.
class SchemaLookup final : public SchemaView {
 public:
  explicit SchemaLookup(varnik::v1::Schema schema);
  SchemaLookup(const SchemaLookup&) = delete;
  SchemaLookup& operator=(const SchemaLookup&) = delete;

  const varnik::v1::ClassDef* FindClass(std::string_view name) const override;
  const varnik::v1::FieldDef* FindField(const varnik::v1::ClassDef& cls,
                                        std::string_view field) const override;
  bool HasTable(std::string_view table) const override;

 private:
  varnik::v1::Schema m_schema;
  std::map<std::string, const varnik::v1::ClassDef*, std::less<>> m_classes;
  // (class, field) pairs, the class by its definition's address.
  std::map<std::pair<const varnik::v1::ClassDef*, std::string>, const varnik::v1::FieldDef*,
           std::less<>>
      m_fields;
  std::map<std::string, int, std::less<>> m_tables;
};

}  // namespace varnik::objectjson
