/*
 * Walks the wire bytes of an encoded object body and gathers the table and name of the references
 * in it, without building messages. The walk starts at the body's fields; Fields hands each field
 * to FieldValue and that one to Value, which goes on into references, containers and owned
 * objects, so the recursion follows the nesting of the data. The first piece that does not fit
 * makes a method return false, and that false goes straight up to the caller. The targets are
 * views, so the body's bytes must outlive them.
 */
#include "core/EncodedReferences.h"

#include "core/BodyBytes.h"
#include "core/Validator.h"
#include "varnik.pb.h"

namespace varnik::server {

namespace {

using namespace body_bytes;

// Value's kinds: its oneof cases are its field numbers.
using Kind = varnik::v1::Value::KindCase;
constexpr int kStr = Kind::kStr;
constexpr int kUnumber64 = Kind::kUnumber64;
constexpr int kOwned = Kind::kOwned;
constexpr int kReference = Kind::kReference;
constexpr int kContainer = Kind::kContainer;
constexpr int kOrdered = Kind::kOrdered;

class Collector {
 public:
  explicit Collector(std::vector<EncodedTarget>* targets) : m_targets(targets) {}

  // The FieldValues (field number fieldsNumber) of an ObjectBody or an
  // OwnedObject; an owned object's name and class are passed over.
  bool Fields(std::string_view bytes, int fieldsNumber, int depth) {
    // The body itself is at depth 0, an owned object in one of its fields at 1, and one inside
    // that at 2.
    if (depth > kMaxOwnedDepth) return false;
    Reader r(bytes);
    bool seenName = false, seenClass = false;
    while (!r.AtEnd()) {
      const uint32_t tag = r.ReadTag();
      std::string_view piece;
      if (WireFormatLite::GetTagWireType(tag) != kDelimited || !r.ReadDelimited(&piece))
        return false;
      if (tag == Tag(fieldsNumber, kDelimited)) {
        // Fields repeat, so they need no seen flag; a second name or class falls through to the
        // refusal below.
        if (!FieldValue(piece, depth)) return false;
      } else if (fieldsNumber == kOwnedFields && tag == Tag(kOwnedName, kDelimited) && !seenName) {
        seenName = true;
      } else if (fieldsNumber == kOwnedFields && tag == Tag(kOwnedClass, kDelimited) &&
                 !seenClass) {
        seenClass = true;
      } else {
        return false;
      }
    }
    return true;
  }

 private:
  bool FieldValue(std::string_view bytes, int depth) {
    Reader r(bytes);
    bool seenName = false, seenValue = false;
    while (!r.AtEnd()) {
      const uint32_t tag = r.ReadTag();
      std::string_view piece;
      if (tag == Tag(kFieldName, kDelimited) && !seenName) {
        if (!r.ReadDelimited(&piece)) return false;
        seenName = true;
      } else if (tag == Tag(kFieldValue, kDelimited) && !seenValue) {
        if (!r.ReadDelimited(&piece) || !Value(piece, depth)) return false;
        seenValue = true;
      } else {
        return false;
      }
    }
    return true;
  }

  // One Value: exactly one kind, or none.
  bool Value(std::string_view bytes, int depth) {
    Reader r(bytes);
    // A Value without a kind is empty on the wire: it names nothing and is accepted.
    if (r.AtEnd()) return true;
    const uint32_t tag = r.ReadTag();
    const int kind = static_cast<int>(WireFormatLite::GetTagFieldNumber(tag));
    const uint32_t wire = WireFormatLite::GetTagWireType(tag);
    bool read = false;
    // The field numbers are used as ranges: the kinds after kStr up to kUnumber64 must be varints,
    // kStr itself and kOwned to kOrdered length-delimited. A new kind in the proto must fit these
    // ranges or be given its own case.
    if (kind > kStr && kind <= kUnumber64) {
      uint64_t scalar = 0;
      read = wire == kVarint && r.ReadVarint(&scalar);
    } else if (kind == kStr || (kind >= kOwned && kind <= kOrdered)) {
      std::string_view piece;
      read = wire == kDelimited && r.ReadDelimited(&piece);
      if (read && kind == kReference) read = Reference(piece);
      if (read && kind == kOwned) read = Fields(piece, kOwnedFields, depth + 1);
      if (read && (kind == kContainer || kind == kOrdered)) read = Elements(piece, depth);
    }
    // Bytes left after the first kind mean a second one, where a decoder would let the later
    // replace or merge; the walk gives up instead of choosing.
    return read && r.AtEnd();
  }

  bool Elements(std::string_view bytes, int depth) {
    Reader r(bytes);
    while (!r.AtEnd()) {
      std::string_view element;
      if (r.ReadTag() != Tag(kContainerElement, kDelimited) || !r.ReadDelimited(&element) ||
          !Value(element, depth))
        return false;
    }
    return true;
  }

  bool Reference(std::string_view bytes) {
    Reader r(bytes);
    std::string_view table, name;
    bool seenTable = false, seenName = false;
    while (!r.AtEnd()) {
      const uint32_t tag = r.ReadTag();
      if (tag == Tag(kReferenceTable, kDelimited) && !seenTable) {
        if (!r.ReadDelimited(&table)) return false;
        seenTable = true;
      } else if (tag == Tag(kReferenceName, kDelimited) && !seenName) {
        if (!r.ReadDelimited(&name)) return false;
        seenName = true;
      } else {
        return false;
      }
    }
    // Only a reference with both parts empty counts as null. One with a table and no name is still
    // added, as ("T", "").
    if (!table.empty() || !name.empty()) m_targets->emplace_back(table, name);
    return true;
  }

  std::vector<EncodedTarget>* m_targets;
};

}  // namespace

bool CollectEncodedTargets(std::string_view body, std::vector<EncodedTarget>* targets) {
  return Collector(targets).Fields(body, kBodyFields, 0);
}

}  // namespace varnik::server
