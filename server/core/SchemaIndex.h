// Fast look-up over a loaded schema: classes by name, a class's fields by
// name, the database's tables, and what each field's valid values allow.
// Built once; immutable afterwards.
//
// Threads: every const member may be called from any thread.
#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/TextMap.h"
#include "rules/ValidValues.h"
#include "varnik.pb.h"

namespace varnik::server {

// What one field's valid-values text allows (the value rules of rules/),
// with the class names widened through the schema: a named class brings
// every class derived from it.
struct FieldRules {
  varnik::rules::Bounds bounds;   // the number kinds
  varnik::rules::WordList words;  // strings
  // Owned objects and references. When the text names no class and no
  // "NULL", any class and any table is allowed.
  bool restrictsClasses = false;
  bool allowsNull = true;                      // a null reference
  std::set<std::string, std::less<>> classes;  // the named classes, widened
  std::set<std::string, std::less<>> tables;   // the tables of those classes
};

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
  // REQUIRES: field is one of this schema's (FindField gave it).
  const FieldRules& RulesOf(const varnik::v1::FieldDef& field) const;

 private:
  struct ClassEntry {
    const varnik::v1::ClassDef* def = nullptr;
    TextMap<const varnik::v1::FieldDef*> fields;
    std::set<std::string> ancestors;  // every base, direct or not
  };

  void CollectAncestors(const std::string& name, std::set<std::string>* out) const;
  FieldRules ReadRules(std::string_view validValues) const;

  varnik::v1::Schema m_schema;
  TextMap<ClassEntry> m_classes;
  TextMap<int> m_tables;
  std::map<std::string, int, std::less<>> m_fieldNames;
  std::map<std::string, FieldRules, std::less<>> m_rulesByText;  // one per distinct text
  std::unordered_map<const varnik::v1::FieldDef*, const FieldRules*> m_fieldRules;
};

// The value kind (Value's oneof case) that holds one element of a field
// type 1..9; kind 0 for an unknown type.
varnik::v1::Value::KindCase ElementKind(int fieldType);

}  // namespace varnik::server
