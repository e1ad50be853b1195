/*
 * Checks one top-level object, given as a decoded message or as encoded bytes, and stops at the
 * first refusal. Both ways in lead to ValidateFields, which settles table, name and class and then
 * lets a Checker walk the body: Fields looks up each field, Field unpacks containers, Element
 * checks kind and value, and Owned goes back to Fields one level deeper. A refusal travels up the
 * same path, with the element, field and object put in front of its text. References that pass are
 * collected in the caller's targets on the way.
 */
#include "core/Validator.h"

#include <cstdint>
#include <vector>

#include "core/BodyArena.h"
#include "core/CanonicalBody.h"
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

// The code is kept and the text grows from the inside out: a bad number in a list ends as "object
// 'a': field 'b': element 2: 7 is outside its valid values ...".
Status Prefixed(const std::string& prefix, const Status& s) {
  return s.ok() ? s : Status(s.code(), prefix + s.message());
}

// Which of a class's fields a body has given: on the stack for classes of
// up to kInlineFields fields, on the heap for larger ones.
class FieldsSeen {
 public:
  explicit FieldsSeen(int fields) {
    // One bit per field, rounded up to whole words: 256 fields fit the four inline words, 257 need
    // (257 + 63) / 64 = 5 words on the heap.
    if (fields <= kInlineFields) return;
    m_heap.resize(static_cast<size_t>(fields + 63) / 64);
    m_words = m_heap.data();
  }
  FieldsSeen(const FieldsSeen&) = delete;  // m_words may point into itself
  FieldsSeen& operator=(const FieldsSeen&) = delete;

  // False when index was marked already. REQUIRES: 0 <= index < fields.
  bool Mark(int index) {
    // Index 70, for example, is bit 6 of word 1.
    uint64_t& word = m_words[index / 64];
    const uint64_t bit = uint64_t{1} << (index % 64);
    if (word & bit) return false;
    word |= bit;
    return true;
  }

 private:
  static constexpr int kInlineFields = 256;
  uint64_t m_inline[kInlineFields / 64] = {};
  std::vector<uint64_t> m_heap;
  uint64_t* m_words = m_inline;
};

// Holds what stays the same during one walk. The depth is passed along as an argument instead, so
// owned objects side by side do not add to each other's depth.
class Checker {
 public:
  Checker(const SchemaIndex& schema, ReferenceTargets* targets)
      : m_schema(schema), m_targets(targets) {}

  // FieldList and the value types below: the generated messages, or the
  // views of a canonical body (CanonicalBody.h), which answer the same
  // accessors.
  template <typename FieldList>
  Status Fields(const ClassFields& cls, const FieldList& fields, int depth) {
    // A name has one entry in its class's table, so the entries seen tell a
    // field given twice.
    FieldsSeen seen(cls.size());
    const ClassField* field = nullptr;
    // Only the fields given are looked at: an empty list passes, and a field left out is no
    // refusal.
    for (const auto& fv : fields) {
      field = cls.Find(fv.field(), field);
      if (!field)
        return Status(VORN_E_NO_FIELD, "class '" + Bounded(cls.def().name()) + "' has no field '" +
                                           Bounded(fv.field()) + "'");
      if (!seen.Mark(field->index))
        return Status(VORN_E_INVALID_OBJECT, "field '" + Bounded(fv.field()) + "' given twice");
      // The texts of a refusal are made only for one.
      Status valid = Field(*field, fv.value(), depth);
      if (!valid.ok()) return Prefixed("field '" + Bounded(fv.field()) + "': ", valid);
    }
    return Status::Ok();
  }

 private:
  template <typename AnyValue>
  Status Field(const ClassField& field, const AnyValue& value, int depth) {
    const varnik::v1::FieldDef& def = *field.def;
    if (def.container() == varnik::v1::CONTAINER_NONE) return Element(field, value, depth);
    const bool ordered = def.container() == varnik::v1::CONTAINER_ORDERED;
    const auto want = ordered ? Value::kOrdered : Value::kContainer;
    // The kind is settled before the elements are read: a protobuf getter for a kind that is not
    // set gives an empty default, so a mismatch would otherwise pass as a container without
    // elements.
    if (value.kind_case() != want)
      return Status(VORN_E_TYPE_MISMATCH, std::string("expected a ") + KindName(want) + ", got " +
                                              KindName(value.kind_case()));
    const auto& elements = ordered ? value.ordered().elements() : value.container().elements();
    int i = 0;
    for (const auto& element : elements) {
      // Elements keep the depth of the object that holds the container; only owned objects deepen
      // it. An empty container passes.
      Status valid = Element(field, element, depth);
      if (!valid.ok()) return Prefixed("element " + std::to_string(i) + ": ", valid);
      ++i;
    }
    return Status::Ok();
  }

  template <typename AnyValue>
  Status Element(const ClassField& field, const AnyValue& value, int depth) {
    const varnik::v1::FieldDef& def = *field.def;
    const auto want = ElementKind(def.field_type());
    if (value.kind_case() != want)
      return Status(VORN_E_TYPE_MISMATCH, std::string("expected a ") + KindName(want) + ", got " +
                                              KindName(value.kind_case()));
    const FieldRules& rules = *field.rules;
    switch (want) {
      case Value::kStr:
        if (!rules.words.Admits(value.str()))
          return OutsideValidValues(def, "'" + Bounded(value.str()) + "'");
        return Status::Ok();
      case Value::kNumber:
        // Widened so that WithinBounds is called with one of two types. Signed and unsigned stay
        // apart: an unsigned 64-bit value above the signed maximum is passed on as it is, not as a
        // negative number.
        return WithinBounds(def, rules, int64_t{value.number()});
      case Value::kUnumber:
        return WithinBounds(def, rules, uint64_t{value.unumber()});
      case Value::kNumber64:
        return WithinBounds(def, rules, int64_t{value.number64()});
      case Value::kUnumber64:
        return WithinBounds(def, rules, uint64_t{value.unumber64()});
      case Value::kReference:
        return Reference(def, rules, value.reference());
      case Value::kOwned:
        return Owned(def, rules, value.owned(), depth);
      // Booleans end here: matching the kind is all that is asked of them.
      default:
        return Status::Ok();
    }
  }

  template <typename Number>
  Status WithinBounds(const varnik::v1::FieldDef& def, const FieldRules& rules, Number value) {
    if (rules.bounds.Admits(value)) return Status::Ok();
    return OutsideValidValues(def, std::to_string(value));
  }

  static Status OutsideValidValues(const varnik::v1::FieldDef& def, const std::string& shown) {
    return Status(VORN_E_OUT_OF_RANGE,
                  shown + " is outside its valid values " + Bounded(def.valid_values()));
  }

  template <typename AnyReference>
  Status Reference(const varnik::v1::FieldDef& def, const FieldRules& rules,
                   const AnyReference& ref) {
    // Both parts must be empty to count as null; a known table without a name goes on to the name
    // check below. A null that is allowed returns before the class restriction and adds no target.
    if (ref.table().empty() && ref.name().empty()) {  // the reference points nowhere
      if (rules.allowsNull) return Status::Ok();
      return Status(VORN_E_INVALID_OBJECT, "the reference names no object, and its valid values " +
                                               Bounded(def.valid_values()) + " do not allow NULL");
    }
    if (!m_schema.HasTable(ref.table()))
      return Status(VORN_E_NO_TABLE, "reference to unknown table '" + Bounded(ref.table()) + "'");
    if (ref.name().empty()) return Status(VORN_E_NO_NAME, "reference without an object name");
    if (rules.restrictsClasses && !rules.tables.count(ref.table()))
      return Status(VORN_E_INVALID_OBJECT, "reference into table '" + Bounded(ref.table()) +
                                               "', which its valid values " +
                                               Bounded(def.valid_values()) + " do not name");
    // Reached only by a reference that passed the checks above. A later field can still refuse the
    // object, so targets may hold entries of a refused one.
    if (m_targets) m_targets->Add(ref.table(), ref.name());
    return Status::Ok();
  }

  template <typename AnyOwned>
  Status Owned(const varnik::v1::FieldDef& def, const FieldRules& rules, const AnyOwned& owned,
               int depth) {
    // The top-level object is depth 0 and the limit is 8: an object owned by one at depth 7 is
    // checked at depth 8, and one owned by that is refused. This test bounds the recursion through
    // Fields when a class may own its own kind.
    if (depth + 1 > kMaxOwnedDepth)
      return Status(VORN_E_INVALID_OBJECT,
                    "owned objects nested more than " + std::to_string(kMaxOwnedDepth) + " deep");
    const ClassFields* cls = m_schema.FindClassFields(owned.class_name());
    if (!cls) return Status(VORN_E_NO_CLASS, "unknown class '" + Bounded(owned.class_name()) + "'");
    const std::string& className = cls->def().name();
    if (rules.restrictsClasses && !rules.classes.count(className))
      return Status(VORN_E_INVALID_OBJECT, "an owned object of class '" + Bounded(className) +
                                               "' is not among its valid values " +
                                               Bounded(def.valid_values()));
    // Each call of Fields has its own FieldsSeen, so a field name may appear again at another
    // level.
    return Fields(*cls, owned.fields(), depth + 1);
  }

  const SchemaIndex& m_schema;
  ReferenceTargets* m_targets;
};

}  // namespace

namespace {

// Shared by both forms of a body. The checks on table, name and class come before the walk, and a
// refusal by one of them returns with targets untouched.
template <typename FieldList>
Status ValidateFields(const SchemaIndex& schema, const std::string& table, const std::string& name,
                      const std::string& className, const FieldList& fields,
                      ReferenceTargets* targets) {
  if (!schema.HasTable(table))
    return Status(VORN_E_NO_TABLE, "unknown table '" + Bounded(table) + "'");
  if (name.empty()) return Status(VORN_E_NO_NAME, "the object has no name");
  if (name.size() > kMaxNameBytes) return Status(VORN_E_TOO_LARGE, "the object name is too long");
  const ClassFields* cls = schema.FindClassFields(className);
  if (!cls) return Status(VORN_E_NO_CLASS, "unknown class '" + Bounded(className) + "'");
  // Asked of the top-level object alone; Owned accepts a class whatever its table.
  if (cls->def().table() != table) {
    return Status(VORN_E_INVALID_OBJECT, "objects of class '" + Bounded(className) +
                                             "' are not stored in table '" + Bounded(table) + "'");
  }
  Status valid = Checker(schema, targets).Fields(*cls, fields, 0);
  if (targets) targets->Sort();
  return valid.ok() ? valid : Prefixed("object '" + Bounded(name) + "': ", valid);
}

}  // namespace

// Sets no limit on the body's size; that test is in ValidateEncoded, which has the encoded bytes
// to measure.
Status ValidateObject(const SchemaIndex& schema, const std::string& table, const std::string& name,
                      const std::string& className, const varnik::v1::ObjectBody& body,
                      ReferenceTargets* targets) {
  return ValidateFields(schema, table, name, className, body.fields(), targets);
}

// *canonical is written only after validation has passed, so a refusal leaves it as it was. The
// size is tested before anything is decoded, which bounds the work spent on an oversized body:
// 1048576 bytes pass, one more is refused.
Status ValidateEncoded(const SchemaIndex& schema, const std::string& table, const std::string& name,
                       const std::string& className, const std::string& encoded,
                       std::string* canonical, ReferenceTargets* targets) {
  if (encoded.size() > kMaxBodyBytes) {
    return Status(VORN_E_TOO_LARGE, "object '" + Bounded(name) + "' is too large (" +
                                        std::to_string(encoded.size()) + " bytes, at most " +
                                        std::to_string(kMaxBodyBytes) + ")");
  }
  // Read in place and kept as it came, when decoding and encoding again
  // would give the same bytes.
  if (IsCanonicalBody(encoded)) {
    VARNIK_RETURN_IF_ERROR(
        ValidateFields(schema, table, name, className, canonical::BodyFields(encoded), targets));
    *canonical = encoded;
    return Status::Ok();
  }
  BodyArena arena;
  // Null means the bytes could not be decoded. arena has to stay in scope for as long as body is
  // used.
  auto* body = arena.Parse(encoded);
  if (!body)
    return Status(VORN_E_INVALID_OBJECT,
                  "object '" + Bounded(name) + "': the field data cannot be decoded");
  VARNIK_RETURN_IF_ERROR(ValidateObject(schema, table, name, className, *body, targets));
  // Dropping goes by reflection over every message; nearly every body has
  // nothing to drop, and looking costs a tenth of that.
  if (HasUnknownFields(*body)) body->DiscardUnknownFields();
  body->SerializeToString(canonical);
  return Status::Ok();
}

}  // namespace varnik::server
