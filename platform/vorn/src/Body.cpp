// The encoded side of an object's copy: the index of where its body holds
// each field, plain values read straight from those bytes, live parts taken
// out of it and given back, and the body sent on an update.
#include <google/protobuf/io/coded_stream.h>
#include <google/protobuf/wire_format_lite.h>

#include <cstdlib>
#include <cstring>

#include "Handles.h"
#include "PlainValue.h"

namespace varnik::vorn {

namespace v1 = varnik::v1;
using google::protobuf::internal::WireFormatLite;
using google::protobuf::io::CodedInputStream;

namespace {

constexpr uint32_t kLengthDelimited = WireFormatLite::WIRETYPE_LENGTH_DELIMITED;
constexpr uint32_t Tag(int number, uint32_t wireType) { return (number << 3) | wireType; }
// The tag of one ObjectBody.fields entry.
constexpr char kBodyFieldTag = static_cast<char>(Tag(1, kLengthDelimited));

const uint8_t* Bytes(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

// The kind of one encoded Value (its only field's number, 0 for an empty
// Value); -1 when it is not in the plain form our encoders write (one
// field of a known kind, with the wire type that kind has), which the
// full parse then handles exactly as protobuf does.
int KindOf(const uint8_t* data, int size) {
  if (size == 0) return 0;
  CodedInputStream in(data, size);
  const uint32_t tag = in.ReadTag();
  const int kind = static_cast<int>(WireFormatLite::GetTagFieldNumber(tag));
  const uint32_t wire = WireFormatLite::GetTagWireType(tag);
  if (kind < 1 || kind > 10) return -1;
  const bool delimited = kind == 1 || kind >= 7;
  const uint32_t want = delimited ? kLengthDelimited : uint32_t{WireFormatLite::WIRETYPE_VARINT};
  if (wire != want) return -1;
  if (!WireFormatLite::SkipField(&in, tag)) return -1;
  return in.CurrentPosition() == size ? kind : -1;
}

// Reads one FieldValue in the plain form (name, then value, nothing else).
bool ReadFieldValue(CodedInputStream* in, int* nameStart, int* nameSize, int* valueStart,
                    int* valueSize) {
  uint32_t n = 0;
  if (in->ReadTag() != Tag(1, kLengthDelimited) || !in->ReadVarint32(&n)) return false;
  *nameStart = in->CurrentPosition();
  *nameSize = static_cast<int>(n);
  if (!in->Skip(*nameSize)) return false;
  if (in->ExpectAtEnd()) {  // an empty Value is not written at all
    *valueStart = in->CurrentPosition();
    *valueSize = 0;
    return true;
  }
  if (in->ReadTag() != Tag(2, kLengthDelimited) || !in->ReadVarint32(&n)) return false;
  *valueStart = in->CurrentPosition();
  *valueSize = static_cast<int>(n);
  return in->Skip(*valueSize) && in->ExpectAtEnd();
}

// Builds the index; false when body is not in the plain form.
bool BuildIndex(const ObjNode& node, std::vector<EncodedField>* index, VORNSTATUS* status) {
  const int size = static_cast<int>(node.body.size());
  // Counted first, so that the index is allocated once and exactly.
  size_t count = 0;
  for (CodedInputStream scan(Bytes(node.body), size); !scan.ExpectAtEnd(); ++count) {
    uint32_t length = 0;
    if (scan.ReadTag() != Tag(1, kLengthDelimited) || !scan.ReadVarint32(&length) ||
        !scan.Skip(static_cast<int>(length)))
      return false;
  }
  index->reserve(count);
  CodedInputStream in(Bytes(node.body), size);
  while (!in.ExpectAtEnd()) {
    uint32_t length = 0;
    if (in.ReadTag() != Tag(1, kLengthDelimited) || !in.ReadVarint32(&length)) return false;
    const int start = in.CurrentPosition();
    if (length > static_cast<uint32_t>(size - start)) return false;
    CodedInputStream fv(Bytes(node.body) + start, static_cast<int>(length));
    int nameStart, nameSize, valueStart, valueSize;
    if (!ReadFieldValue(&fv, &nameStart, &nameSize, &valueStart, &valueSize)) return false;
    const char* name = node.body.data() + start + nameStart;
    const FieldInfo* field = node.cls->Find(std::string_view(name, nameSize));
    if (!field) {
      *status = VORN_E_NO_FIELD;
      return true;
    }
    const int kind = KindOf(Bytes(node.body) + start + valueStart, valueSize);
    if (kind < 0) return false;
    if (kind != field->valueType) {
      *status = VORN_E_TYPE_MISMATCH;
      return true;
    }
    index->push_back({static_cast<uint32_t>(start), length,
                      static_cast<uint32_t>(field - node.cls->fields.data())});
    in.Skip(static_cast<int>(length));
  }
  return true;
}

// Where the Value of an index entry sits in body.
void ValueBytes(const ObjNode& node, const EncodedField& entry, const uint8_t** data, int* size) {
  CodedInputStream fv(Bytes(node.body) + entry.offset, static_cast<int>(entry.length));
  int nameStart, nameSize, valueStart, valueSize;
  ReadFieldValue(&fv, &nameStart, &nameSize, &valueStart, &valueSize);  // checked by the index
  *data = Bytes(node.body) + entry.offset + valueStart;
  *size = valueSize;
}

bool ReadText(CodedInputStream* in, std::string* out) {
  uint32_t n = 0;
  return in->ReadVarint32(&n) && in->ReadString(out, static_cast<int>(n));
}

bool ReadReference(CodedInputStream* in, RefValue* out) {
  uint32_t n = 0;
  if (!in->ReadVarint32(&n)) return false;
  CodedInputStream::Limit limit = in->PushLimit(static_cast<int>(n));
  while (!in->ExpectAtEnd()) {
    const uint32_t tag = in->ReadTag();
    if (tag == Tag(1, kLengthDelimited)) {
      if (!ReadText(in, &out->table)) return false;
    } else if (tag == Tag(2, kLengthDelimited)) {
      if (!ReadText(in, &out->name)) return false;
    } else if (tag == 0 || !WireFormatLite::SkipField(in, tag)) {
      return false;
    }
  }
  in->PopLimit(limit);
  return true;
}

bool UntouchedValue(const ValueData& value);

// Nothing in part changed (part itself may be held).
bool UntouchedPart(const ValueData& part) {
  if (auto* obj = std::get_if<std::shared_ptr<ObjNode>>(&part)) {
    if (!*obj) return true;
    if ((*obj)->changed) return false;
    for (const FieldSlot& slot : (*obj)->fields) {
      if (!UntouchedValue(slot.value)) return false;
    }
    return true;
  }
  if (auto* cntr = std::get_if<std::shared_ptr<CntrNode>>(&part)) {
    if ((*cntr)->changed) return false;
    for (const ValueData& e : (*cntr)->elements) {
      if (!UntouchedValue(e)) return false;
    }
  }
  return true;
}

// Nothing in value changed, and no handle holds it or a part of it.
bool UntouchedValue(const ValueData& value) {
  if (auto* obj = std::get_if<std::shared_ptr<ObjNode>>(&value)) {
    if (*obj && obj->use_count() != 1) return false;
  } else if (auto* cntr = std::get_if<std::shared_ptr<CntrNode>>(&value)) {
    if (cntr->use_count() != 1) return false;
  }
  return UntouchedPart(value);
}

}  // namespace

VORNSTATUS ObjNode::EnsureIndexed(const SchemaIndex& schema) {
  if (decoded || indexed) return VORN_S_OK;
  if (!cls) return VORN_E_NO_CLASS;
  std::vector<EncodedField> built;
  VORNSTATUS st = VORN_S_OK;
  if (!BuildIndex(*this, &built, &st)) return EnsureDecoded(schema);
  if (st != VORN_S_OK) return st;
  index = std::move(built);
  indexed = true;
  return VORN_S_OK;
}

const EncodedField* ObjNode::FindEncoded(const FieldInfo* field) const {
  const uint32_t want = static_cast<uint32_t>(field - cls->fields.data());
  for (const EncodedField& entry : index) {
    if (entry.field == want) return &entry;
  }
  return nullptr;
}

VORNSTATUS ObjNode::DecodeEncoded(const EncodedField& entry, const SchemaIndex& schema,
                                  ValueData* out) const {
  const uint8_t* data;
  int size;
  ValueBytes(*this, entry, &data, &size);
  const FieldInfo& field = cls->fields[entry.field];
  if (DecodePlainValue(data, static_cast<size_t>(size), field, false, schema, out))
    return VORN_S_OK;
  v1::Value value;
  if (!value.ParseFromArray(data, size)) return VORN_E_FAIL;
  return DecodeValue(value, field, false, schema, out);
}

VORNSTATUS ReadEncodedScalar(const ObjNode& node, const EncodedField& entry,
                             tagVORN_FIELD_VALUE* out) {
  std::memset(out, 0, sizeof *out);
  const uint8_t* data;
  int size;
  ValueBytes(node, entry, &data, &size);
  CodedInputStream in(data, size);
  const int kind = static_cast<int>(WireFormatLite::GetTagFieldNumber(in.ReadTag()));
  out->type = kind;  // so that a failure below frees what was read
  uint32_t u32 = 0;
  uint64_t u64 = 0;
  bool ok = true;
  switch (kind) {
    case VORN_VT_STRING: {
      // Straight into the record's own copy.
      ok = in.ReadVarint32(&u32) && u32 <= static_cast<uint32_t>(size);
      out->u.str = ok ? static_cast<char*>(std::malloc(u32 + 1)) : nullptr;
      ok = out->u.str && in.ReadRaw(out->u.str, static_cast<int>(u32));
      if (ok) out->u.str[u32] = '\0';
      break;
    }
    case VORN_VT_BOOLEAN:
      ok = in.ReadVarint64(&u64);
      out->u.b = u64 != 0;
      break;
    case VORN_VT_NUMBER:
      ok = in.ReadVarint32(&u32);
      out->u.n = WireFormatLite::ZigZagDecode32(u32);
      break;
    case VORN_VT_UNUMBER:
      ok = in.ReadVarint32(&out->u.un);
      break;
    case VORN_VT_NUMBER64:
      ok = in.ReadVarint64(&u64);
      out->u.n64 = WireFormatLite::ZigZagDecode64(u64);
      break;
    case VORN_VT_UNUMBER64:
      ok = in.ReadVarint64(&out->u.un64);
      break;
    case VORN_VT_REFERENCE: {
      RefValue ref;
      ok = ReadReference(&in, &ref);
      if (ok && (!ref.table.empty() || !ref.name.empty())) out->u.ref = new RefImpl(ref);
      break;
    }
    default:
      out->type = VORN_VT_NONE;
      ok = false;
      break;
  }
  if (!ok) {
    VORNReleaseFieldValue(out);
    return VORN_E_FAIL;
  }
  return VORN_S_OK;
}

VORNSTATUS ObjNode::EnsureDecoded(const SchemaIndex& schema) {
  if (decoded) return VORN_S_OK;
  if (!cls) return VORN_E_NO_CLASS;
  v1::ObjectBody parsed;
  if (!parsed.ParseFromString(body)) return VORN_E_FAIL;
  // Live parts handed out stand for their field: keep them, in body's order.
  std::vector<bool> kept(fields.size());
  std::vector<FieldSlot> out;
  out.reserve(parsed.fields_size() + fields.size());
  for (const v1::FieldValue& fv : parsed.fields()) {
    const FieldInfo* field = cls->Find(fv.field());
    if (!field) return VORN_E_NO_FIELD;
    size_t live = 0;
    while (live < fields.size() && (kept[live] || fields[live].field != field)) ++live;
    if (live < fields.size()) {
      kept[live] = true;
      out.push_back(fields[live]);
      continue;
    }
    FieldSlot slot{field, {}};
    VORNSTATUS st = DecodeValue(fv.value(), *field, false, schema, &slot.value);
    if (st != VORN_S_OK) return st;
    out.push_back(std::move(slot));
  }
  for (size_t i = 0; i < fields.size(); ++i) {
    if (!kept[i]) out.push_back(fields[i]);
  }
  fields = std::move(out);
  std::string().swap(body);
  std::vector<EncodedField>().swap(index);
  decoded = true;
  return VORN_S_OK;
}

void ObjNode::ReleasePart(const void* part) {
  if (decoded) return;
  for (auto it = fields.begin(); it != fields.end(); ++it) {
    const void* held = nullptr;
    long uses = 0;
    if (auto* obj = std::get_if<std::shared_ptr<ObjNode>>(&it->value)) {
      held = obj->get();
      uses = obj->use_count();
    } else if (auto* cntr = std::get_if<std::shared_ptr<CntrNode>>(&it->value)) {
      held = cntr->get();
      uses = cntr->use_count();
    }
    if (held != part) continue;
    // Two holders: this field and the handle going away.
    if (uses == 2 && UntouchedPart(it->value)) fields.erase(it);
    return;
  }
}

std::string ObjNode::EncodeBody() const {
  // Live parts exist only once the body is indexed.
  if (!decoded && fields.empty()) return body;
  v1::ObjectBody out;
  if (decoded) {
    EncodeFields(fields, out.mutable_fields());
    return out.SerializeAsString();
  }
  // Body's bytes, with the live parts in place of the fields they stand for:
  // each field is one ObjectBody.fields entry, and the others keep their
  // bytes as received.
  std::string encoded;
  encoded.reserve(body.size() + 64);
  auto append = [&encoded](std::string_view fieldValue) {
    encoded += kBodyFieldTag;
    char length[10];
    uint8_t* end = google::protobuf::io::CodedOutputStream::WriteVarint32ToArray(
        static_cast<uint32_t>(fieldValue.size()), reinterpret_cast<uint8_t*>(length));
    encoded.append(length, reinterpret_cast<char*>(end) - length);
    encoded += fieldValue;
  };
  auto appendLive = [&](const FieldSlot& slot) {
    v1::FieldValue fv;
    fv.set_field(slot.field->name);
    EncodeValue(slot.value, fv.mutable_value());
    append(fv.SerializeAsString());
  };
  std::vector<bool> used(fields.size());
  for (const EncodedField& entry : index) {
    const FieldInfo* field = &cls->fields[entry.field];
    size_t live = 0;
    while (live < fields.size() && (used[live] || fields[live].field != field)) ++live;
    if (live < fields.size()) {
      used[live] = true;
      appendLive(fields[live]);
    } else {
      append(std::string_view(body).substr(entry.offset, entry.length));
    }
  }
  for (size_t i = 0; i < fields.size(); ++i) {
    if (!used[i]) appendLive(fields[i]);
  }
  return encoded;
}

}  // namespace varnik::vorn
