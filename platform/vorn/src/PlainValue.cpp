/*
 * Decodes one encoded Value into a ValueData by walking the bytes directly, without building a
 * protobuf message. Decoder::Value checks the kind on the wire against the kind the field calls
 * for, stores plain values itself and passes the inner bytes to Owned, Reference or Container.
 * Owned (through Field) and Container call Value again for what they hold, so nesting is handled
 * by recursion. A Reader is passed by value as a narrowing window, so a callee cannot move its
 * caller's position. The first mismatch returns false up through the levels.
 */
#include "PlainValue.h"

#include <google/protobuf/wire_format_lite.h>

#include <string_view>

#include "Schema.h"

namespace varnik::vorn {

namespace {

using google::protobuf::internal::WireFormatLite;

constexpr uint32_t kVarint = WireFormatLite::WIRETYPE_VARINT;
constexpr uint32_t kDelimited = WireFormatLite::WIRETYPE_LENGTH_DELIMITED;

// A window on encoded bytes, read from the front.
struct Reader {
  // Borrowed bytes: neither the Reader nor the views made from it own anything, so the input must
  // outlive them.
  const uint8_t* p = nullptr;
  const uint8_t* end = nullptr;

  bool AtEnd() const { return p == end; }
  size_t Size() const { return static_cast<size_t>(end - p); }
  std::string_view View() const {
    return std::string_view(reinterpret_cast<const char*>(p), Size());
  }
  bool Varint(uint64_t* value) {
    uint64_t result = 0;
    // Seven bits per byte, lowest group first: AC 02 gives 44 + (2 << 7) = 300. The shift limit
    // allows at most ten bytes, and running out of input before a final byte is a failure.
    for (int shift = 0; shift < 64 && p < end; shift += 7) {
      const uint8_t byte = *p++;
      result |= static_cast<uint64_t>(byte & 0x7F) << shift;
      if (!(byte & 0x80)) {
        *value = result;
        return true;
      }
    }
    return false;
  }
  bool Tag(uint32_t* number, uint32_t* wire) {
    uint64_t tag = 0;
    // The number and wire type share one varint: 0x0A splits into number 1 and wire type 2. Number
    // 0 is refused below.
    if (!Varint(&tag) || tag > UINT32_MAX) return false;
    *number = static_cast<uint32_t>(tag >> 3);
    *wire = static_cast<uint32_t>(tag & 7);
    return *number != 0;
  }
  // The next field, which must be length-delimited: its number and bytes.
  bool Delimited(uint32_t* number, Reader* part) {
    uint32_t wire = 0;
    return Tag(number, &wire) && wire == kDelimited && Bytes(part);
  }
  // The bytes of a length-delimited field whose tag was read.
  bool Bytes(Reader* part) {
    uint64_t n = 0;
    // The length is compared with what is left before any pointer is formed from it, so neither
    // window can pass end.
    if (!Varint(&n) || n > Size()) return false;
    *part = {p, p + n};
    p += n;
    return true;
  }
  // How many fields numbered number a run of length-delimited fields holds.
  bool Count(uint32_t number, size_t* count) const {
    // Counts on a copy, so the caller can reserve space and then read the same fields from the
    // start.
    Reader copy = *this;
    *count = 0;
    while (!copy.AtEnd()) {
      uint32_t n = 0;
      Reader part;
      if (!copy.Delimited(&n, &part)) return false;
      if (n == number) ++*count;
    }
    return true;
  }
};

class Decoder {
 public:
  explicit Decoder(const SchemaIndex& schema) : m_schema(schema) {}

  bool Value(Reader in, const FieldInfo& field, bool element, ValueData* out) const {
    // A container field's own value type is the container, so its elements take theirs from
    // fieldType instead.
    const tagVORN_VALUE_TYPE want = element ? ValueTypeOfField(field.fieldType) : field.valueType;
    uint32_t kind = 0, wire = 0;
    // The field number inside a Value doubles as its value type code, so one comparison checks the
    // kind against the schema.
    if (!in.Tag(&kind, &wire) || kind != static_cast<uint32_t>(want)) return false;
    // Strings and the kinds from owned object up to ordered container carry a length; the codes in
    // between are varints.
    const bool delimited = kind == VORN_VT_STRING || kind >= VORN_VT_OWNED;
    if (wire != (delimited ? kDelimited : kVarint)) return false;
    uint64_t v = 0;
    Reader inner;
    // A Value must hold exactly one field here; leftover bytes send the caller to the message
    // decoder.
    if (!(delimited ? in.Bytes(&inner) : in.Varint(&v)) || !in.AtEnd()) return false;
    switch (kind) {
      case VORN_VT_STRING:
        out->emplace<std::string>(inner.View());
        return true;
      case VORN_VT_BOOLEAN:
        out->emplace<bool>(v != 0);
        return true;
      case VORN_VT_NUMBER:
        // Signed numbers are zigzag coded, so 3 on the wire is -2 and 4 is 2.
        out->emplace<int32_t>(WireFormatLite::ZigZagDecode32(static_cast<uint32_t>(v)));
        return true;
      case VORN_VT_UNUMBER:
        out->emplace<uint32_t>(static_cast<uint32_t>(v));
        return true;
      case VORN_VT_NUMBER64:
        out->emplace<int64_t>(WireFormatLite::ZigZagDecode64(v));
        return true;
      case VORN_VT_UNUMBER64:
        out->emplace<uint64_t>(v);
        return true;
      case VORN_VT_OWNED:
        return Owned(inner, out);
      case VORN_VT_REFERENCE:
        return Reference(inner, &out->emplace<RefValue>());
      case VORN_VT_CONTAINER:
      case VORN_VT_ORDERED:
        return Container(inner, field, kind == VORN_VT_ORDERED, out);
      default:
        return false;
    }
  }

 private:
  // OwnedObject: name 1, class_name 2, fields 3 (after the class).
  bool Owned(Reader in, ValueData* out) const {
    std::string_view name, className;
    std::shared_ptr<ObjNode> node;
    size_t fields = 0;
    if (!in.Count(3, &fields)) return false;
    while (!in.AtEnd()) {
      uint32_t number = 0;
      Reader part;
      if (!in.Delimited(&number, &part)) return false;
      if (number == 1) {
        name = part.View();
      } else if (number == 2 && !node) {
        className = part.View();
      } else if (number == 3) {
        // The first field creates the node, because field names can only be looked up once the
        // class is known. That is why a class name after a field is refused.
        if (!node && !(node = NewOwned(className))) return false;
        if (node->fields.empty()) node->fields.reserve(fields);
        if (!Field(part, node.get())) return false;
      } else {
        return false;
      }
    }
    // No field was read. With a class name this is an object whose fields are all at their
    // defaults; without one the owned field is empty.
    if (!node) {
      if (className.empty()) {
        out->emplace<std::shared_ptr<ObjNode>>();  // an empty owned field
        return true;
      }
      if (!(node = NewOwned(className))) return false;
    }
    // Copied from the view only now, since the name may be read before the node exists.
    node->name = name;
    out->emplace<std::shared_ptr<ObjNode>>(std::move(node));
    return true;
  }

  std::shared_ptr<ObjNode> NewOwned(std::string_view className) const {
    const ClassInfo* cls = m_schema.FindClass(className);
    if (!cls) return nullptr;
    // A new ObjNode counts as decoded, so its fields are filled directly and it needs no body.
    auto node = std::make_shared<ObjNode>();
    node->cls = cls;
    return node;
  }

  // FieldValue: field 1, then value 2.
  bool Field(Reader in, ObjNode* node) const {
    uint32_t number = 0;
    Reader name, value;
    if (!in.Delimited(&number, &name) || number != 1) return false;
    if (!in.Delimited(&number, &value) || number != 2 || !in.AtEnd()) return false;
    const FieldInfo* field = node->cls->Find(name.View());
    if (!field) return false;
    // The slot is filled in place. The reference stays good because nested values go into nodes of
    // their own, not into this vector.
    FieldSlot& slot = node->fields.emplace_back(FieldSlot{field, {}});
    return Value(value, *field, false, &slot.value);
  }

  // Reference: table 1, name 2.
  bool Reference(Reader in, RefValue* out) const {
    while (!in.AtEnd()) {
      uint32_t number = 0;
      Reader part;
      if (!in.Delimited(&number, &part)) return false;
      if (number == 1) {
        out->table = part.View();
      } else if (number == 2) {
        out->name = part.View();
      } else {
        return false;
      }
    }
    return true;
  }

  // Container: elements 1.
  bool Container(Reader in, const FieldInfo& field, bool ordered, ValueData* out) const {
    auto node = std::make_shared<CntrNode>();
    node->elementType = field.fieldType;
    node->ordered = ordered;
    size_t count = 0;
    if (!in.Count(1, &count)) return false;
    node->elements.reserve(count);
    while (!in.AtEnd()) {
      uint32_t number = 0;
      Reader element;
      if (!in.Delimited(&number, &element) || number != 1) return false;
      // Decodes straight into the new element; a failure leaves a partial container that is
      // dropped with node.
      if (!Value(element, field, true, &node->elements.emplace_back())) return false;
    }
    out->emplace<std::shared_ptr<CntrNode>>(std::move(node));
    return true;
  }

  // Decoded nodes keep plain pointers to its classes and fields, so the schema must outlive them.
  const SchemaIndex& m_schema;
};

}  // namespace

bool DecodePlainValue(const uint8_t* data, size_t size, const FieldInfo& field, bool element,
                      const SchemaIndex& schema, ValueData* out) {
  // Empty input fails at the first tag, so it yields false rather than an empty value.
  return Decoder(schema).Value(Reader{data, data + size}, field, element, out);
}

}  // namespace varnik::vorn
