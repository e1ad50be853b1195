/*
 * Indexes a schema once in the constructor, after which look-ups only read the finished maps. The
 * maps hold pointers into m_schema, so it must not change or move once indexed. The build runs in
 * stages: classes and fields, then ancestors, then field rules, each relying on the one before.
 */
#include "core/SchemaIndex.h"

namespace varnik::server {

using varnik::v1::Value;

SchemaIndex::SchemaIndex(varnik::v1::Schema schema) : m_schema(std::move(schema)) {
  for (const auto& cls : m_schema.classes()) {
    ClassEntry& entry = m_classes[cls.name()];
    entry.def = &cls;
    for (const auto& field : cls.fields()) {
      entry.fields.emplace(field.name(), &field);
      m_fieldNames.emplace(field.name(), 0);
    }
  }
  for (const auto& table : m_schema.tables()) m_tables.emplace(table, 0);
  // Waits until all classes are indexed, because a class may be listed before its base.
  for (auto& [name, entry] : m_classes) CollectAncestors(name, &entry.ancestors);
  for (const auto& cls : m_schema.classes()) {
    for (const auto& field : cls.fields()) {
      // A second pass, since ReadRules needs the ancestors of every class. Fields with the same
      // text share one FieldRules, and pointers to it stay valid because a std::map does not move
      // its elements.
      auto it = m_rulesByText.find(field.valid_values());
      if (it == m_rulesByText.end())
        it = m_rulesByText.emplace(field.valid_values(), ReadRules(field.valid_values())).first;
      m_fieldRules.emplace(&field, &it->second);
    }
  }
}

// The loader refuses cycles and unknown bases; the guard only keeps a
// hand-made schema from looping.
void SchemaIndex::CollectAncestors(const std::string& name, std::set<std::string>* out) const {
  auto it = m_classes.find(name);
  if (it == m_classes.end()) return;
  for (const auto& base : it->second.def->bases()) {
    // Only a base not seen before is followed, so one reached along two paths is walked once.
    if (out->insert(base).second) CollectAncestors(base, out);
  }
}

FieldRules SchemaIndex::ReadRules(std::string_view validValues) const {
  FieldRules rules;
  rules.bounds = varnik::rules::Bounds::FromText(validValues);
  rules.words = varnik::rules::WordList::FromText(validValues);
  const auto list = varnik::rules::ClassList::FromText(validValues);
  rules.restrictsClasses = list.Restricts();
  rules.allowsNull = list.AllowsNull();
  // Here classes and tables stay empty, which means no limit and not that nothing is allowed.
  // Callers must look at restrictsClasses first.
  if (!rules.restrictsClasses) return rules;
  const std::set<std::string, std::less<>> named(list.names.begin(), list.names.end());
  for (const auto& [name, entry] : m_classes) {
    // A class is allowed when it or any ancestor is named. If the text names A and B derives from
    // A, both enter classes, and their tables, where set, enter tables.
    bool allowed = named.count(name) > 0;
    for (const auto& base : entry.ancestors) allowed = allowed || named.count(base) > 0;
    if (!allowed) continue;
    rules.classes.insert(name);
    if (!entry.def->table().empty()) rules.tables.insert(entry.def->table());
  }
  return rules;
}

const varnik::v1::ClassDef* SchemaIndex::FindClass(std::string_view name) const {
  auto it = m_classes.find(name);
  return it == m_classes.end() ? nullptr : it->second.def;
}

const varnik::v1::FieldDef* SchemaIndex::FindField(const varnik::v1::ClassDef& cls,
                                                   std::string_view field) const {
  // The class is found again by its name, so an unknown name gives null like an unknown field.
  auto it = m_classes.find(cls.name());
  if (it == m_classes.end()) return nullptr;
  auto fit = it->second.fields.find(field);
  return fit == it->second.fields.end() ? nullptr : fit->second;
}

bool SchemaIndex::HasTable(std::string_view table) const {
  return m_tables.find(table) != m_tables.end();
}

bool SchemaIndex::AnyClassHasField(std::string_view field) const {
  return m_fieldNames.find(field) != m_fieldNames.end();
}

// Rules are keyed by the field's address, not its name. A copy of a FieldDef is not found, and
// at() then throws.
const FieldRules& SchemaIndex::RulesOf(const varnik::v1::FieldDef& field) const {
  return *m_fieldRules.at(&field);
}

// Types 8 and 9 are both held as references.
Value::KindCase ElementKind(int fieldType) {
  switch (fieldType) {
    case 1:
      return Value::kStr;
    case 2:
      return Value::kNumber;
    case 3:
      return Value::kUnumber;
    case 4:
      return Value::kNumber64;
    case 5:
      return Value::kUnumber64;
    case 6:
      return Value::kBoolean;
    case 7:
      return Value::kOwned;
    case 8:
    case 9:
      return Value::kReference;
    default:
      return Value::KIND_NOT_SET;
  }
}

}  // namespace varnik::server
