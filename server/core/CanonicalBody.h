// An encoded ObjectBody in canonical form: exactly the bytes that encoding
// the body it decodes to writes (fields in number order, each once, empty
// strings left out, shortest varints, nothing unknown, valid UTF-8). Our
// client writes every body so, and the server stores only such bodies, so
// a write's body is nearly always canonical: then it can be checked through
// the views below, which read the bytes in place, and stored as it came,
// without decoding it into messages and encoding it again.
//
// The views hold no state but where they point, and are valid only over
// bytes IsCanonicalBody accepted (they do not check again). They answer
// the accessors of the generated messages that the checks use, by the same
// names, with string views for strings.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/BodyBytes.h"
#include "varnik.pb.h"

namespace varnik::server {

// True when body is canonical. Bodies nested deeper than
// kMaxCanonicalDepth messages are not taken as canonical: decoding them
// answers for them.
bool IsCanonicalBody(std::string_view body);
constexpr int kMaxCanonicalDepth = 64;

namespace canonical {

// The entries of a repeated message field that ends its message (each
// one's tag, length and bytes), as views of Item.
template <typename Item>
class Repeated {
 public:
  class iterator {
   public:
    iterator(const char* p, const char* end) : m_rest(p, end - p) { Next(); }
    Item operator*() const { return Item(m_item); }
    iterator& operator++() {
      Next();
      return *this;
    }
    bool operator!=(const iterator& other) const { return m_at != other.m_at; }

   private:
    void Next() {
      m_at = m_rest.data();
      if (m_rest.empty()) return;
      body_bytes::Reader r(m_rest);
      r.ReadTag();
      r.ReadDelimited(&m_item);
      m_rest = r.Rest();
    }
    std::string_view m_rest;
    std::string_view m_item;
    const char* m_at = nullptr;
  };

  explicit Repeated(std::string_view bytes) : m_bytes(bytes) {}
  iterator begin() const { return iterator(m_bytes.data(), m_bytes.data() + m_bytes.size()); }
  iterator end() const {
    const char* end = m_bytes.data() + m_bytes.size();
    return iterator(end, end);
  }

 private:
  std::string_view m_bytes;
};

class Value;

class FieldValue {
 public:
  explicit FieldValue(std::string_view bytes);
  std::string_view field() const { return m_field; }
  Value value() const;

 private:
  std::string_view m_field;
  std::string_view m_value;
};

using Fields = Repeated<FieldValue>;

class Reference {
 public:
  explicit Reference(std::string_view bytes);
  std::string_view table() const { return m_table; }
  std::string_view name() const { return m_name; }

 private:
  std::string_view m_table;
  std::string_view m_name;
};

class OwnedObject {
 public:
  explicit OwnedObject(std::string_view bytes);
  std::string_view name() const { return m_name; }
  std::string_view class_name() const { return m_className; }
  Fields fields() const { return Fields(m_fields); }

 private:
  std::string_view m_name;
  std::string_view m_className;
  std::string_view m_fields;
};

class Container {
 public:
  explicit Container(std::string_view bytes) : m_elements(bytes) {}
  Repeated<Value> elements() const { return Repeated<Value>(m_elements); }

 private:
  std::string_view m_elements;
};

class Value {
 public:
  using KindCase = varnik::v1::Value::KindCase;
  explicit Value(std::string_view bytes);
  KindCase kind_case() const { return m_kind; }
  std::string_view str() const { return m_payload; }
  int32_t number() const;
  uint32_t unumber() const { return static_cast<uint32_t>(m_scalar); }
  int64_t number64() const;
  uint64_t unumber64() const { return m_scalar; }
  Reference reference() const { return Reference(m_payload); }
  OwnedObject owned() const { return OwnedObject(m_payload); }
  Container container() const { return Container(m_payload); }
  Container ordered() const { return Container(m_payload); }

 private:
  KindCase m_kind = varnik::v1::Value::KIND_NOT_SET;
  std::string_view m_payload;  // of a string or message kind
  uint64_t m_scalar = 0;       // of a number kind, as encoded
};

inline Value FieldValue::value() const { return Value(m_value); }

// A whole ObjectBody's fields.
inline Fields BodyFields(std::string_view body) { return Fields(body); }

}  // namespace canonical
}  // namespace varnik::server
