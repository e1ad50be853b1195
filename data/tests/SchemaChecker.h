// An independent checker of schema files and objects in the sample form
// (data/FORMAT.md). It shares no code with the generator or the server on
// purpose: a fault in their reading of the schema must not hide itself here.
#pragma once

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace varnik::datacheck {

struct Field {
  std::string name;
  int type = 0;
  std::string container;  // "none", "container" or "ordered"
  std::string valid_values;
  bool has_default = false;
  nlohmann::json default_value;
  std::string description;
};

struct Class {
  std::string name;
  std::vector<std::string> bases;
  std::string table;
  std::vector<Field> fields;  // its own fields only
};

using ObjectKey = std::pair<std::string, std::string>;  // lower-case table, name

class SchemaChecker {
 public:
  // Each document is the content of one schema file, in file-name order.
  // Problems of form found while reading go to problems().
  explicit SchemaChecker(const std::vector<nlohmann::json>& files);
  static std::vector<nlohmann::json> ReadDir(const std::filesystem::path& dir);

  // Every fault of the schema: reading problems, unknown or cyclic bases,
  // repeated fields, bad types, containers, valid values and defaults.
  std::vector<std::string> CheckSchema() const;

  // Every fault of one top-level object. References found are appended to
  // *refs (when not null), so that callers can see whether they resolve.
  std::vector<std::string> CheckObject(const nlohmann::json& object,
                                       std::vector<ObjectKey>* refs = nullptr) const;

  const std::vector<std::string>& tables() const { return tables_; }
  const std::map<std::string, Class>& classes() const { return classes_; }
  bool HasTable(const std::string& table) const;
  // Inherited fields first (bases in order, depth first, each once), then own.
  // REQUIRES: the class exists and CheckSchema() found no cycle.
  std::vector<const Field*> AllFields(const std::string& cls) const;
  // Names in a class list such as {a,b,NULL}, each widened by its derived classes.
  std::set<std::string> Expand(const std::string& valid_values, bool* allows_null) const;

 private:
  void CheckField(const Class& cls, const Field& f, std::vector<std::string>& out) const;
  void CheckValue(const Field& f, const nlohmann::json& v, const std::string& where,
                  std::vector<std::string>& out, std::vector<ObjectKey>* refs) const;
  void CheckString(const Field& f, const nlohmann::json& v, const std::string& where,
                   std::vector<std::string>& out) const;
  void CheckNumber(const Field& f, const nlohmann::json& v, const std::string& where,
                   std::vector<std::string>& out) const;
  void CheckOwned(const Field& f, const nlohmann::json& v, const std::string& where,
                  std::vector<std::string>& out, std::vector<ObjectKey>* refs) const;
  void CheckReference(const Field& f, const nlohmann::json& v, const std::string& where,
                      std::vector<std::string>& out, std::vector<ObjectKey>* refs) const;
  void CheckFields(const std::string& cls, const nlohmann::json& fields, const std::string& where,
                   std::vector<std::string>& out, std::vector<ObjectKey>* refs) const;
  bool Cyclic(const std::string& cls, std::set<std::string>& path) const;

  std::vector<std::string> problems_;
  std::vector<std::string> tables_;
  std::map<std::string, Class> classes_;
};

}  // namespace varnik::datacheck
