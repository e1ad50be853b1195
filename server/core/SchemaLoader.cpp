#include "core/SchemaLoader.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <vector>

#include "core/ValueJson.h"

namespace varnik::server {

using nlohmann::json;
namespace fs = std::filesystem;

namespace {

struct RawField {
  varnik::v1::FieldDef def;
  json defaultJson;  // null: no default
};

struct RawClass {
  std::string name, table, file;
  std::vector<std::string> bases;
  std::vector<RawField> fields;
};

Status Bad(const std::string& file, const std::string& what) {
  return Status(VORN_E_INVALIDARG, file + ": " + what);
}

Status CheckKeys(const json& j, std::initializer_list<const char*> allowed, const std::string& file,
                 const std::string& where) {
  for (const auto& [key, value] : j.items()) {
    if (std::none_of(allowed.begin(), allowed.end(), [&](const char* a) { return key == a; }))
      return Bad(file, where + ": unknown key \"" + key + "\"");
  }
  return Status::Ok();
}

Status OptionalString(const json& j, const char* key, const std::string& file,
                      const std::string& where, std::string* out) {
  if (!j.contains(key)) return Status::Ok();
  if (!j[key].is_string()) return Bad(file, where + ": \"" + key + "\" must be a string");
  *out = j[key].get<std::string>();
  return Status::Ok();
}

Status ParseField(const json& j, const std::string& file, const std::string& cls, RawField* out) {
  const std::string where = "class '" + cls + "'";
  if (!j.is_object()) return Bad(file, where + ": a field must be an object");
  VARNIK_RETURN_IF_ERROR(CheckKeys(
      j, {"name", "type", "container", "valid_values", "default", "description"}, file, where));
  std::string name;
  VARNIK_RETURN_IF_ERROR(OptionalString(j, "name", file, where, &name));
  if (name.empty()) return Bad(file, where + ": a field without a name");
  const std::string fwhere = where + " field '" + name + "'";
  if (!j.contains("type") || !j["type"].is_number_integer() || j["type"].get<int64_t>() < 1 ||
      j["type"].get<int64_t>() > 9)
    return Bad(file, fwhere + ": \"type\" must be a field type number 1..9");
  std::string container = "none", valid, description;
  VARNIK_RETURN_IF_ERROR(OptionalString(j, "container", file, fwhere, &container));
  VARNIK_RETURN_IF_ERROR(OptionalString(j, "valid_values", file, fwhere, &valid));
  VARNIK_RETURN_IF_ERROR(OptionalString(j, "description", file, fwhere, &description));
  auto& def = out->def;
  def.set_name(name);
  def.set_field_type(j["type"].get<int>());
  if (container == "none") {
    def.set_container(varnik::v1::CONTAINER_NONE);
  } else if (container == "container") {
    def.set_container(varnik::v1::CONTAINER_UNORDERED);
  } else if (container == "ordered") {
    def.set_container(varnik::v1::CONTAINER_ORDERED);
  } else {
    return Bad(file, fwhere + ": \"container\" must be none, container or ordered");
  }
  def.set_valid_values(valid);
  def.set_description(description);
  if (j.contains("default")) {
    if (def.container() != varnik::v1::CONTAINER_NONE)
      return Bad(file, fwhere + ": a container takes no default");
    out->defaultJson = j["default"];
    Status s =
        ElementFromJson(nullptr, def.field_type(), out->defaultJson, def.mutable_default_value());
    if (!s.ok()) return Bad(file, fwhere + ": bad default: " + s.message());
  }
  return Status::Ok();
}

Status ParseClass(const json& j, const std::string& file, RawClass* out) {
  if (!j.is_object()) return Bad(file, "a class must be an object");
  VARNIK_RETURN_IF_ERROR(CheckKeys(j, {"name", "bases", "table", "fields"}, file, "class"));
  VARNIK_RETURN_IF_ERROR(OptionalString(j, "name", file, "class", &out->name));
  if (out->name.empty()) return Bad(file, "a class without a name");
  const std::string where = "class '" + out->name + "'";
  VARNIK_RETURN_IF_ERROR(OptionalString(j, "table", file, where, &out->table));
  out->file = file;
  if (j.contains("bases")) {
    if (!j["bases"].is_array()) return Bad(file, where + ": \"bases\" must be an array");
    for (const auto& b : j["bases"]) {
      if (!b.is_string()) return Bad(file, where + ": a base must be a class name");
      out->bases.push_back(b.get<std::string>());
    }
  }
  if (j.contains("fields")) {
    if (!j["fields"].is_array()) return Bad(file, where + ": \"fields\" must be an array");
    std::set<std::string> seen;
    for (const auto& f : j["fields"]) {
      RawField field;
      VARNIK_RETURN_IF_ERROR(ParseField(f, file, out->name, &field));
      if (!seen.insert(field.def.name()).second)
        return Bad(file, where + ": field '" + field.def.name() + "' given twice");
      out->fields.push_back(std::move(field));
    }
  }
  return Status::Ok();
}

class Loader {
 public:
  Status ReadFile(const fs::path& path);
  Status Finish(varnik::v1::Schema* out);

 private:
  struct Flat {
    std::vector<std::pair<std::string, const RawField*>> fields;  // origin class, field
  };
  Status Flatten(const std::string& name, std::vector<std::string>* stack);
  void AddTable(const std::string& table);

  std::vector<RawClass> m_classes;
  std::map<std::string, size_t> m_byName;
  std::map<std::string, Flat> m_flat;
  std::vector<std::string> m_tables;
  std::set<std::string> m_tableSet;
};

void Loader::AddTable(const std::string& table) {
  if (!table.empty() && m_tableSet.insert(table).second) m_tables.push_back(table);
}

Status Loader::ReadFile(const fs::path& path) {
  const std::string file = path.filename().string();
  std::ifstream in(path, std::ios::binary);
  if (!in) return Bad(file, "cannot be read");
  json doc = json::parse(in, nullptr, false);
  if (doc.is_discarded()) return Bad(file, "not valid JSON");
  if (!doc.is_object()) return Bad(file, "the top level must be an object");
  VARNIK_RETURN_IF_ERROR(CheckKeys(doc, {"tables", "classes"}, file, "top level"));
  if (doc.contains("tables")) {
    if (!doc["tables"].is_array()) return Bad(file, "\"tables\" must be an array");
    for (const auto& t : doc["tables"]) {
      if (!t.is_string() || t.get<std::string>().empty())
        return Bad(file, "a table name must be a non-empty string");
      AddTable(t.get<std::string>());
    }
  }
  if (doc.contains("classes")) {
    if (!doc["classes"].is_array()) return Bad(file, "\"classes\" must be an array");
    for (const auto& c : doc["classes"]) {
      RawClass cls;
      VARNIK_RETURN_IF_ERROR(ParseClass(c, file, &cls));
      if (m_byName.count(cls.name)) return Bad(file, "class '" + cls.name + "' defined twice");
      AddTable(cls.table);
      m_byName[cls.name] = m_classes.size();
      m_classes.push_back(std::move(cls));
    }
  }
  return Status::Ok();
}

Status Loader::Flatten(const std::string& name, std::vector<std::string>* stack) {
  if (m_flat.count(name)) return Status::Ok();
  const RawClass& cls = m_classes[m_byName.at(name)];
  if (std::find(stack->begin(), stack->end(), name) != stack->end())
    return Bad(cls.file, "class '" + name + "' inherits from itself");
  stack->push_back(name);
  Flat flat;
  std::map<std::string, std::string> origin;  // field name -> origin class
  auto add = [&](const std::string& from, const RawField* field) -> Status {
    auto [it, inserted] = origin.emplace(field->def.name(), from);
    if (inserted) {
      flat.fields.emplace_back(from, field);
    } else if (it->second != from) {
      return Bad(cls.file, "class '" + name + "': field '" + field->def.name() +
                               "' comes from both '" + it->second + "' and '" + from + "'");
    }
    return Status::Ok();
  };
  for (const auto& base : cls.bases) {
    if (!m_byName.count(base))
      return Bad(cls.file, "class '" + name + "': unknown base class '" + base + "'");
    VARNIK_RETURN_IF_ERROR(Flatten(base, stack));
    for (const auto& [from, field] : m_flat.at(base).fields)
      VARNIK_RETURN_IF_ERROR(add(from, field));
  }
  for (const auto& field : cls.fields) VARNIK_RETURN_IF_ERROR(add(name, &field));
  stack->pop_back();
  m_flat.emplace(name, std::move(flat));
  return Status::Ok();
}

Status Loader::Finish(varnik::v1::Schema* out) {
  out->Clear();
  for (const auto& cls : m_classes) {
    std::vector<std::string> stack;
    VARNIK_RETURN_IF_ERROR(Flatten(cls.name, &stack));
    for (const auto& field : cls.fields) {
      const auto& d = field.def.default_value();
      const std::string where = "class '" + cls.name + "' field '" + field.def.name() + "': ";
      if (d.has_owned() && !m_byName.count(d.owned().class_name()))
        return Bad(cls.file, where + "default of unknown class '" + d.owned().class_name() + "'");
      if (d.has_reference() && !m_tableSet.count(d.reference().table()))
        return Bad(cls.file,
                   where + "default refers to unknown table '" + d.reference().table() + "'");
    }
  }
  for (const auto& cls : m_classes) {
    auto* def = out->add_classes();
    def->set_name(cls.name);
    for (const auto& b : cls.bases) def->add_bases(b);
    def->set_table(cls.table);
    for (const auto& [from, field] : m_flat.at(cls.name).fields) *def->add_fields() = field->def;
  }
  for (const auto& t : m_tables) out->add_tables(t);
  return Status::Ok();
}

}  // namespace

Status LoadSchemaDir(const fs::path& dir, varnik::v1::Schema* out) {
  std::error_code ec;
  std::vector<fs::path> files;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->path().extension() == ".json" && it->is_regular_file()) files.push_back(it->path());
  }
  if (ec)
    return Status(VORN_E_INVALIDARG,
                  dir.string() + ": cannot read the schema folder: " + ec.message());
  if (files.empty()) return Status(VORN_E_INVALIDARG, dir.string() + ": no schema files (*.json)");
  std::sort(files.begin(), files.end());
  Loader loader;
  for (const auto& f : files) VARNIK_RETURN_IF_ERROR(loader.ReadFile(f));
  return loader.Finish(out);
}

}  // namespace varnik::server
