#include "core/CanonicalBody.h"

#include <google/protobuf/stubs/common.h>

namespace varnik::server {

namespace {

using body_bytes::kDelimited;
using body_bytes::kVarint;
using body_bytes::Tag;
using Kind = varnik::v1::Value::KindCase;

// Every field number of the body's messages is below 16, so each canonical
// tag is one byte.
static_assert(Tag(Kind::kOrdered, kDelimited) < 0x80);

// Reads only the shortest encoding of each varint and length.
class StrictReader {
 public:
  explicit StrictReader(std::string_view bytes)
      : m_p(bytes.data()), m_end(bytes.data() + bytes.size()) {}

  bool AtEnd() const { return m_p == m_end; }
  // The next tag, when one byte encodes it.
  bool ReadTag(uint32_t* tag) {
    if (m_p == m_end || (*m_p & 0x80)) return false;
    *tag = static_cast<uint8_t>(*m_p++);
    return true;
  }
  bool ReadVarint(uint64_t* out) {
    uint64_t v = 0;
    for (int i = 0; i < 10 && m_p != m_end; ++i) {
      const auto byte = static_cast<uint8_t>(*m_p++);
      v |= static_cast<uint64_t>(byte & 0x7F) << (7 * i);
      if (!(byte & 0x80)) {
        // A last byte of 0 means a longer encoding than needed; a tenth
        // byte above 1, bits past 64 that decoding drops.
        if ((i > 0 && byte == 0) || (i == 9 && byte > 1)) return false;
        *out = v;
        return true;
      }
    }
    return false;
  }
  bool ReadDelimited(std::string_view* out) {
    uint64_t n = 0;
    if (!ReadVarint(&n) || n > static_cast<uint64_t>(m_end - m_p)) return false;
    *out = std::string_view(m_p, static_cast<size_t>(n));
    m_p += n;
    return true;
  }

 private:
  const char* m_p;
  const char* m_end;
};

// Decoding refuses a string that is not UTF-8 (all of ours are proto3
// strings), so such a body is left to it.
bool Utf8(std::string_view s) {
  return google::protobuf::internal::IsStructurallyValidUTF8(s.data(), static_cast<int>(s.size()));
}

// Gives each field of a message to take(tag, payload, scalar), in number
// order: each singular one once, the entries of the repeated field
// repeatable together. False when the fields are out of that order or not
// shortly encoded, or take refuses one.
template <typename Take>
bool EachField(std::string_view bytes, int repeatable, Take take) {
  StrictReader r(bytes);
  int last = 0;
  while (!r.AtEnd()) {
    uint32_t tag = 0;
    std::string_view payload;
    uint64_t scalar = 0;
    if (!r.ReadTag(&tag)) return false;
    const int number = static_cast<int>(tag >> 3);
    if (number < last || (number == last && number != repeatable)) return false;
    last = number;
    const bool read = (tag & 7) == kDelimited ? r.ReadDelimited(&payload)
                                              : (tag & 7) == kVarint && r.ReadVarint(&scalar);
    if (!read || !take(tag, payload, scalar)) return false;
  }
  return true;
}

bool Value(std::string_view bytes, int depth);

// A proto3 string outside a oneof is written only when it is not empty.
bool PresentString(std::string_view s) { return !s.empty() && Utf8(s); }

bool FieldValue(std::string_view bytes, int depth) {
  return depth <= kMaxCanonicalDepth &&
         EachField(bytes, 0, [depth](uint32_t tag, std::string_view payload, uint64_t) {
           if (tag == Tag(body_bytes::kFieldName, kDelimited)) return PresentString(payload);
           return tag == Tag(body_bytes::kFieldValue, kDelimited) && Value(payload, depth + 1);
         });
}

// The FieldValues of an ObjectBody (fieldsNumber kBodyFields, nothing
// else) or of an OwnedObject (name and class first).
bool Fields(std::string_view bytes, int fieldsNumber, int depth) {
  const bool owned = fieldsNumber == body_bytes::kOwnedFields;
  return depth <= kMaxCanonicalDepth &&
         EachField(bytes, fieldsNumber, [&](uint32_t tag, std::string_view payload, uint64_t) {
           if (tag == Tag(fieldsNumber, kDelimited)) return FieldValue(payload, depth + 1);
           return owned &&
                  (tag == Tag(body_bytes::kOwnedName, kDelimited) ||
                   tag == Tag(body_bytes::kOwnedClass, kDelimited)) &&
                  PresentString(payload);
         });
}

bool Reference(std::string_view bytes) {
  return EachField(bytes, 0, [](uint32_t tag, std::string_view payload, uint64_t) {
    return (tag == Tag(body_bytes::kReferenceTable, kDelimited) ||
            tag == Tag(body_bytes::kReferenceName, kDelimited)) &&
           PresentString(payload);
  });
}

bool Container(std::string_view bytes, int depth) {
  return depth <= kMaxCanonicalDepth &&
         EachField(bytes, body_bytes::kContainerElement,
                   [depth](uint32_t tag, std::string_view payload, uint64_t) {
                     return tag == Tag(body_bytes::kContainerElement, kDelimited) &&
                            Value(payload, depth + 1);
                   });
}

// One kind's payload; a oneof member is written even when it holds its
// type's default.
bool OneKind(uint32_t tag, std::string_view payload, uint64_t scalar, int depth) {
  switch (tag) {
    case Tag(Kind::kStr, kDelimited):
      return Utf8(payload);
    case Tag(Kind::kBoolean, kVarint):
      return scalar <= 1;
    case Tag(Kind::kNumber, kVarint):
    case Tag(Kind::kUnumber, kVarint):
      return scalar <= UINT32_MAX;
    case Tag(Kind::kNumber64, kVarint):
    case Tag(Kind::kUnumber64, kVarint):
      return true;
    case Tag(Kind::kOwned, kDelimited):
      return Fields(payload, body_bytes::kOwnedFields, depth + 1);
    case Tag(Kind::kReference, kDelimited):
      return Reference(payload);
    case Tag(Kind::kContainer, kDelimited):
    case Tag(Kind::kOrdered, kDelimited):
      return Container(payload, depth + 1);
    default:
      return false;
  }
}

// One kind at most (a oneof).
bool Value(std::string_view bytes, int depth) {
  int kinds = 0;
  return depth <= kMaxCanonicalDepth &&
         EachField(bytes, 0, [&](uint32_t tag, std::string_view payload, uint64_t scalar) {
           return ++kinds == 1 && OneKind(tag, payload, scalar, depth);
         });
}

}  // namespace

bool IsCanonicalBody(std::string_view body) { return Fields(body, body_bytes::kBodyFields, 0); }

namespace canonical {

using body_bytes::Reader;

FieldValue::FieldValue(std::string_view bytes) {
  Reader r(bytes);
  while (!r.AtEnd())
    r.ReadDelimited(r.ReadTag() == Tag(body_bytes::kFieldName, kDelimited) ? &m_field : &m_value);
}

Reference::Reference(std::string_view bytes) {
  Reader r(bytes);
  while (!r.AtEnd())
    r.ReadDelimited(r.ReadTag() == Tag(body_bytes::kReferenceTable, kDelimited) ? &m_table
                                                                                : &m_name);
}

OwnedObject::OwnedObject(std::string_view bytes) {
  Reader r(bytes);
  // The name and the class, each when set, come before the fields, which
  // run to the end.
  auto take = [&r](int number, std::string_view* part) {
    const std::string_view rest = r.Rest();
    if (rest.empty() || static_cast<uint8_t>(rest[0]) != Tag(number, kDelimited)) return;
    r.ReadTag();
    r.ReadDelimited(part);
  };
  take(body_bytes::kOwnedName, &m_name);
  take(body_bytes::kOwnedClass, &m_className);
  m_fields = r.Rest();
}

Value::Value(std::string_view bytes) {
  if (bytes.empty()) return;
  Reader r(bytes);
  const uint32_t tag = r.ReadTag();
  m_kind = static_cast<KindCase>(tag >> 3);
  if ((tag & 7) == kVarint)
    r.ReadVarint(&m_scalar);
  else
    r.ReadDelimited(&m_payload);
}

int32_t Value::number() const {
  return body_bytes::WireFormatLite::ZigZagDecode32(static_cast<uint32_t>(m_scalar));
}

int64_t Value::number64() const { return body_bytes::WireFormatLite::ZigZagDecode64(m_scalar); }

}  // namespace canonical
}  // namespace varnik::server
