// Fast look-up over a loaded schema: classes by name, a class's fields by
// name, the database's tables. Built once; immutable afterwards.
//
// Threads: every const member may be called from any thread.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "varnik.pb.h"

namespace varnik::server {

class SchemaIndex {
 public:
  explicit SchemaIndex(varnik::v1::Schema schema);
  SchemaIndex(const SchemaIndex&) = delete;
  SchemaIndex& operator=(const SchemaIndex&) = delete;

  const varnik::v1::Schema& schema() const { return m_schema; }

  // Null when unknown. Names are case-sensitive.
  const varnik::v1::ClassDef* FindClass(std::string_view name) const;
  // A field of the class (inherited ones included); null when it has none.
  const varnik::v1::FieldDef* FindField(const varnik::v1::ClassDef& cls,
                                        std::string_view field) const;
  bool HasTable(std::string_view table) const;
  // True when some class of the schema has a field of that name.
  bool AnyClassHasField(std::string_view field) const;

 private:
  struct ClassEntry {
    const varnik::v1::ClassDef* def = nullptr;
    std::map<std::string, const varnik::v1::FieldDef*, std::less<>> fields;
  };

  varnik::v1::Schema m_schema;
  std::map<std::string, ClassEntry, std::less<>> m_classes;
  std::map<std::string, int, std::less<>> m_tables;
  std::map<std::string, int, std::less<>> m_fieldNames;
};

// The value kind (Value's oneof case) that holds one element of a field
// type 1..9; kind 0 for an unknown type.
varnik::v1::Value::KindCase ElementKind(int fieldType);

}  // namespace varnik::server
