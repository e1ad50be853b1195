/*
 * Indexes one schema by class name, by class and field name, and by table name when constructed,
 * and answers lookups from those maps. The schema is moved into the member first because the maps
 * point at its messages, which must live as long as they do.
 */
#include "objectjson/SchemaView.h"

namespace varnik::objectjson {

SchemaLookup::SchemaLookup(varnik::v1::Schema schema) : m_schema(std::move(schema)) {
  for (const auto& cls : m_schema.classes()) {
    m_classes.emplace(cls.name(), &cls);
    for (const auto& field : cls.fields()) m_fields.emplace(std::pair(&cls, field.name()), &field);
  }
  for (int i = 0; i < m_schema.tables_size(); ++i) m_tables.emplace(m_schema.tables(i), i);
}

const varnik::v1::ClassDef* SchemaLookup::FindClass(std::string_view name) const {
  auto it = m_classes.find(name);
  return it == m_classes.end() ? nullptr : it->second;
}

const varnik::v1::FieldDef* SchemaLookup::FindField(const varnik::v1::ClassDef& cls,
                                                    std::string_view field) const {
  // The key holds the class's address, so cls must come from this lookup's own schema; an equal
  // copy finds nothing.
  auto it = m_fields.find(std::pair(&cls, std::string(field)));
  return it == m_fields.end() ? nullptr : it->second;
}

bool SchemaLookup::HasTable(std::string_view table) const { return m_tables.count(table) != 0; }

}  // namespace varnik::objectjson
