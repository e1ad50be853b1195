// Reading one schema file into the few things the class manager needs.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace varnik::schema {

struct ClassRecord {
  std::string name;
  std::string table;
  std::vector<std::string> bases;
};

struct FileRecord {
  std::string path;  // as reported in faults
  std::vector<ClassRecord> classes;
};

// Reads and checks the file: JSON, an object whose optional "classes" is an
// array of objects, each with a non-empty string "name", an optional string
// "table" and an optional array of string "bases", no name twice. Fields are
// not read here. False with *fault set when the file does not qualify.
bool ReadSchemaFile(const std::filesystem::path& path, FileRecord* out, std::string* fault);

}  // namespace varnik::schema
