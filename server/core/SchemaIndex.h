// Fast look-up over a loaded schema: classes by name, a class's fields by
// name (each with what its valid values allow), the database's tables.
// Built once; immutable afterwards.
//
// Threads: every const member may be called from any thread.
#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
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

// One field of a class, as the checks of a written value need it.
struct ClassField {
  const varnik::v1::FieldDef* def = nullptr;
  const FieldRules* rules = nullptr;
  int index = 0;  // in its class's table, from 0 to ClassFields::size() - 1
};

// A class's fields, each name once. Valid as long as its SchemaIndex.
class ClassFields {
 public:
  const varnik::v1::ClassDef& def() const { return *m_def; }
  int size() const { return static_cast<int>(m_fields.size()); }
  // Null when the class has no such field. after: the field of this class
  // found just before, or null for the first. Bodies mostly give their
  // fields in name order (the exchange form's objects are ordered so, and
  // clients keep the order they read), so the next in name order is tried
  // first, without hashing the name.
  const ClassField* Find(std::string_view name, const ClassField* after = nullptr) const;

 private:
  friend class SchemaIndex;
  const varnik::v1::ClassDef* m_def = nullptr;
  std::vector<ClassField> m_fields;  // in name order
  TextMap<int> m_byName;             // index into m_fields
};

class SchemaIndex {
 public:
  explicit SchemaIndex(varnik::v1::Schema schema);
  SchemaIndex(const SchemaIndex&) = delete;
  SchemaIndex& operator=(const SchemaIndex&) = delete;

  const varnik::v1::Schema& schema() const { return m_schema; }

  // Null when unknown. Names are case-sensitive.
  const varnik::v1::ClassDef* FindClass(std::string_view name) const;
  // The fields of the class of that name; null when unknown.
  const ClassFields* FindClassFields(std::string_view name) const;
  // A field of the class (inherited ones included); null when it has none.
  const varnik::v1::FieldDef* FindField(const varnik::v1::ClassDef& cls,
                                        std::string_view field) const;
  bool HasTable(std::string_view table) const;
  // True when some class of the schema has a field of that name.
  bool AnyClassHasField(std::string_view field) const;

 private:
  struct ClassEntry {
    ClassFields fields;
    std::set<std::string> ancestors;  // every base, direct or not
  };

  void CollectAncestors(const std::string& name, std::set<std::string>* out) const;
  FieldRules ReadRules(std::string_view validValues) const;

  varnik::v1::Schema m_schema;
  TextMap<ClassEntry> m_classes;
  TextMap<int> m_tables;
  std::map<std::string, int, std::less<>> m_fieldNames;
  std::map<std::string, FieldRules, std::less<>> m_rulesByText;  // one per distinct text
};

// The value kind (Value's oneof case) that holds one element of a field
// type 1..9; kind 0 for an unknown type.
varnik::v1::Value::KindCase ElementKind(int fieldType);

}  // namespace varnik::server
