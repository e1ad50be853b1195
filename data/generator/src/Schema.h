// The generator's own reading of a schema folder (see data/FORMAT.md): classes
// with their inherited fields resolved, tables in first-seen order. Immutable
// after Load(); safe to read from several threads.
#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

namespace varnik::generator {

enum class Container { kNone, kUnordered, kOrdered };

enum FieldType : int {
  kString = 1,
  kNumber = 2,
  kUNumber = 3,
  kNumber64 = 4,
  kUNumber64 = 5,
  kBoolean = 6,
  kOwned = 7,
  kReference = 8,
  kLink = 9,
};

struct FieldDef {
  std::string name;
  int type = kString;
  Container container = Container::kNone;
  std::string valid_values;
  bool has_default = false;
};

struct ClassDef {
  std::string name;
  std::vector<std::string> bases;
  std::string table;  // empty: no objects of its own
  std::vector<FieldDef> own_fields;
  std::vector<const FieldDef*> fields;  // inherited first (bases depth first), then own
};

class Schema {
 public:
  // Null with *error set on an unreadable file, bad JSON, a duplicate class,
  // an unknown or cyclic base, or a field name repeated within a class.
  static std::unique_ptr<Schema> Load(const std::filesystem::path& dir, std::string* error);

  const std::vector<std::string>& tables() const { return tables_; }
  const std::vector<ClassDef>& classes() const { return classes_; }
  // Index into classes(), or -1.
  int FindClass(const std::string& name) const;
  // Index into tables() (compared without regard to case), or -1.
  int FindTable(const std::string& name) const;
  // The class itself and every class derived from it, directly or not, each once.
  std::vector<int> SelfAndDerived(int cls) const;

 private:
  Schema() = default;
  bool Resolve(std::string* error);
  bool ResolveClass(std::size_t index, std::vector<int>& state, std::string* error);

  std::vector<std::string> tables_;
  std::vector<ClassDef> classes_;
  std::unordered_map<std::string, int> class_index_;
  std::vector<std::vector<int>> derived_;  // direct derived classes per class
};

}  // namespace varnik::generator
