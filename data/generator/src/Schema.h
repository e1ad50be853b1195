// The schema as the generator sees it (see data/FORMAT.md), read with the
// shared schema reader: classes with their inherited fields resolved, tables
// in first-seen order. Immutable after Load(); safe to read from several
// threads.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "schemareader/SchemaSet.h"

namespace varnik::generator {

using Container = schemareader::Container;
using FieldDef = schemareader::FieldRecord;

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

struct ClassDef {
  std::string name;
  std::string table;                    // empty: no objects of its own
  std::vector<const FieldDef*> fields;  // inherited first (bases depth first), then own
};

class Schema {
 public:
  // Null with *error set ("<file>: <fault>") when the folder or a file
  // cannot be read or breaks the format (the schema reader's checks).
  static std::unique_ptr<Schema> Load(const std::filesystem::path& dir, std::string* error);

  const std::vector<std::string>& tables() const { return set_->tables(); }
  const std::vector<ClassDef>& classes() const { return classes_; }
  // Index into classes(), or -1.
  int FindClass(const std::string& name) const { return set_->FindClass(name); }
  // Index into tables() (compared without regard to case), or -1.
  int FindTable(const std::string& name) const;
  // The class itself and every class derived from it, directly or not, each once.
  std::vector<int> SelfAndDerived(int cls) const;

 private:
  explicit Schema(std::unique_ptr<schemareader::SchemaSet> set);

  std::unique_ptr<schemareader::SchemaSet> set_;
  std::vector<ClassDef> classes_;
  std::vector<std::vector<int>> derived_;  // direct derived classes per class
};

}  // namespace varnik::generator
