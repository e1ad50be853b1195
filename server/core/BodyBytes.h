// Reading a stored object body's bytes without building messages: the wire
// field numbers of the messages involved, and a reader that takes one
// message tag by tag. Queries and the search scan both read bodies this way.
#pragma once

#include <google/protobuf/io/coded_stream.h>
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

// One message's bytes, read tag by tag.
class Reader {
 public:
  explicit Reader(std::string_view bytes)
      : m_bytes(bytes),
        m_in(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<int>(bytes.size())) {}

  bool AtEnd() { return m_in.ExpectAtEnd(); }
  uint32_t ReadTag() { return m_in.ReadTag(); }
  // The next length-delimited part, as a view into the bytes.
  bool ReadDelimited(std::string_view* out) {
    uint32_t n = 0;
    if (!m_in.ReadVarint32(&n)) return false;
    const size_t at = static_cast<size_t>(m_in.CurrentPosition());
    if (n > m_bytes.size() - at) return false;
    *out = m_bytes.substr(at, n);
    return m_in.Skip(static_cast<int>(n));
  }
  bool ReadVarint(uint64_t* out) { return m_in.ReadVarint64(out); }
  template <typename T, WireFormatLite::FieldType kType>
  bool ReadVarint(T* out) {
    return WireFormatLite::ReadPrimitive<T, kType>(&m_in, out);
  }

 private:
  std::string_view m_bytes;
  google::protobuf::io::CodedInputStream m_in;
};

}  // namespace varnik::server::body_bytes
