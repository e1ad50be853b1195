/*
 * Turns JSON into protobuf values, fields and object records, checking values against the field
 * types and classes they are meant for. ElementAt converts one value, FieldValueAt adds arrays for
 * container fields, FieldsAt walks an object of fields, and OwnedFromJson leads back to FieldsAt,
 * so the four recurse with a shared depth count that the public functions start at 0. Conversion
 * stops at the first error, and the error text gains a field name or element index on its way out.
 * The output may then be partly filled, so a caller should use it only on success.
 */
#include <charconv>
#include <cstdint>
#include <limits>

#include "objectjson/ObjectJson.h"

namespace varnik::objectjson {

using nlohmann::json;
using varnik::v1::Value;

namespace {

// Counts owned objects inside one another; arrays add nothing. The outermost sits at depth 0, so
// 32 levels pass and one at depth 32 is refused, which bounds the recursion.
constexpr int kMaxJsonDepth = 32;

Outcome Mismatch(const std::string& what) {
  return Outcome(VORN_E_TYPE_MISMATCH, "expected " + what);
}

// Reads a JSON integer, or for 64-bit types a decimal string, as a signed
// 128-bit-safe pair: negative flag and magnitude.
Outcome ReadInteger(const json& j, bool allowString, bool* negative, uint64_t* magnitude) {
  // Asked first because is_number_integer() is also true for unsigned values, and one above the
  // int64_t maximum would turn negative if read as signed. A float such as 1.0 matches neither
  // test and is refused.
  if (j.is_number_unsigned()) {
    *negative = false;
    *magnitude = j.get<uint64_t>();
    return Outcome::Ok();
  }
  if (j.is_number_integer()) {
    // The magnitude is taken in unsigned arithmetic, so the lowest int64_t gives 2^63 without
    // signed overflow.
    int64_t v = j.get<int64_t>();
    *negative = v < 0;
    *magnitude = v < 0 ? uint64_t(0) - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
    return Outcome::Ok();
  }
  if (allowString && j.is_string()) {
    const std::string& s = j.get_ref<const std::string&>();
    const char* begin = s.data();
    const char* end = s.data() + s.size();
    *negative = begin != end && *begin == '-';
    // The sign is stepped over because from_chars for an unsigned type accepts none. "-5" gives
    // magnitude 5, while "-", "--5", "+5" and "" end as a mismatch.
    if (*negative) ++begin;
    auto [ptr, ec] = std::from_chars(begin, end, *magnitude);
    // Tested before the range, so text with anything after its digits is a mismatch even when the
    // digits overflow. 18446744073709551616 alone, which is 2^64, is reported as out of range.
    if (begin == end || ec == std::errc::invalid_argument || ptr != end)
      return Mismatch("a decimal number");
    if (ec == std::errc::result_out_of_range)
      return Outcome(VORN_E_OUT_OF_RANGE, "number out of range: " + s);
    return Outcome::Ok();
  }
  return Mismatch(allowString ? "an integer or a decimal string" : "an integer");
}

// Checks the value against [-minMagnitude, max] and gives it as int64 bits.
Outcome InRange(bool negative, uint64_t magnitude, uint64_t minMagnitude, uint64_t max,
                const char* type, uint64_t* bits) {
  // Sign and magnitude are compared separately, as no 64-bit type holds both -2^63 and 2^64-1. For
  // "number", -2147483648 passes and 2147483648 does not. With minMagnitude 0, a negative zero is
  // the only negative input that gets through.
  if ((negative && magnitude > minMagnitude) || (!negative && magnitude > max)) {
    return Outcome(VORN_E_OUT_OF_RANGE, std::string("number out of the range of ") + type + ": " +
                                            (negative ? "-" : "") + std::to_string(magnitude));
  }
  *bits = negative ? uint64_t(0) - magnitude : magnitude;
  return Outcome::Ok();
}

Outcome NumberFromJson(int fieldType, const json& j, Value* out) {
  bool neg = false;
  uint64_t mag = 0, bits = 0;
  const bool is64 = fieldType == 4 || fieldType == 5;
  OBJECTJSON_RETURN_IF_ERROR(ReadInteger(j, is64, &neg, &mag));
  switch (fieldType) {
    case 2:
      OBJECTJSON_RETURN_IF_ERROR(InRange(neg, mag, 1ull << 31, (1ull << 31) - 1, "number", &bits));
      // The bits are two's complement: -5 arrives as 2^64-5, becomes -5 as int64_t and then fits
      // int32_t.
      out->set_number(static_cast<int32_t>(static_cast<int64_t>(bits)));
      break;
    case 3:
      OBJECTJSON_RETURN_IF_ERROR(InRange(neg, mag, 0, 0xFFFFFFFFull, "unumber", &bits));
      out->set_unumber(static_cast<uint32_t>(bits));
      break;
    case 4:
      OBJECTJSON_RETURN_IF_ERROR(
          InRange(neg, mag, 1ull << 63, (1ull << 63) - 1, "number64", &bits));
      out->set_number64(static_cast<int64_t>(bits));
      break;
    default:
      OBJECTJSON_RETURN_IF_ERROR(
          InRange(neg, mag, 0, std::numeric_limits<uint64_t>::max(), "unumber64", &bits));
      out->set_unumber64(bits);
      break;
  }
  return Outcome::Ok();
}

Outcome ReferenceFromJson(const SchemaView* schema, const json& j, Value* out) {
  // The contains() tests come first because reading a missing key of a const json is undefined.
  // The size test refuses extra keys.
  if (!j.is_object() || !j.contains("table") || !j.contains("name") || !j["table"].is_string() ||
      !j["name"].is_string() || j.size() != 2)
    return Mismatch("a reference {\"table\": T, \"name\": N}");
  const std::string& table = j["table"].get_ref<const std::string&>();
  // Both texts empty is the null reference and skips the table check. An empty name beside a
  // non-empty table still needs that table in the schema.
  const bool null = table.empty() && j["name"].get_ref<const std::string&>().empty();
  if (schema && !null && !schema->HasTable(table))
    return Outcome(VORN_E_NO_TABLE, "reference to unknown table '" + table + "'");
  auto* ref = out->mutable_reference();
  ref->set_table(table);
  ref->set_name(j["name"].get<std::string>());
  return Outcome::Ok();
}

Outcome OwnedFromJson(const SchemaView* schema, const json& j, int depth, Value* out);

Outcome ElementAt(const SchemaView* schema, int fieldType, const json& j, int depth, Value* out) {
  switch (fieldType) {
    case 1:
      if (!j.is_string()) return Mismatch("a string");
      out->set_str(j.get<std::string>());
      return Outcome::Ok();
    case 2:
    case 3:
    case 4:
    case 5:
      return NumberFromJson(fieldType, j, out);
    case 6:
      if (!j.is_boolean()) return Mismatch("true or false");
      out->set_boolean(j.get<bool>());
      return Outcome::Ok();
    case 7:
      return OwnedFromJson(schema, j, depth, out);
    case 8:
    case 9:
      return ReferenceFromJson(schema, j, out);
    default:
      return Outcome(VORN_E_TYPE_MISMATCH, "unknown field type " + std::to_string(fieldType));
  }
}

Outcome FieldsAt(const SchemaView& schema, const varnik::v1::ClassDef& cls, const json& fields,
                 int depth, varnik::v1::ObjectBody* out);

Outcome OwnedFromJson(const SchemaView* schema, const json& j, int depth, Value* out) {
  if (!j.is_object() || !j.contains("class") || !j["class"].is_string())
    return Mismatch("an owned object {\"class\": C, ...}");
  // Unlike a top-level object, whose unknown keys are ignored, an owned one is refused for them,
  // so a misspelt "fields" is an error and not a silently empty object.
  for (const auto& [key, value] : j.items()) {
    if (key != "class" && key != "name" && key != "fields")
      return Outcome(VORN_E_TYPE_MISMATCH, "unknown key '" + key + "' in an owned object");
  }
  if (depth >= kMaxJsonDepth)
    return Outcome(VORN_E_INVALID_OBJECT, "owned objects nested too deep");
  auto* owned = out->mutable_owned();
  owned->set_class_name(j["class"].get<std::string>());
  if (j.contains("name")) {
    if (!j["name"].is_string()) return Mismatch("a string as the owned object's name");
    owned->set_name(j["name"].get<std::string>());
  }
  // Used when "fields" is missing, so that the class is still looked up below. It is a named local
  // because fields refers to it.
  const json empty = json::object();
  const json& fields = j.contains("fields") ? j["fields"] : empty;
  if (!schema) {
    if (!fields.empty())
      return Outcome(VORN_E_TYPE_MISMATCH, "a default owned object has no fields");
    return Outcome::Ok();
  }
  const auto* cls = schema->FindClass(owned->class_name());
  if (!cls) return Outcome(VORN_E_NO_CLASS, "unknown class '" + owned->class_name() + "'");
  // FieldsAt fills an ObjectBody, so the fields are built there and moved over at the end. If one
  // fails, *out keeps the class name and name but gets no fields.
  varnik::v1::ObjectBody body;
  OBJECTJSON_RETURN_IF_ERROR(FieldsAt(*schema, *cls, fields, depth + 1, &body));
  *owned->mutable_fields() = std::move(*body.mutable_fields());
  return Outcome::Ok();
}

Outcome FieldValueAt(const SchemaView& schema, const varnik::v1::FieldDef& field, const json& j,
                     int depth, Value* out) {
  if (field.container() == varnik::v1::CONTAINER_NONE)
    return ElementAt(&schema, field.field_type(), j, depth, out);
  if (!j.is_array()) return Mismatch("an array for a container field");
  // Picked before the loop, so an empty array still sets the container, with no elements.
  auto* cntr = field.container() == varnik::v1::CONTAINER_ORDERED ? out->mutable_ordered()
                                                                  : out->mutable_container();
  for (size_t i = 0; i < j.size(); ++i) {
    Outcome s = ElementAt(&schema, field.field_type(), j[i], depth, cntr->add_elements());
    if (!s.ok()) return Outcome(s.code(), "element " + std::to_string(i) + ": " + s.text());
  }
  return Outcome::Ok();
}

Outcome FieldsAt(const SchemaView& schema, const varnik::v1::ClassDef& cls, const json& fields,
                 int depth, varnik::v1::ObjectBody* out) {
  if (!fields.is_object()) return Mismatch("an object of fields");
  // nlohmann::json keeps keys sorted and unique, so fields are added in name order whatever order
  // the text had, each at most once.
  for (const auto& [name, value] : fields.items()) {
    const auto* field = schema.FindField(cls, name);
    if (!field)
      return Outcome(VORN_E_NO_FIELD, "class '" + cls.name() + "' has no field '" + name + "'");
    auto* fv = out->add_fields();
    fv->set_field(name);
    Outcome s = FieldValueAt(schema, *field, value, depth, fv->mutable_value());
    // Texts grow from the inside out: a bad value nested in an array may read "field 'a': element
    // 2: field 'b': expected an integer". The code stays that of the innermost failure.
    if (!s.ok()) return Outcome(s.code(), "field '" + name + "': " + s.text());
  }
  return Outcome::Ok();
}

Outcome OptionalText(const json& object, const char* key, std::string* out) {
  auto it = object.find(key);
  if (it == object.end()) return Outcome::Ok();
  if (!it->is_string()) return Mismatch(std::string("a string as \"") + key + "\"");
  *out = it->get<std::string>();
  return Outcome::Ok();
}

// The modification data an exported object carries; all optional.
Outcome ModificationFromJson(const json& object, varnik::v1::ObjectRecord* out) {
  if (auto it = object.find("modified_time"); it != object.end()) {
    if (!it->is_number_integer()) return Mismatch("an integer as \"modified_time\"");
    out->set_modified_time(it->get<int64_t>());
  }
  OBJECTJSON_RETURN_IF_ERROR(OptionalText(object, "modifier", out->mutable_modifier()));
  return OptionalText(object, "modifier_host", out->mutable_modifier_host());
}

}  // namespace

Outcome ElementFromJson(const SchemaView* schema, int fieldType, const json& json,
                        varnik::v1::Value* out) {
  return ElementAt(schema, fieldType, json, 0, out);
}

Outcome FieldValueFromJson(const SchemaView& schema, const varnik::v1::FieldDef& field,
                           const json& json, varnik::v1::Value* out) {
  return FieldValueAt(schema, field, json, 0, out);
}

Outcome FieldsFromJson(const SchemaView& schema, const varnik::v1::ClassDef& cls,
                       const json& fields, varnik::v1::ObjectBody* out) {
  return FieldsAt(schema, cls, fields, 0, out);
}

namespace {

// Shared by ObjectFromJson and the ObjectFromLine that hands back decoded fields. Fields are
// appended to *body, which is not cleared, so it should come in empty; an object without "fields"
// leaves it as it was.
Outcome ObjectAt(const SchemaView& schema, const json& object, varnik::v1::ObjectRecord* out,
                 varnik::v1::ObjectBody* body) {
  if (!object.is_object()) return Mismatch("an object");
  for (const char* key : {"table", "name", "class"}) {
    if (!object.contains(key) || !object[key].is_string())
      return Outcome(VORN_E_INVALID_OBJECT, std::string("missing or non-text \"") + key + "\"");
  }
  out->set_table(object["table"].get<std::string>());
  out->set_name(object["name"].get<std::string>());
  out->set_class_name(object["class"].get<std::string>());
  const auto* cls = schema.FindClass(out->class_name());
  if (!cls) return Outcome(VORN_E_NO_CLASS, "unknown class '" + out->class_name() + "'");
  if (object.contains("fields"))
    OBJECTJSON_RETURN_IF_ERROR(FieldsFromJson(schema, *cls, object["fields"], body));
  return ModificationFromJson(object, out);
}

}  // namespace

Outcome ObjectFromJson(const SchemaView& schema, const json& object,
                       varnik::v1::ObjectRecord* out) {
  varnik::v1::ObjectBody body;
  // The body is encoded only after the whole object has converted, so a failure leaves out's body
  // as it was.
  OBJECTJSON_RETURN_IF_ERROR(ObjectAt(schema, object, out, &body));
  out->set_body(body.SerializeAsString());
  return Outcome::Ok();
}

Outcome ObjectFromLine(const SchemaView& schema, std::string_view line,
                       varnik::v1::ObjectRecord* out) {
  // The false turns parse exceptions off: bad text, an empty line or anything but whitespace after
  // the value gives a discarded json, tested next.
  json object = json::parse(line, nullptr, false);
  if (object.is_discarded()) return Outcome(VORN_E_INVALIDARG, "not a JSON text");
  return ObjectFromJson(schema, object, out);
}

Outcome ObjectFromLine(const SchemaView& schema, std::string_view line,
                       varnik::v1::ObjectRecord* out, varnik::v1::ObjectBody* body) {
  json object = json::parse(line, nullptr, false);
  if (object.is_discarded()) return Outcome(VORN_E_INVALIDARG, "not a JSON text");
  return ObjectAt(schema, object, out, body);
}

}  // namespace varnik::objectjson
