// The client's copy of an object as a compact tree: plain values, owned
// objects and containers. A top-level object keeps its encoded body as
// received and becomes a tree only when a field is first read or changed.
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
  std::vector<ValueData> elements;
};

struct FieldSlot {
  const FieldInfo* field;
  ValueData value;
};

struct ObjNode {
  std::string name;
  const ClassInfo* cls = nullptr;  // null: a class the schema does not know
  // Encoded ObjectBody while !decoded; emptied once decoded.
  std::string body;
  bool decoded = true;
  std::vector<FieldSlot> fields;  // only fields that hold a value of their own

  // Turns body into fields (and nested owned objects). VORN_E_FAIL for bytes
  // that do not parse, VORN_E_NO_CLASS / VORN_E_NO_FIELD for names the
  // schema does not know (nothing is dropped silently).
  VORNSTATUS EnsureDecoded(const SchemaIndex& schema);
  FieldSlot* Find(const FieldInfo* field);
  // The encoded ObjectBody of the current state.
  std::string EncodeBody() const;
};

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
