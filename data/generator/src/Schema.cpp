#include "Schema.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <set>
#include <unordered_set>

namespace varnik::generator {
namespace {

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

bool Fail(std::string* error, const std::string& text) {
  if (error) *error = text;
  return false;
}

Container ParseContainer(const std::string& text, bool* ok) {
  *ok = true;
  if (text.empty() || text == "none") return Container::kNone;
  if (text == "container") return Container::kUnordered;
  if (text == "ordered") return Container::kOrdered;
  *ok = false;
  return Container::kNone;
}

bool ReadField(const nlohmann::json& j, FieldDef* field, std::string* error) {
  if (!j.is_object() || !j.contains("name") || !j["name"].is_string() || !j.contains("type") ||
      !j["type"].is_number_integer())
    return Fail(error, "a field needs a name and an integer type");
  field->name = j["name"].get<std::string>();
  field->type = j["type"].get<int>();
  if (field->type < kString || field->type > kLink)
    return Fail(error, "field " + field->name + " has an unknown type");
  bool ok = true;
  field->container = ParseContainer(j.value("container", std::string("none")), &ok);
  if (!ok) return Fail(error, "field " + field->name + " has an unknown container kind");
  field->valid_values = j.value("valid_values", std::string());
  field->has_default = j.contains("default");
  return true;
}

bool ReadFile(const std::filesystem::path& path, nlohmann::json* out, std::string* error) {
  std::ifstream in(path);
  if (!in) return Fail(error, "cannot read " + path.string());
  *out = nlohmann::json::parse(in, nullptr, false);
  if (out->is_discarded() || !out->is_object())
    return Fail(error, path.filename().string() + " is not a JSON object");
  return true;
}

}  // namespace

std::unique_ptr<Schema> Schema::Load(const std::filesystem::path& dir, std::string* error) {
  std::vector<std::filesystem::path> files;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(dir, ec))
    if (entry.path().extension() == ".json") files.push_back(entry.path());
  if (ec) {
    Fail(error, "cannot list " + dir.string());
    return nullptr;
  }
  std::sort(files.begin(), files.end());

  std::unique_ptr<Schema> schema(new Schema);
  std::unordered_set<std::string> seen_tables;
  auto add_table = [&](const std::string& t) {
    if (!t.empty() && seen_tables.insert(Lower(t)).second) schema->tables_.push_back(t);
  };
  for (const auto& path : files) {
    nlohmann::json doc;
    if (!ReadFile(path, &doc, error)) return nullptr;
    for (const auto& t : doc.value("tables", nlohmann::json::array()))
      if (t.is_string()) add_table(t.get<std::string>());
    for (const auto& c : doc.value("classes", nlohmann::json::array())) {
      ClassDef cls;
      if (!c.is_object() || !c.contains("name") || !c["name"].is_string()) {
        Fail(error, path.filename().string() + ": a class needs a name");
        return nullptr;
      }
      cls.name = c["name"].get<std::string>();
      cls.bases = c.value("bases", std::vector<std::string>());
      cls.table = c.value("table", std::string());
      for (const auto& f : c.value("fields", nlohmann::json::array())) {
        FieldDef field;
        if (!ReadField(f, &field, error)) {
          if (error) *error = cls.name + ": " + *error;
          return nullptr;
        }
        cls.own_fields.push_back(std::move(field));
      }
      if (!schema->class_index_.emplace(cls.name, schema->classes_.size()).second) {
        Fail(error, "class " + cls.name + " is defined twice");
        return nullptr;
      }
      add_table(cls.table);
      schema->classes_.push_back(std::move(cls));
    }
  }
  if (!schema->Resolve(error)) return nullptr;
  return schema;
}

bool Schema::Resolve(std::string* error) {
  derived_.assign(classes_.size(), {});
  for (std::size_t i = 0; i < classes_.size(); ++i)
    for (const auto& base : classes_[i].bases) {
      int b = FindClass(base);
      if (b < 0) return Fail(error, "class " + classes_[i].name + " has unknown base " + base);
      derived_[b].push_back(static_cast<int>(i));
    }
  // 0 unvisited, 1 in progress (a cycle when met again), 2 done.
  std::vector<int> state(classes_.size(), 0);
  for (std::size_t i = 0; i < classes_.size(); ++i)
    if (!ResolveClass(i, state, error)) return false;
  return true;
}

bool Schema::ResolveClass(std::size_t index, std::vector<int>& state, std::string* error) {
  if (state[index] == 2) return true;
  ClassDef& cls = classes_[index];
  if (state[index] == 1) return Fail(error, "class " + cls.name + " derives from itself");
  state[index] = 1;
  std::set<std::string> names;
  auto add = [&](const FieldDef* f) {
    // A field reached along two paths (a diamond) counts once.
    if (std::find(cls.fields.begin(), cls.fields.end(), f) != cls.fields.end()) return true;
    if (!names.insert(f->name).second)
      return Fail(error, "class " + cls.name + " has field " + f->name + " twice");
    cls.fields.push_back(f);
    return true;
  };
  for (const auto& base : cls.bases) {
    auto b = static_cast<std::size_t>(FindClass(base));
    if (!ResolveClass(b, state, error)) return false;
    for (const FieldDef* f : classes_[b].fields)
      if (!add(f)) return false;
  }
  for (const FieldDef& f : cls.own_fields)
    if (!add(&f)) return false;
  state[index] = 2;
  return true;
}

int Schema::FindClass(const std::string& name) const {
  auto it = class_index_.find(name);
  return it == class_index_.end() ? -1 : it->second;
}

int Schema::FindTable(const std::string& name) const {
  const std::string wanted = Lower(name);
  for (std::size_t i = 0; i < tables_.size(); ++i)
    if (Lower(tables_[i]) == wanted) return static_cast<int>(i);
  return -1;
}

std::vector<int> Schema::SelfAndDerived(int cls) const {
  std::vector<int> out{cls};
  for (std::size_t i = 0; i < out.size(); ++i)
    for (int d : derived_[out[i]])
      if (std::find(out.begin(), out.end(), d) == out.end()) out.push_back(d);
  return out;
}

}  // namespace varnik::generator
