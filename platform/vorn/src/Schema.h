// Tables, classes and fields of a database, built once from the Schema the
// login returned. Immutable afterwards; shared by every handle of the
// database.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "Node.h"
#include "varnik.pb.h"

namespace varnik::vorn {

struct FieldInfo {
  std::string name;
  tagVORN_FIELD_TYPE fieldType = VORN_FT_NONE;  // element type for containers
  varnik::v1::ContainerKind container = varnik::v1::CONTAINER_NONE;
  std::string validValues;
  std::string description;
  tagVORN_VALUE_TYPE valueType = VORN_VT_NONE;  // 9/10 for containers

  bool hasDefault = false;
  ValueData defaultValue;                   // scalars and references
  const ClassInfo* defaultClass = nullptr;  // owned: a new object of it
  // What VORNFldGetDefaultValue hands out, and what the item points at.
  intptr_t defaultItem = 0;
  int64_t default64 = 0;
  uint64_t defaultU64 = 0;
  std::string defaultText;  // a reference default as "name ('table' table)"

  bool IsContainer() const { return container != varnik::v1::CONTAINER_NONE; }
};

struct ClassInfo {
  std::string name;
  const std::string* table = nullptr;  // null: no table of its own
  std::vector<FieldInfo> fields;       // inherited first
  const FieldInfo* Find(std::string_view fieldName) const;
};

// The value type that values of a field type have (0 for none).
tagVORN_VALUE_TYPE ValueTypeOfField(tagVORN_FIELD_TYPE fieldType);

class SchemaIndex {
 public:
  explicit SchemaIndex(const varnik::v1::Schema& schema);
  SchemaIndex(const SchemaIndex&) = delete;
  SchemaIndex& operator=(const SchemaIndex&) = delete;

  const std::vector<std::string>& Tables() const { return m_tables; }
  const std::vector<std::unique_ptr<ClassInfo>>& Classes() const { return m_classes; }
  const std::string* FindTable(const std::string& name) const;
  const ClassInfo* FindClass(std::string_view name) const;

 private:
  void AddField(ClassInfo* cls, const varnik::v1::FieldDef& def);
  void SetDefault(FieldInfo* field, const varnik::v1::Value& value);

  std::vector<std::string> m_tables;  // never resized after construction
  std::unordered_map<std::string, const std::string*> m_tableByName;
  std::vector<std::unique_ptr<ClassInfo>> m_classes;
  // Looks a name up without copying it into a key.
  struct NameHash {
    using is_transparent = void;
    size_t operator()(std::string_view name) const { return std::hash<std::string_view>()(name); }
  };
  std::unordered_map<std::string, const ClassInfo*, NameHash, std::equal_to<>> m_classByName;
};

}  // namespace varnik::vorn
