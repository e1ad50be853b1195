/*
 * Builds look-up tables over a schema once, in the constructor, and answers every later query from
 * them. The constructor works in passes: it gathers and sorts each class's fields, then collects
 * ancestors, then attaches value rules to each field. The tables hold pointers into the schema
 * message and into each other rather than copies, so results stay valid only as long as the index.
 * Finders return null for an unknown name instead of failing.
 */
#include "core/SchemaIndex.h"

#include <algorithm>

namespace varnik::server {

using varnik::v1::Value;

SchemaIndex::SchemaIndex(varnik::v1::Schema schema) : m_schema(std::move(schema)) {
  for (const auto& cls : m_schema.classes()) {
    ClassFields& fields = m_classes[cls.name()].fields;
    // Points into m_schema, not the moved-from parameter, so m_schema must never change after
    // this.
    fields.m_def = &cls;
    for (const auto& field : cls.fields()) {
      // A name given twice keeps its first definition.
      if (!fields.m_byName.emplace(field.name(), 0).second) continue;
      // The null rules and index 0 are placeholders that later passes fill in.
      fields.m_fields.push_back({&field, nullptr, 0});
      m_fieldNames.emplace(field.name(), 0);
    }
    std::sort(
        fields.m_fields.begin(), fields.m_fields.end(),
        [](const ClassField& a, const ClassField& b) { return a.def->name() < b.def->name(); });
    // Positions are final only after the sort: fields declared as b, a end with a at 0 and b at 1,
    // in both the entry and m_byName.
    for (int i = 0; i < fields.size(); ++i) {
      fields.m_fields[static_cast<size_t>(i)].index = i;
      fields.m_byName[fields.m_fields[static_cast<size_t>(i)].def->name()] = i;
    }
  }
  for (const auto& table : m_schema.tables()) m_tables.emplace(table, 0);
  for (auto& [name, entry] : m_classes) CollectAncestors(name, &entry.ancestors);
  // The rules widen class names through every class's ancestors, so they
  // are read once all are known.
  for (auto& [name, entry] : m_classes) {
    for (ClassField& field : entry.fields.m_fields) {
      const std::string& text = field.def->valid_values();
      auto it = m_rulesByText.find(text);
      if (it == m_rulesByText.end()) it = m_rulesByText.emplace(text, ReadRules(text)).first;
      // Map nodes stay put as further texts are added, so this pointer holds, and fields with
      // equal text share one FieldRules.
      field.rules = &it->second;
    }
  }
}

const ClassField* ClassFields::Find(std::string_view name, const ClassField* after) const {
  // After a hit at index 2, slot 3 is tried first; a skipped, repeated or out-of-order name falls
  // through to the map.
  const size_t next = after ? static_cast<size_t>(after->index) + 1 : 0;
  if (next < m_fields.size() && m_fields[next].def->name() == name) return &m_fields[next];
  auto it = m_byName.find(name);
  return it == m_byName.end() ? nullptr : &m_fields[static_cast<size_t>(it->second)];
}

// The loader refuses cycles and unknown bases; the guard only keeps a
// hand-made schema from looping.
void SchemaIndex::CollectAncestors(const std::string& name, std::set<std::string>* out) const {
  auto it = m_classes.find(name);
  if (it == m_classes.end()) return;
  for (const auto& base : it->second.fields.def().bases()) {
    // A base reached by two routes is walked once. An unknown base is still recorded, but the walk
    // ends there.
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
  // Here empty sets mean no limit, while with restrictsClasses true they admit nothing, so read
  // the flag first.
  if (!rules.restrictsClasses) return rules;
  const std::set<std::string, std::less<>> named(list.names.begin(), list.names.end());
  for (const auto& [name, entry] : m_classes) {
    bool allowed = named.count(name) > 0;
    // If only A is named and B derives from A, B is let in through its ancestors.
    for (const auto& base : entry.ancestors) allowed = allowed || named.count(base) > 0;
    if (!allowed) continue;
    rules.classes.insert(name);
    const std::string& table = entry.fields.def().table();
    if (!table.empty()) rules.tables.insert(table);
  }
  return rules;
}

const varnik::v1::ClassDef* SchemaIndex::FindClass(std::string_view name) const {
  const ClassFields* fields = FindClassFields(name);
  return fields ? &fields->def() : nullptr;
}

const ClassFields* SchemaIndex::FindClassFields(std::string_view name) const {
  auto it = m_classes.find(name);
  return it == m_classes.end() ? nullptr : &it->second.fields;
}

const varnik::v1::FieldDef* SchemaIndex::FindField(const varnik::v1::ClassDef& cls,
                                                   std::string_view field) const {
  // Goes by the class's name, so the result always points into this index's own schema.
  const ClassFields* fields = FindClassFields(cls.name());
  const ClassField* found = fields ? fields->Find(field) : nullptr;
  return found ? found->def : nullptr;
}

bool SchemaIndex::HasTable(std::string_view table) const {
  return m_tables.find(table) != m_tables.end();
}

bool SchemaIndex::AnyClassHasField(std::string_view field) const {
  return m_fieldNames.find(field) != m_fieldNames.end();
}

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
