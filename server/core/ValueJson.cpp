#include "core/ValueJson.h"

#include <charconv>
#include <cstdint>
#include <limits>

namespace varnik::server {

using nlohmann::json;
using varnik::v1::Value;

namespace {

constexpr int kMaxJsonDepth = 32;

Status Mismatch(const std::string& what) {
  return Status(VORN_E_TYPE_MISMATCH, "expected " + what);
}

// Reads a JSON integer, or for 64-bit types a decimal string, as a signed
// 128-bit-safe pair: negative flag and magnitude.
Status ReadInteger(const json& j, bool allowString, bool* negative, uint64_t* magnitude) {
  if (j.is_number_unsigned()) {
    *negative = false;
    *magnitude = j.get<uint64_t>();
    return Status::Ok();
  }
  if (j.is_number_integer()) {
    int64_t v = j.get<int64_t>();
    *negative = v < 0;
    *magnitude = v < 0 ? uint64_t(0) - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
    return Status::Ok();
  }
  if (allowString && j.is_string()) {
    const std::string& s = j.get_ref<const std::string&>();
    const char* begin = s.data();
    const char* end = s.data() + s.size();
    *negative = begin != end && *begin == '-';
    if (*negative) ++begin;
    auto [ptr, ec] = std::from_chars(begin, end, *magnitude);
    if (begin == end || ec == std::errc::invalid_argument || ptr != end)
      return Mismatch("a decimal number");
    if (ec == std::errc::result_out_of_range)
      return Status(VORN_E_OUT_OF_RANGE, "number out of range: " + s);
    return Status::Ok();
  }
  return Mismatch(allowString ? "an integer or a decimal string" : "an integer");
}

// Checks the value against [-minMagnitude, max] and gives it as int64 bits.
Status InRange(bool negative, uint64_t magnitude, uint64_t minMagnitude, uint64_t max,
               const char* type, uint64_t* bits) {
  if ((negative && magnitude > minMagnitude) || (!negative && magnitude > max)) {
    return Status(VORN_E_OUT_OF_RANGE, std::string("number out of the range of ") + type + ": " +
                                           (negative ? "-" : "") + std::to_string(magnitude));
  }
  *bits = negative ? uint64_t(0) - magnitude : magnitude;
  return Status::Ok();
}

Status NumberFromJson(int fieldType, const json& j, Value* out) {
  bool neg = false;
  uint64_t mag = 0, bits = 0;
  const bool is64 = fieldType == 4 || fieldType == 5;
  VARNIK_RETURN_IF_ERROR(ReadInteger(j, is64, &neg, &mag));
  switch (fieldType) {
    case 2:
      VARNIK_RETURN_IF_ERROR(InRange(neg, mag, 1ull << 31, (1ull << 31) - 1, "number", &bits));
      out->set_number(static_cast<int32_t>(static_cast<int64_t>(bits)));
      break;
    case 3:
      VARNIK_RETURN_IF_ERROR(InRange(neg, mag, 0, 0xFFFFFFFFull, "unumber", &bits));
      out->set_unumber(static_cast<uint32_t>(bits));
      break;
    case 4:
      VARNIK_RETURN_IF_ERROR(InRange(neg, mag, 1ull << 63, (1ull << 63) - 1, "number64", &bits));
      out->set_number64(static_cast<int64_t>(bits));
      break;
    default:
      VARNIK_RETURN_IF_ERROR(
          InRange(neg, mag, 0, std::numeric_limits<uint64_t>::max(), "unumber64", &bits));
      out->set_unumber64(bits);
      break;
  }
  return Status::Ok();
}

Status ReferenceFromJson(const SchemaIndex* schema, const json& j, Value* out) {
  if (!j.is_object() || !j.contains("table") || !j.contains("name") || !j["table"].is_string() ||
      !j["name"].is_string() || j.size() != 2)
    return Mismatch("a reference {\"table\": T, \"name\": N}");
  const std::string& table = j["table"].get_ref<const std::string&>();
  if (schema && !schema->HasTable(table))
    return Status(VORN_E_NO_TABLE, "reference to unknown table '" + table + "'");
  auto* ref = out->mutable_reference();
  ref->set_table(table);
  ref->set_name(j["name"].get<std::string>());
  return Status::Ok();
}

Status OwnedFromJson(const SchemaIndex* schema, const json& j, int depth, Value* out);

Status ElementAt(const SchemaIndex* schema, int fieldType, const json& j, int depth, Value* out) {
  switch (fieldType) {
    case 1:
      if (!j.is_string()) return Mismatch("a string");
      out->set_str(j.get<std::string>());
      return Status::Ok();
    case 2:
    case 3:
    case 4:
    case 5:
      return NumberFromJson(fieldType, j, out);
    case 6:
      if (!j.is_boolean()) return Mismatch("true or false");
      out->set_boolean(j.get<bool>());
      return Status::Ok();
    case 7:
      return OwnedFromJson(schema, j, depth, out);
    case 8:
    case 9:
      return ReferenceFromJson(schema, j, out);
    default:
      return Status(VORN_E_TYPE_MISMATCH, "unknown field type " + std::to_string(fieldType));
  }
}

Status FieldsAt(const SchemaIndex& schema, const varnik::v1::ClassDef& cls, const json& fields,
                int depth, varnik::v1::ObjectBody* out);

Status OwnedFromJson(const SchemaIndex* schema, const json& j, int depth, Value* out) {
  if (!j.is_object() || !j.contains("class") || !j["class"].is_string())
    return Mismatch("an owned object {\"class\": C, ...}");
  for (const auto& [key, value] : j.items()) {
    if (key != "class" && key != "name" && key != "fields")
      return Status(VORN_E_TYPE_MISMATCH, "unknown key '" + key + "' in an owned object");
  }
  if (depth >= kMaxJsonDepth) return Status(VORN_E_INVALID_OBJECT, "owned objects nested too deep");
  auto* owned = out->mutable_owned();
  owned->set_class_name(j["class"].get<std::string>());
  if (j.contains("name")) {
    if (!j["name"].is_string()) return Mismatch("a string as the owned object's name");
    owned->set_name(j["name"].get<std::string>());
  }
  const json empty = json::object();
  const json& fields = j.contains("fields") ? j["fields"] : empty;
  if (!schema) {
    if (!fields.empty())
      return Status(VORN_E_TYPE_MISMATCH, "a default owned object has no fields");
    return Status::Ok();
  }
  const auto* cls = schema->FindClass(owned->class_name());
  if (!cls) return Status(VORN_E_NO_CLASS, "unknown class '" + owned->class_name() + "'");
  varnik::v1::ObjectBody body;
  VARNIK_RETURN_IF_ERROR(FieldsAt(*schema, *cls, fields, depth + 1, &body));
  *owned->mutable_fields() = std::move(*body.mutable_fields());
  return Status::Ok();
}

Status FieldValueAt(const SchemaIndex& schema, const varnik::v1::FieldDef& field, const json& j,
                    int depth, Value* out) {
  if (field.container() == varnik::v1::CONTAINER_NONE)
    return ElementAt(&schema, field.field_type(), j, depth, out);
  if (!j.is_array()) return Mismatch("an array for a container field");
  auto* cntr = field.container() == varnik::v1::CONTAINER_ORDERED ? out->mutable_ordered()
                                                                  : out->mutable_container();
  for (size_t i = 0; i < j.size(); ++i) {
    Status s = ElementAt(&schema, field.field_type(), j[i], depth, cntr->add_elements());
    if (!s.ok()) return Status(s.code(), "element " + std::to_string(i) + ": " + s.message());
  }
  return Status::Ok();
}

Status FieldsAt(const SchemaIndex& schema, const varnik::v1::ClassDef& cls, const json& fields,
                int depth, varnik::v1::ObjectBody* out) {
  if (!fields.is_object()) return Mismatch("an object of fields");
  for (const auto& [name, value] : fields.items()) {
    const auto* field = schema.FindField(cls, name);
    if (!field)
      return Status(VORN_E_NO_FIELD, "class '" + cls.name() + "' has no field '" + name + "'");
    auto* fv = out->add_fields();
    fv->set_field(name);
    Status s = FieldValueAt(schema, *field, value, depth, fv->mutable_value());
    if (!s.ok()) return Status(s.code(), "field '" + name + "': " + s.message());
  }
  return Status::Ok();
}

}  // namespace

Status ElementFromJson(const SchemaIndex* schema, int fieldType, const json& json,
                       varnik::v1::Value* out) {
  return ElementAt(schema, fieldType, json, 0, out);
}

Status FieldValueFromJson(const SchemaIndex& schema, const varnik::v1::FieldDef& field,
                          const json& json, varnik::v1::Value* out) {
  return FieldValueAt(schema, field, json, 0, out);
}

Status FieldsFromJson(const SchemaIndex& schema, const varnik::v1::ClassDef& cls,
                      const json& fields, varnik::v1::ObjectBody* out) {
  return FieldsAt(schema, cls, fields, 0, out);
}

Status ObjectFromJson(const SchemaIndex& schema, const json& object,
                      varnik::v1::ObjectRecord* out) {
  if (!object.is_object()) return Mismatch("an object");
  for (const char* key : {"table", "name", "class"}) {
    if (!object.contains(key) || !object[key].is_string())
      return Status(VORN_E_INVALID_OBJECT, std::string("missing or non-text \"") + key + "\"");
  }
  out->set_table(object["table"].get<std::string>());
  out->set_name(object["name"].get<std::string>());
  out->set_class_name(object["class"].get<std::string>());
  const auto* cls = schema.FindClass(out->class_name());
  if (!cls) return Status(VORN_E_NO_CLASS, "unknown class '" + out->class_name() + "'");
  varnik::v1::ObjectBody body;
  if (object.contains("fields"))
    VARNIK_RETURN_IF_ERROR(FieldsFromJson(schema, *cls, object["fields"], &body));
  out->set_body(body.SerializeAsString());
  return Status::Ok();
}

}  // namespace varnik::server
