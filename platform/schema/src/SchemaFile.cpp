/*
 * Loads a schema file into memory, parses it and copies each class's name, table and base names
 * into the record. ReadSchemaFile hands the document to ReadClasses, which calls ReadClass per
 * entry; the first fault ends the reading and passes up as false with its text. Base names are not
 * looked up here.
 */
#include "SchemaFile.h"

#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

namespace varnik::schema {
namespace {

using nlohmann::json;

// Faults name the class by its index, counted from 0, until its name is known, and by name after
// that.
bool ReadClass(const json& item, size_t index, ClassRecord* out, std::string* fault) {
  const std::string where = "class " + std::to_string(index);
  if (!item.is_object()) {
    *fault = where + " is not an object";
    return false;
  }
  auto name = item.find("name");
  // The order of the tests matters: get_ref throws on a value that is not a string.
  if (name == item.end() || !name->is_string() || name->get_ref<const std::string&>().empty()) {
    *fault = where + " has no name";
    return false;
  }
  out->name = name->get<std::string>();
  auto table = item.find("table");
  if (table != item.end() && !table->is_null()) {
    if (!table->is_string()) {
      *fault = "class " + out->name + ": \"table\" is not a text";
      return false;
    }
    out->table = table->get<std::string>();
  }
  auto bases = item.find("bases");
  // A missing or null "bases" means no base classes, just as a missing or null "table" leaves the
  // table empty.
  if (bases == item.end() || bases->is_null()) return true;
  if (!bases->is_array()) {
    *fault = "class " + out->name + ": \"bases\" is not a list";
    return false;
  }
  for (const json& base : *bases) {
    if (!base.is_string() || base.get_ref<const std::string&>().empty()) {
      *fault = "class " + out->name + ": a base class is not a name";
      return false;
    }
    out->bases.push_back(base.get<std::string>());
  }
  return true;
}

bool ReadClasses(const json& doc, FileRecord* out, std::string* fault) {
  if (!doc.is_object()) {
    *fault = "the file is not a JSON object";
    return false;
  }
  auto classes = doc.find("classes");
  if (classes == doc.end()) return true;
  if (!classes->is_array()) {
    *fault = "\"classes\" is not a list";
    return false;
  }
  std::set<std::string> seen;
  for (size_t i = 0; i < classes->size(); ++i) {
    ClassRecord record;
    // On a fault, out keeps the classes read before it, so callers must not use it after false.
    if (!ReadClass((*classes)[i], i, &record, fault)) return false;
    if (!seen.insert(record.name).second) {
      *fault = "class " + record.name + " is declared twice";
      return false;
    }
    out->classes.push_back(std::move(record));
  }
  return true;
}

}  // namespace

bool ReadSchemaFile(const std::filesystem::path& path, FileRecord* out, std::string* fault) {
  out->path = path.string();
  out->classes.clear();
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *fault = "cannot be read";
    return false;
  }
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) {
    *fault = "cannot be read";
    return false;
  }
  json doc;
  try {
    doc = json::parse(text.str());
  } catch (const json::exception& e) {
    *fault = std::string("not valid JSON: ") + e.what();
    return false;
  }
  // Runs outside the try block, so the readers must check a value's type before they take it.
  return ReadClasses(doc, out, fault);
}

}  // namespace varnik::schema
