// The client's copy of an object as a compact tree: plain values, owned
// objects and containers. A top-level object keeps its encoded body as
// received: reads take plain values straight from those bytes (through an
// index of where each field sits), and only the containers and owned objects
// handed out become live parts of a tree. The whole copy becomes a tree when
// one of its fields is changed.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "varnik.pb.h"
#include "vorn/VORNClient.h"

namespace varnik::vorn {

struct ClassInfo;
struct FieldInfo;
struct ObjNode;
struct CntrNode;
class SchemaIndex;

struct RefValue {
  std::string table;
  std::string name;  // empty: names no object
  bool operator==(const RefValue&) const = default;
};

// The variant's index is the value type code for 0..9; a CntrNode says
// whether it is ordered (code 10). An owned object may be empty (null).
using ValueData =
    std::variant<std::monostate, std::string, bool, int32_t, uint32_t, int64_t, uint64_t,
                 std::shared_ptr<ObjNode>, RefValue, std::shared_ptr<CntrNode>>;

tagVORN_VALUE_TYPE TypeOf(const ValueData& value);

// Same type and payload; owned objects and containers by identity.
bool SameValue(const ValueData& a, const ValueData& b);

struct CntrNode {
  tagVORN_FIELD_TYPE elementType = VORN_FT_NONE;
  bool ordered = false;
  bool changed = false;  // an element was added or removed through a handle
  std::vector<ValueData> elements;
};

struct FieldSlot {
  const FieldInfo* field;
  ValueData value;
};

// Where body holds one field: the bytes of its FieldValue message.
struct EncodedField {
  uint32_t offset = 0;
  uint32_t length = 0;
  uint32_t field = 0;  // index in the class's fields
};

struct ObjNode {
  std::string name;
  const ClassInfo* cls = nullptr;  // null: a class the schema does not know
  // Encoded ObjectBody while !decoded; emptied once decoded.
  std::string body;
  bool decoded = true;
  bool changed = false;  // set, reset or renamed through a handle
  // !decoded: where body holds each field; built by EnsureIndexed.
  bool indexed = false;
  std::vector<EncodedField> index;
  // decoded: the fields that hold a value of their own. !decoded: the live
  // parts taken out of body (or made for fields body lacks); each one
  // stands for its field instead of body's bytes.
  std::vector<FieldSlot> fields;

  // Finds where body holds each field, checking each name against the
  // class and each value's kind against its field. VORN_E_FAIL for bytes
  // that do not parse, VORN_E_NO_CLASS / VORN_E_NO_FIELD / VORN_E_TYPE_MISMATCH
  // for what the schema does not know (nothing is dropped silently).
  VORNSTATUS EnsureIndexed(const SchemaIndex& schema);
  // Turns body into fields (and nested owned objects), keeping the live
  // parts handed out so far. Same failures as EnsureIndexed.
  VORNSTATUS EnsureDecoded(const SchemaIndex& schema);
  FieldSlot* Find(const FieldInfo* field);
  // REQUIRES: !decoded and indexed. The entry of field in body, or null.
  const EncodedField* FindEncoded(const FieldInfo* field) const;
  // REQUIRES: !decoded and indexed, entry from FindEncoded. Decodes the
  // value into *out.
  VORNSTATUS DecodeEncoded(const EncodedField& entry, const SchemaIndex& schema,
                           ValueData* out) const;
  // A handle to part (a container or owned object in fields) goes away:
  // when no other handle holds it and nothing in it changed, the field
  // goes back to body's bytes, so that reading every field of many objects
  // does not keep a tree of each. Only for !decoded nodes; else nothing.
  void ReleasePart(const void* part);
  // The encoded ObjectBody of the current state.
  std::string EncodeBody() const;
};

// Reads a plain field (no container, not owned) straight from body into an
// owning record. REQUIRES: !decoded, indexed, entry from FindEncoded.
VORNSTATUS ReadEncodedScalar(const ObjNode& node, const EncodedField& entry,
                             tagVORN_FIELD_VALUE* out);

// A new object of cls with every field at its default.
std::shared_ptr<ObjNode> NewObjNode(const ClassInfo* cls);
// A full, independent copy (owned objects and containers copied too).
// REQUIRES: node decoded.
std::shared_ptr<ObjNode> DeepCopy(const ObjNode& node);
ValueData DeepCopy(const ValueData& value);

// Wire conversion. Decoding checks the value against the field's shape.
VORNSTATUS DecodeValue(const varnik::v1::Value& in, const FieldInfo& field, bool element,
                       const SchemaIndex& schema, ValueData* out);
void EncodeValue(const ValueData& value, varnik::v1::Value* out);
void EncodeFields(const std::vector<FieldSlot>& fields,
                  google::protobuf::RepeatedPtrField<varnik::v1::FieldValue>* out);

}  // namespace varnik::vorn
