/*
 * Turns the JSON text of one schema file into a SchemaFile, stopping at the first fault, and lists
 * the schema files of a folder. ReadSchemaFile parses the whole text and hands the document down
 * through the readers for tables, classes, fields and containers, which append to the same output
 * record. Each reader returns false with the fault text already set, so callers pass the false
 * straight up. A "where" text travels down with the JSON and grows from class to field, so that a
 * message names its place. No state outlives a call.
 */
#include "schemareader/SchemaFile.h"

#include <algorithm>
#include <fstream>
#include <initializer_list>
#include <set>
#include <sstream>
#include <system_error>

namespace varnik::schemareader {
namespace {

using nlohmann::json;

// Returns false in every case, so that a reader can set the fault and leave in a single return
// statement.
bool Fail(std::string* fault, std::string text) {
  *fault = std::move(text);
  return false;
}

std::string Quoted(const std::string& name) { return "'" + name + "'"; }

// Refuses a misspelt optional key, which would otherwise look like an absent one: "defualt" would
// silently leave a field without its default.
bool KnownKeys(const json& j, std::initializer_list<const char*> allowed, const std::string& where,
               std::string* fault) {
  for (const auto& item : j.items()) {
    const std::string& key = item.key();
    if (std::none_of(allowed.begin(), allowed.end(), [&](const char* a) { return key == a; }))
      return Fail(fault, where + ": unknown key \"" + key + "\"");
  }
  return true;
}

// An optional string member; absent leaves *out as it is.
bool OptionalString(const json& j, const char* key, const std::string& where, std::string* out,
                    std::string* fault) {
  auto it = j.find(key);
  if (it == j.end()) return true;
  // A JSON null is not a string, so "table": null is a fault and not the same as leaving the key
  // out.
  if (!it->is_string()) return Fail(fault, where + ": \"" + key + "\" must be a string");
  *out = it->get<std::string>();
  return true;
}

bool ReadContainer(const json& j, const std::string& where, Container* out, std::string* fault) {
  // An absent key leaves this text untouched, so a field that says nothing about containers ends
  // as kNone.
  std::string text = "none";
  if (!OptionalString(j, "container", where, &text, fault)) return false;
  if (text == "none") {
    *out = Container::kNone;
  } else if (text == "container") {
    *out = Container::kUnordered;
  } else if (text == "ordered") {
    *out = Container::kOrdered;
  } else {
    return Fail(fault, where + ": \"container\" must be none, container or ordered");
  }
  return true;
}

bool ReadField(const json& j, const std::string& cls, FieldRecord* out, std::string* fault) {
  const std::string where = "class " + Quoted(cls);
  if (!j.is_object()) return Fail(fault, where + ": a field must be an object");
  // The name is read before the keys are checked, so that the later faults can name the field. A
  // missing name and an empty one end in the same fault.
  if (!OptionalString(j, "name", where, &out->name, fault)) return false;
  if (out->name.empty()) return Fail(fault, where + ": a field without a name");
  const std::string fwhere = where + " field " + Quoted(out->name);
  if (!KnownKeys(j, {"name", "type", "container", "valid_values", "default", "description"}, fwhere,
                 fault))
    return false;
  auto type = j.find("type");
  // The order matters: get would throw on a string, so the kind is tested first. The range is
  // tested in 64 bits before the narrowing to int, where 4294967297 would typically turn into 1
  // and pass. A float such as 3.0 is refused too.
  if (type == j.end() || !type->is_number_integer() || type->get<int64_t>() < 1 ||
      type->get<int64_t>() > 9)
    return Fail(fault, fwhere + ": \"type\" must be a field type number 1..9");
  out->type = type->get<int>();
  if (!ReadContainer(j, fwhere, &out->container, fault) ||
      !OptionalString(j, "valid_values", fwhere, &out->validValues, fault) ||
      !OptionalString(j, "description", fwhere, &out->description, fault))
    return false;
  auto value = j.find("default");
  if (value != j.end()) {
    // Needs out->container, so the container must have been read by now.
    if (out->container != Container::kNone)
      return Fail(fault, fwhere + ": a container takes no default");
    // Set for an explicit null as well: "default": null gives hasDefault true with a null value,
    // which the flag alone tells apart from no default.
    out->hasDefault = true;
    out->defaultValue = *value;
  }
  return true;
}

bool ReadBases(const json& j, const std::string& where, ClassRecord* out, std::string* fault) {
  auto bases = j.find("bases");
  if (bases == j.end()) return true;
  if (!bases->is_array()) return Fail(fault, where + ": \"bases\" must be an array");
  for (const json& base : *bases) {
    // get_ref throws on a value that is not a string, so is_string has to come first. Whether the
    // base exists is left to SchemaSet, as it may be declared in another file.
    if (!base.is_string() || base.get_ref<const std::string&>().empty())
      return Fail(fault, where + ": a base must be a class name");
    out->bases.push_back(base.get<std::string>());
  }
  return true;
}

bool ReadFields(const json& j, const std::string& where, ClassRecord* out, std::string* fault) {
  auto fields = j.find("fields");
  if (fields == j.end()) return true;
  if (!fields->is_array()) return Fail(fault, where + ": \"fields\" must be an array");
  std::set<std::string> seen;
  for (const json& item : *fields) {
    FieldRecord field;
    if (!ReadField(item, out->name, &field, fault)) return false;
    // The set keeps its own copy of the name, so the field can be moved away below. Clashes with
    // inherited fields are not seen here.
    if (!seen.insert(field.name).second)
      return Fail(fault, where + ": field " + Quoted(field.name) + " given twice");
    out->fields.push_back(std::move(field));
  }
  return true;
}

bool ReadClass(const json& j, std::size_t index, ClassRecord* out, std::string* fault) {
  // The position in the array, counted from 0, identifies the class until its name is known.
  const std::string numbered = "class " + std::to_string(index);
  if (!j.is_object()) return Fail(fault, numbered + " is not an object");
  if (!OptionalString(j, "name", numbered, &out->name, fault)) return false;
  if (out->name.empty()) return Fail(fault, numbered + " has no name");
  const std::string where = "class " + Quoted(out->name);
  // The && chain stops at the first failing step, so the fault text is that of the earliest one
  // and no later step overwrites it.
  return KnownKeys(j, {"name", "bases", "table", "fields"}, where, fault) &&
         OptionalString(j, "table", where, &out->table, fault) && ReadBases(j, where, out, fault) &&
         ReadFields(j, where, out, fault);
}

bool ReadTables(const json& doc, SchemaFile* out, std::string* fault) {
  auto tables = doc.find("tables");
  if (tables == doc.end()) return true;
  if (!tables->is_array()) return Fail(fault, "\"tables\" must be an array");
  // A table listed twice is accepted and kept twice here; SchemaSet drops the repeat when it joins
  // the files.
  for (const json& table : *tables) {
    if (!table.is_string() || table.get_ref<const std::string&>().empty())
      return Fail(fault, "a table name must be a non-empty string");
    out->tables.push_back(table.get<std::string>());
  }
  return true;
}

bool ReadClasses(const json& doc, SchemaFile* out, std::string* fault) {
  auto classes = doc.find("classes");
  if (classes == doc.end()) return true;
  if (!classes->is_array()) return Fail(fault, "\"classes\" must be an array");
  std::set<std::string> seen;
  for (std::size_t i = 0; i < classes->size(); ++i) {
    ClassRecord cls;
    if (!ReadClass((*classes)[i], i, &cls, fault)) return false;
    if (!seen.insert(cls.name).second)
      return Fail(fault, "class " + Quoted(cls.name) + " defined twice");
    out->classes.push_back(std::move(cls));
  }
  return true;
}

}  // namespace

bool ReadSchemaFile(const std::filesystem::path& path, SchemaFile* out, std::string* fault) {
  *out = SchemaFile{};
  out->path = path;
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  // An empty file sets the fail state on text, not on in, so it passes the read check and is
  // reported by the parser as invalid JSON.
  if (in) text << in.rdbuf();
  if (!in || in.bad()) return Fail(fault, "cannot be read");
  json doc;
  try {
    doc = json::parse(text.str());
  } catch (const json::exception& e) {
    return Fail(fault, std::string("not valid JSON: ") + e.what());
  }
  // Without this check a top level of [] would pass as an empty schema: it has no keys to refuse,
  // and find reports both members absent.
  if (!doc.is_object()) return Fail(fault, "the top level must be an object");
  return KnownKeys(doc, {"tables", "classes"}, "top level", fault) && ReadTables(doc, out, fault) &&
         ReadClasses(doc, out, fault);
}

bool ListSchemaFiles(const std::filesystem::path& dir, std::vector<std::filesystem::path>* out,
                     std::string* fault) {
  namespace fs = std::filesystem;
  out->clear();
  std::error_code ec;
  // A failed open or increment sets ec and ends the loop, and ec is tested after it. The type
  // query has its own error code, so one entry that cannot be examined is skipped without failing
  // the listing.
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code typeError;
    if (it->path().extension() == ".json" && it->is_regular_file(typeError))
      out->push_back(it->path());
  }
  if (ec) return Fail(fault, "cannot read the folder: " + ec.message());
  // Directory iteration has no specified order. Sorting makes class indexes, and the file blamed
  // for a duplicate, the same on each run.
  std::sort(out->begin(), out->end(),
            [](const fs::path& a, const fs::path& b) { return a.filename() < b.filename(); });
  return true;
}

}  // namespace varnik::schemareader
