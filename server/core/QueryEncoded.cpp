// Evaluation of a query's field comparisons on an object's encoded body:
// only the fields on a comparison's path are looked up, and values are read
// straight from the bytes, so a scan builds no objects. Bodies in the store
// are the server's own canonical encoding; anything else along the path
// (a field twice, out of order, unknown, or a value that protobuf would
// merge) gives kNotPlain and the caller decodes the body instead.

#include "core/BodyBytes.h"
#include "core/QueryNode.h"

namespace varnik::server::query_detail {

namespace {

using namespace body_bytes;

// A FieldValue: its name and its Value's bytes (empty: no value set).
bool ReadFieldValue(std::string_view bytes, std::string_view* name, std::string_view* value) {
  Reader r(bytes);
  bool hasName = false, hasValue = false;
  *name = *value = std::string_view();
  while (!r.AtEnd()) {
    const uint32_t tag = r.ReadTag();
    if (tag == Tag(kFieldName, kDelimited) && !hasName) {
      if (!r.ReadDelimited(name)) return false;
      hasName = true;
    } else if (tag == Tag(kFieldValue, kDelimited) && !hasValue) {
      if (!r.ReadDelimited(value)) return false;
      hasValue = true;
    } else {
      return false;
    }
  }
  return true;
}

// The one delimited field `number` of a small message (Reference,
// OwnedObject head), "" when absent; other fields of it are skipped once.
bool ReadHead(std::string_view bytes, int number, int skipUpTo, std::string_view* out,
              std::string_view* second = nullptr, int secondNumber = 0) {
  Reader r(bytes);
  bool seen[8] = {};
  *out = std::string_view();
  if (second) *second = std::string_view();
  while (!r.AtEnd()) {
    const uint32_t tag = r.ReadTag();
    const int field = static_cast<int>(WireFormatLite::GetTagFieldNumber(tag));
    if (WireFormatLite::GetTagWireType(tag) != kDelimited || field < 1 || field > skipUpTo)
      return false;
    std::string_view piece;
    if (!r.ReadDelimited(&piece)) return false;
    if (field == kOwnedFields && skipUpTo == kOwnedFields) continue;  // repeated
    if (seen[field]) return false;
    seen[field] = true;
    if (field == number) *out = piece;
    if (second && field == secondNumber) *second = piece;
  }
  return true;
}

class EncodedWalker {
 public:
  EncodedWalker(const SchemaIndex& schema, const std::vector<std::string>& path, const Leaf& leaf)
      : m_schema(schema), m_path(path), m_leaf(leaf) {}

  // Looks up m_path[i] among the fields (field number fieldsNumber) of the
  // message bytes, an object of class className.
  Found InObject(std::string_view className, std::string_view name, std::string_view bytes,
                 int fieldsNumber, size_t i) {
    const std::string& step = m_path[i];
    Reader r(bytes);
    while (!r.AtEnd()) {
      const uint32_t tag = r.ReadTag();
      std::string_view piece;
      if (WireFormatLite::GetTagWireType(tag) != kDelimited || !r.ReadDelimited(&piece))
        return Found::kNotPlain;
      if (tag != Tag(fieldsNumber, kDelimited)) {
        // An owned object's name and class, already read by the caller.
        if (fieldsNumber == kOwnedFields &&
            (tag == Tag(kOwnedName, kDelimited) || tag == Tag(kOwnedClass, kDelimited)))
          continue;
        return Found::kNotPlain;
      }
      std::string_view fieldName, value;
      if (!ReadFieldValue(piece, &fieldName, &value)) return Found::kNotPlain;
      if (fieldName == step) return InValue(value, i);
    }
    const auto* cls = m_schema.FindClass(className);
    const auto* def = cls ? m_schema.FindField(*cls, step) : nullptr;
    if (def)
      return def->has_default_value() &&
                     InDecodedValue(m_schema, m_path, i, def->default_value(), m_leaf)
                 ? Found::kYes
                 : Found::kNo;
    const bool last = i > 0 && i + 1 == m_path.size();
    if (last && step == "name") return m_leaf(name) ? Found::kYes : Found::kNo;
    if (last && step == "class") return m_leaf(className) ? Found::kYes : Found::kNo;
    return Found::kNo;
  }

 private:
  Found Hit(bool hit) const { return hit ? Found::kYes : Found::kNo; }

  // One Value's bytes, in the plain form: no field (no value) or exactly one.
  Found InValue(std::string_view bytes, size_t i) {
    const bool last = i + 1 == m_path.size();
    if (bytes.empty()) return last ? Hit(m_leaf(std::string_view())) : Found::kNo;
    Reader r(bytes);
    const uint32_t tag = r.ReadTag();
    const int kind = static_cast<int>(WireFormatLite::GetTagFieldNumber(tag));
    const uint32_t wire = WireFormatLite::GetTagWireType(tag);
    const bool delimited = kind == 1 || kind >= 7;
    if (kind < 1 || kind > 10 || wire != (delimited ? kDelimited : kVarint))
      return Found::kNotPlain;
    std::string_view piece;
    std::string text;
    bool ok = true;
    switch (kind) {
      case 2: {
        bool v = false;
        ok = r.ReadVarint<bool, WireFormatLite::TYPE_BOOL>(&v);
        text = v ? "true" : "false";
        break;
      }
      case 3: {
        int32_t v = 0;
        ok = r.ReadVarint<int32_t, WireFormatLite::TYPE_SINT32>(&v);
        text = std::to_string(v);
        break;
      }
      case 4: {
        uint32_t v = 0;
        ok = r.ReadVarint<uint32_t, WireFormatLite::TYPE_UINT32>(&v);
        text = std::to_string(v);
        break;
      }
      case 5: {
        int64_t v = 0;
        ok = r.ReadVarint<int64_t, WireFormatLite::TYPE_SINT64>(&v);
        text = std::to_string(v);
        break;
      }
      case 6: {
        uint64_t v = 0;
        ok = r.ReadVarint<uint64_t, WireFormatLite::TYPE_UINT64>(&v);
        text = std::to_string(v);
        break;
      }
      default:
        ok = r.ReadDelimited(&piece);
    }
    // A second field (or the same one again) is a value protobuf would merge.
    if (!ok || !r.AtEnd()) return Found::kNotPlain;
    switch (kind) {
      case 1:
        return last ? Hit(m_leaf(piece)) : Found::kNo;
      case 7:
        return InOwned(piece, i);
      case 8: {
        if (!last) return Found::kNo;
        std::string_view name;
        if (!ReadHead(piece, kReferenceName, 2, &name)) return Found::kNotPlain;
        return Hit(m_leaf(name));
      }
      case 9:
      case 10:
        return InElements(piece, i);
      default:
        return last ? Hit(m_leaf(text)) : Found::kNo;
    }
  }

  Found InOwned(std::string_view bytes, size_t i) {
    std::string_view name, className;
    if (!ReadHead(bytes, kOwnedName, kOwnedFields, &name, &className, kOwnedClass))
      return Found::kNotPlain;
    if (i + 1 == m_path.size()) return Hit(m_leaf(name));
    return InObject(className, name, bytes, kOwnedFields, i + 1);
  }

  // A container's elements, the same step for each: any may match.
  Found InElements(std::string_view bytes, size_t i) {
    Reader r(bytes);
    while (!r.AtEnd()) {
      std::string_view element;
      if (r.ReadTag() != Tag(kContainerElement, kDelimited) || !r.ReadDelimited(&element))
        return Found::kNotPlain;
      const Found found = InValue(element, i);
      if (found != Found::kNo) return found;
    }
    return Found::kNo;
  }

  const SchemaIndex& m_schema;
  const std::vector<std::string>& m_path;
  const Leaf& m_leaf;
};

}  // namespace

Found InEncodedBody(const SchemaIndex& schema, const std::vector<std::string>& path,
                    std::string_view className, std::string_view name, std::string_view body,
                    const Leaf& leaf) {
  return EncodedWalker(schema, path, leaf).InObject(className, name, body, kBodyFields, 0);
}

}  // namespace varnik::server::query_detail
