// Reading a stored object body's bytes without building messages: the wire
// field numbers of the messages involved, and a reader that takes one
// message tag by tag. Queries and the search scan both read bodies this way.
#pragma once

#include <google/protobuf/wire_format_lite.h>

#include <cstdint>
#include <string_view>

namespace varnik::server::body_bytes {

using google::protobuf::internal::WireFormatLite;

constexpr uint32_t kDelimited = WireFormatLite::WIRETYPE_LENGTH_DELIMITED;
constexpr uint32_t kVarint = WireFormatLite::WIRETYPE_VARINT;
constexpr uint32_t Tag(int number, uint32_t wireType) { return (number << 3) | wireType; }

// The field numbers of the messages read (proto/varnik.proto).
constexpr int kBodyFields = 1;        // ObjectBody.fields
constexpr int kFieldName = 1;         // FieldValue.field
constexpr int kFieldValue = 2;        // FieldValue.value
constexpr int kOwnedName = 1;         // OwnedObject.name
constexpr int kOwnedClass = 2;        // OwnedObject.class_name
constexpr int kOwnedFields = 3;       // OwnedObject.fields
constexpr int kReferenceTable = 1;    // Reference.table
constexpr int kReferenceName = 2;     // Reference.name
constexpr int kContainerElement = 1;  // Container.elements

// One message's bytes, read tag by tag. A read past the end or of a
// malformed varint fails (a tag reads as 0) and ends the reading. Kept to
// plain pointer work: a scan makes one per message it looks into.
class Reader {
 public:
  explicit Reader(std::string_view bytes) : m_p(bytes.data()), m_end(bytes.data() + bytes.size()) {}

  bool AtEnd() const { return m_p == m_end; }
  // What is left to read.
  std::string_view Rest() const { return std::string_view(m_p, static_cast<size_t>(m_end - m_p)); }
  uint32_t ReadTag() {
    uint64_t tag = 0;
    if (!ReadVarint(&tag) || tag > UINT32_MAX) return Fail(), 0;
    return static_cast<uint32_t>(tag);
  }
  // The next length-delimited part, as a view into the bytes.
  bool ReadDelimited(std::string_view* out) {
    uint64_t n = 0;
    if (!ReadVarint(&n) || n > static_cast<uint64_t>(m_end - m_p)) return Fail(), false;
    *out = std::string_view(m_p, static_cast<size_t>(n));
    m_p += n;
    return true;
  }
  bool ReadVarint(uint64_t* out) {
    uint64_t v = 0;
    for (int shift = 0; shift < 64 && m_p != m_end; shift += 7) {
      const auto byte = static_cast<uint8_t>(*m_p++);
      v |= static_cast<uint64_t>(byte & 0x7F) << shift;
      if (!(byte & 0x80)) {
        *out = v;
        return true;
      }
    }
    return Fail(), false;
  }
  template <typename T, WireFormatLite::FieldType kType>
  bool ReadVarint(T* out) {
    uint64_t v = 0;
    if (!ReadVarint(&v)) return false;
    if constexpr (kType == WireFormatLite::TYPE_BOOL) {
      *out = v != 0;
    } else if constexpr (kType == WireFormatLite::TYPE_SINT32) {
      *out = WireFormatLite::ZigZagDecode32(static_cast<uint32_t>(v));
    } else if constexpr (kType == WireFormatLite::TYPE_SINT64) {
      *out = WireFormatLite::ZigZagDecode64(v);
    } else {
      static_assert(kType == WireFormatLite::TYPE_UINT32 || kType == WireFormatLite::TYPE_UINT64);
      *out = static_cast<T>(v);
    }
    return true;
  }

 private:
  void Fail() { m_p = m_end; }

  const char* m_p;
  const char* m_end;
};

}  // namespace varnik::server::body_bytes
