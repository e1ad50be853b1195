// One schema file (data/FORMAT.md) read and checked on its own: its tables,
// and its classes with their own fields as written. What a default value
// means is left to the reader's user (it depends on the field's type).
#pragma once

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace varnik::schemareader {

enum class Container { kNone, kUnordered, kOrdered };

struct FieldRecord {
  std::string name;
  int type = 0;  // the field type number, 1..9
  Container container = Container::kNone;
  std::string validValues;
  std::string description;
  bool hasDefault = false;
  nlohmann::json defaultValue;  // as written; null when hasDefault is false
};

struct ClassRecord {
  std::string name;
  std::vector<std::string> bases;   // direct bases, in declared order
  std::string table;                // empty: no objects of its own
  std::vector<FieldRecord> fields;  // its own fields, in declared order
};

struct SchemaFile {
  std::filesystem::path path;
  std::vector<std::string> tables;  // "tables", as declared
  std::vector<ClassRecord> classes;
};

// Reads path and checks everything one file can break: valid JSON; the
// shape and types of every member, and no member the format does not know;
// a field type 1..9 and a known container kind; no default on a container;
// no class or field name twice. On failure false, *out unspecified and
// *fault says what is wrong (without the file's name, which the caller
// adds in its own form).
bool ReadSchemaFile(const std::filesystem::path& path, SchemaFile* out, std::string* fault);

// The "*.json" regular files of dir, in file-name order. False with *fault
// set when the folder cannot be read.
bool ListSchemaFiles(const std::filesystem::path& dir, std::vector<std::filesystem::path>* out,
                     std::string* fault);

}  // namespace varnik::schemareader
