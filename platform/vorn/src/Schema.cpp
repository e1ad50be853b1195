/*
 * Turns the schema message into an index of tables, classes and fields that the rest of the client
 * points into. The constructor enters the tables, then the classes by name, then the fields, since
 * each step looks up what the earlier ones stored. AddField works out a field's value type and
 * passes a default on to SetDefault, which keeps it both as a ValueData and as an integer-sized
 * item. Some of those items are addresses inside the FieldInfo itself, so a field must not move
 * once it is filled.
 */
#include "Schema.h"

namespace varnik::vorn {

namespace v1 = varnik::v1;

// References and links share one value type. An unknown type gives VORN_VT_NONE, whose code 0 no
// encoded value can match, because the reader refuses field number 0.
tagVORN_VALUE_TYPE ValueTypeOfField(tagVORN_FIELD_TYPE fieldType) {
  switch (fieldType) {
    case VORN_FT_STRING:
      return VORN_VT_STRING;
    case VORN_FT_NUMBER:
      return VORN_VT_NUMBER;
    case VORN_FT_UNUMBER:
      return VORN_VT_UNUMBER;
    case VORN_FT_NUMBER64:
      return VORN_VT_NUMBER64;
    case VORN_FT_UNUMBER64:
      return VORN_VT_UNUMBER64;
    case VORN_FT_BOOLEAN:
      return VORN_VT_BOOLEAN;
    case VORN_FT_OWNED:
      return VORN_VT_OWNED;
    case VORN_FT_REFERENCE:
    case VORN_FT_LINK:
      return VORN_VT_REFERENCE;
    default:
      return VORN_VT_NONE;
  }
}

// A linear scan for the exact name; null when the class has no such field, which callers turn into
// a failure.
const FieldInfo* ClassInfo::Find(std::string_view fieldName) const {
  for (const FieldInfo& field : fields) {
    if (field.name == fieldName) return &field;
  }
  return nullptr;
}

SchemaIndex::SchemaIndex(const v1::Schema& schema) {
  // Tables first and all at once, so that pointers into m_tables stay valid.
  std::vector<std::string> names(schema.tables().begin(), schema.tables().end());
  for (const v1::ClassDef& def : schema.classes()) {
    if (!def.table().empty()) names.push_back(def.table());
  }
  // Room for the names before duplicates are dropped: A, B, A reserves three and stores two, so
  // push_back never reallocates.
  m_tables.reserve(names.size());
  for (std::string& name : names) {
    if (m_tableByName.count(name) == 0) {
      m_tables.push_back(std::move(name));
      // Keyed from the stored string, as name has been moved from.
      m_tableByName.emplace(m_tables.back(), &m_tables.back());
    }
  }
  // Classes in two passes: an owned default may name a class loaded later.
  for (const v1::ClassDef& def : schema.classes()) {
    auto cls = std::make_unique<ClassInfo>();
    cls->name = def.name();
    // Null for a class without a table; a named one is found because the first pass added it.
    cls->table = def.table().empty() ? nullptr : FindTable(def.table());
    // The pointer stays valid after the move below, which hands over ownership but leaves the
    // ClassInfo where it is.
    m_classByName.emplace(cls->name, cls.get());
    m_classes.push_back(std::move(cls));
  }
  for (int i = 0; i < schema.classes_size(); ++i) {
    // Each definition added one class in the same order, so index i means the same class in both
    // lists.
    ClassInfo* cls = m_classes[i].get();
    // Reserved in full because SetDefault stores addresses within the fields; growing the vector
    // would leave them dangling.
    cls->fields.reserve(schema.classes(i).fields_size());
    for (const v1::FieldDef& def : schema.classes(i).fields()) AddField(cls, def);
  }
}

void SchemaIndex::AddField(ClassInfo* cls, const v1::FieldDef& def) {
  FieldInfo& field = cls->fields.emplace_back();
  field.name = def.name();
  field.fieldType = static_cast<tagVORN_FIELD_TYPE>(def.field_type());
  field.container = def.container();
  field.validValues = def.valid_values();
  field.description = def.description();
  switch (field.container) {
    case v1::CONTAINER_UNORDERED:
      field.valueType = VORN_VT_CONTAINER;
      break;
    case v1::CONTAINER_ORDERED:
      field.valueType = VORN_VT_ORDERED;
      break;
    default:
      field.valueType = ValueTypeOfField(field.fieldType);
      break;
  }
  // A default on a container field is ignored; a container without a value is handed out empty.
  if (def.has_default_value() && !field.IsContainer()) SetDefault(&field, def.default_value());
}

namespace {

// Lets a numeric default be written in a different number kind than its field. Kinds that are not
// numeric or boolean count as 0.
int64_t AsSigned(const v1::Value& v) {
  switch (v.kind_case()) {
    case v1::Value::kNumber:
      return v.number();
    case v1::Value::kUnumber:
      return v.unumber();
    case v1::Value::kNumber64:
      return v.number64();
    case v1::Value::kUnumber64:
      // Values above the signed maximum wrap, so 2^64 - 1 becomes -1; casting back to uint64_t
      // restores them.
      return static_cast<int64_t>(v.unumber64());
    case v1::Value::kBoolean:
      return v.boolean() ? 1 : 0;
    default:
      return 0;
  }
}

}  // namespace

void SchemaIndex::SetDefault(FieldInfo* field, const v1::Value& value) {
  field->hasDefault = true;
  switch (field->fieldType) {
    case VORN_FT_STRING:
      field->defaultValue = value.str();
      // Points into the field's own copy, not into the message, which need not live as long as the
      // index. An empty string is given as 0.
      field->defaultItem =
          value.str().empty()
              ? 0
              : reinterpret_cast<intptr_t>(std::get<std::string>(field->defaultValue).c_str());
      break;
    case VORN_FT_NUMBER: {
      // Keeps the low 32 bits: a default of 4294967297 becomes 1.
      auto n = static_cast<int32_t>(AsSigned(value));
      field->defaultValue = n;
      field->defaultItem = n;
      break;
    }
    case VORN_FT_UNUMBER: {
      auto n = static_cast<uint32_t>(AsSigned(value));
      field->defaultValue = n;
      field->defaultItem = static_cast<intptr_t>(n);
      break;
    }
    case VORN_FT_NUMBER64:
      field->default64 = AsSigned(value);
      field->defaultValue = field->default64;
      // A 64-bit default is passed by address, with 0 standing for a default of zero.
      field->defaultItem = field->default64 ? reinterpret_cast<intptr_t>(&field->default64) : 0;
      break;
    case VORN_FT_UNUMBER64:
      // An unsigned default is taken as it is; other kinds go through AsSigned, so -1 becomes 2^64
      // - 1.
      field->defaultU64 = value.kind_case() == v1::Value::kUnumber64
                              ? value.unumber64()
                              : static_cast<uint64_t>(AsSigned(value));
      field->defaultValue = field->defaultU64;
      field->defaultItem = field->defaultU64 ? reinterpret_cast<intptr_t>(&field->defaultU64) : 0;
      break;
    case VORN_FT_BOOLEAN: {
      bool b = AsSigned(value) != 0;
      field->defaultValue = b;
      field->defaultItem = b ? 1 : 0;
      break;
    }
    case VORN_FT_REFERENCE:
    case VORN_FT_LINK: {
      RefValue ref{value.reference().table(), value.reference().name()};
      // Name N in table T gives "N ('T' table)". The text and the empty check both need ref before
      // it is moved from.
      field->defaultText = ref.name + " ('" + ref.table + "' table)";
      bool empty = ref.table.empty() && ref.name.empty();
      field->defaultValue = std::move(ref);
      field->defaultItem = empty ? 0 : reinterpret_cast<intptr_t>(field->defaultText.c_str());
      break;
    }
    case VORN_FT_OWNED:
      // Only the class is kept. Materialise makes a new object of it for each copy that needs one,
      // so copies do not share a default.
      field->defaultClass = FindClass(value.owned().class_name());
      break;
    default:
      // Takes back the flag set at the top, since no default could be stored for this type.
      field->hasDefault = false;
      break;
  }
}

// The result points into m_tables and is null for an unknown name.
const std::string* SchemaIndex::FindTable(const std::string& name) const {
  auto it = m_tableByName.find(name);
  return it == m_tableByName.end() ? nullptr : it->second;
}

const ClassInfo* SchemaIndex::FindClass(std::string_view name) const {
  auto it = m_classByName.find(name);
  return it == m_classByName.end() ? nullptr : it->second;
}

}  // namespace varnik::vorn
