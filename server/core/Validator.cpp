#include "core/Validator.h"

#include <set>

#include "core/Text.h"

namespace varnik::server {

using varnik::v1::Value;

namespace {

const char* KindName(Value::KindCase kind) {
  switch (kind) {
    case Value::kStr:
      return "string";
    case Value::kBoolean:
      return "boolean";
    case Value::kNumber:
      return "number";
    case Value::kUnumber:
      return "unumber";
    case Value::kNumber64:
      return "number64";
    case Value::kUnumber64:
      return "unumber64";
    case Value::kOwned:
      return "owned object";
    case Value::kReference:
      return "reference";
    case Value::kContainer:
      return "container";
    case Value::kOrdered:
      return "ordered container";
    default:
      return "no value";
  }
}

Status Prefixed(const std::string& prefix, const Status& s) {
  return s.ok() ? s : Status(s.code(), prefix + s.message());
}

class Checker {
 public:
  explicit Checker(const SchemaIndex& schema) : m_schema(schema) {}

  Status Fields(const varnik::v1::ClassDef& cls,
                const google::protobuf::RepeatedPtrField<varnik::v1::FieldValue>& fields,
                int depth) {
    std::set<std::string> seen;
    for (const auto& fv : fields) {
      const auto* def = m_schema.FindField(cls, fv.field());
      if (!def)
        return Status(VORN_E_NO_FIELD, "class '" + Bounded(cls.name()) + "' has no field '" +
                                           Bounded(fv.field()) + "'");
      if (!seen.insert(fv.field()).second)
        return Status(VORN_E_INVALID_OBJECT, "field '" + Bounded(fv.field()) + "' given twice");
      VARNIK_RETURN_IF_ERROR(
          Prefixed("field '" + Bounded(fv.field()) + "': ", Field(*def, fv.value(), depth)));
    }
    return Status::Ok();
  }

 private:
  Status Field(const varnik::v1::FieldDef& def, const Value& value, int depth) {
    if (def.container() == varnik::v1::CONTAINER_NONE) return Element(def, value, depth);
    const bool ordered = def.container() == varnik::v1::CONTAINER_ORDERED;
    const auto want = ordered ? Value::kOrdered : Value::kContainer;
    if (value.kind_case() != want)
      return Status(VORN_E_TYPE_MISMATCH, std::string("expected a ") + KindName(want) + ", got " +
                                              KindName(value.kind_case()));
    const auto& elements = ordered ? value.ordered().elements() : value.container().elements();
    for (int i = 0; i < elements.size(); ++i) {
      VARNIK_RETURN_IF_ERROR(
          Prefixed("element " + std::to_string(i) + ": ", Element(def, elements[i], depth)));
    }
    return Status::Ok();
  }

  Status Element(const varnik::v1::FieldDef& def, const Value& value, int depth) {
    const auto want = ElementKind(def.field_type());
    if (value.kind_case() != want)
      return Status(VORN_E_TYPE_MISMATCH, std::string("expected a ") + KindName(want) + ", got " +
                                              KindName(value.kind_case()));
    if (want == Value::kReference) {
      const auto& ref = value.reference();
      // Both parts empty: the reference points nowhere, which a field may hold.
      if (ref.table().empty() && ref.name().empty()) return Status::Ok();
      if (!m_schema.HasTable(ref.table()))
        return Status(VORN_E_NO_TABLE, "reference to unknown table '" + Bounded(ref.table()) + "'");
      if (ref.name().empty()) return Status(VORN_E_NO_NAME, "reference without an object name");
    }
    if (want == Value::kOwned) {
      if (depth + 1 > kMaxOwnedDepth)
        return Status(VORN_E_INVALID_OBJECT, "owned objects nested too deep");
      const auto* cls = m_schema.FindClass(value.owned().class_name());
      if (!cls)
        return Status(VORN_E_NO_CLASS,
                      "unknown class '" + Bounded(value.owned().class_name()) + "'");
      return Fields(*cls, value.owned().fields(), depth + 1);
    }
    return Status::Ok();
  }

  const SchemaIndex& m_schema;
};

}  // namespace

Status ValidateObject(const SchemaIndex& schema, const std::string& table, const std::string& name,
                      const std::string& className, const varnik::v1::ObjectBody& body) {
  if (!schema.HasTable(table))
    return Status(VORN_E_NO_TABLE, "unknown table '" + Bounded(table) + "'");
  if (name.empty()) return Status(VORN_E_NO_NAME, "the object has no name");
  if (name.size() > kMaxNameBytes) return Status(VORN_E_TOO_LARGE, "the object name is too long");
  const auto* cls = schema.FindClass(className);
  if (!cls) return Status(VORN_E_NO_CLASS, "unknown class '" + Bounded(className) + "'");
  if (cls->table() != table) {
    return Status(VORN_E_INVALID_OBJECT, "objects of class '" + Bounded(className) +
                                             "' are not stored in table '" + Bounded(table) + "'");
  }
  return Prefixed("object '" + Bounded(name) + "': ",
                  Checker(schema).Fields(*cls, body.fields(), 0));
}

Status ValidateEncoded(const SchemaIndex& schema, const std::string& table, const std::string& name,
                       const std::string& className, const std::string& encoded,
                       std::string* canonical) {
  if (encoded.size() > kMaxBodyBytes) {
    return Status(VORN_E_TOO_LARGE, "object '" + Bounded(name) + "' is too large (" +
                                        std::to_string(encoded.size()) + " bytes, at most " +
                                        std::to_string(kMaxBodyBytes) + ")");
  }
  varnik::v1::ObjectBody body;
  if (!body.ParseFromString(encoded))
    return Status(VORN_E_INVALID_OBJECT,
                  "object '" + Bounded(name) + "': the field data cannot be decoded");
  VARNIK_RETURN_IF_ERROR(ValidateObject(schema, table, name, className, body));
  body.DiscardUnknownFields();
  body.SerializeToString(canonical);
  return Status::Ok();
}

}  // namespace varnik::server
