// Reference counting, value records, and the conversion between records and
// the values of an object's copy.
#include <cstdlib>
#include <cstring>

#include "Handles.h"

int32_t VORNHandleAddRef(VORNHandleBase* handle) {
  if (!handle) return 0;
  return ++handle->m_nRefs;
}

// Returns the references left; at 0 the handle is deleted and must not be touched again. A null
// handle also gives 0, which lets callers release without a test.
int32_t VORNHandleRelease(VORNHandleBase* handle) {
  if (!handle) return 0;
  int32_t left = --handle->m_nRefs;
  if (left == 0) delete handle;
  return left;
}

// Gives up what the record owns: the string's memory or one reference to the handle. Numbers and
// booleans own nothing.
void VORNReleaseFieldValue(tagVORN_FIELD_VALUE* value) {
  if (!value) return;
  switch (value->type) {
    case VORN_VT_STRING:
      std::free(value->u.str);
      break;
    case VORN_VT_OWNED:
      VORNHandleRelease(value->u.obj);
      break;
    case VORN_VT_REFERENCE:
      VORNHandleRelease(value->u.ref);
      break;
    case VORN_VT_CONTAINER:
      VORNHandleRelease(value->u.cntr);
      break;
    case VORN_VT_ORDERED:
      VORNHandleRelease(value->u.ocntr);
      break;
    default:
      break;
  }
  // Clearing the record leaves no stale pointer, so releasing it twice does not free twice.
  std::memset(value, 0, sizeof *value);
}

// Strings are duplicated, while handles are shared with one more reference, so both records see
// the same object or container. What out held before is overwritten, not released.
VORNSTATUS VORNCopyFieldValue(const tagVORN_FIELD_VALUE* value, tagVORN_FIELD_VALUE* out) {
  if (!value || !out) return VORN_E_INVALIDARG;
  // Working on a local copy leaves *out untouched when strdup fails.
  tagVORN_FIELD_VALUE copy = *value;
  switch (copy.type) {
    case VORN_VT_STRING:
      copy.u.str = strdup(value->u.str ? value->u.str : "");
      if (!copy.u.str) return VORN_E_FAIL;
      break;
    case VORN_VT_OWNED:
      VORNHandleAddRef(copy.u.obj);
      break;
    case VORN_VT_REFERENCE:
      VORNHandleAddRef(copy.u.ref);
      break;
    case VORN_VT_CONTAINER:
      VORNHandleAddRef(copy.u.cntr);
      break;
    case VORN_VT_ORDERED:
      VORNHandleAddRef(copy.u.ocntr);
      break;
    default:
      break;
  }
  *out = copy;
  return VORN_S_OK;
}

namespace varnik::vorn {

// The record gets its own string or new handle, to be given back with VORNReleaseFieldValue.
// Earlier contents of *out are not released.
void ToRecord(const ValueData& value, const DbPtr& db, ObjectImpl* owner,
              tagVORN_FIELD_VALUE* out) {
  // Zeroing first makes the pointer null in the cases below that leave early.
  std::memset(out, 0, sizeof *out);
  out->type = TypeOf(value);
  switch (out->type) {
    case VORN_VT_STRING:
      out->u.str = strdup(std::get<std::string>(value).c_str());
      break;
    case VORN_VT_BOOLEAN:
      out->u.b = std::get<bool>(value) ? 1 : 0;
      break;
    case VORN_VT_NUMBER:
      out->u.n = std::get<int32_t>(value);
      break;
    case VORN_VT_UNUMBER:
      out->u.un = std::get<uint32_t>(value);
      break;
    case VORN_VT_NUMBER64:
      out->u.n64 = std::get<int64_t>(value);
      break;
    case VORN_VT_UNUMBER64:
      out->u.un64 = std::get<uint64_t>(value);
      break;
    case VORN_VT_OWNED: {
      const auto& node = std::get<std::shared_ptr<ObjNode>>(value);
      // An empty owned value keeps its type, VORN_VT_OWNED, with a null obj.
      if (!node) break;
      auto* obj = new ObjectImpl(db, node);
      // The handle shares the node with the owner's copy, so changes through it reach the owner,
      // and the reference keeps the owner alive meanwhile.
      obj->owner = HandleRef<ObjectImpl>(owner);
      out->u.obj = obj;
      break;
    }
    case VORN_VT_REFERENCE: {
      const RefValue& ref = std::get<RefValue>(value);
      // Only a reference with neither table nor name becomes null; one with just a name still gets
      // a handle.
      if (!ref.table.empty() || !ref.name.empty()) out->u.ref = new RefImpl(ref);
      break;
    }
    case VORN_VT_CONTAINER:
    case VORN_VT_ORDERED: {
      CntrData data{db, std::get<std::shared_ptr<CntrNode>>(value), HandleRef<ObjectImpl>(owner)};
      if (out->type == VORN_VT_ORDERED) {
        out->u.ocntr = new OrderCntrImpl(std::move(data));
      } else {
        out->u.cntr = new CntrImpl(std::move(data));
      }
      break;
    }
    default:
      break;
  }
}

namespace {

// Links and references count as the same, so a container of one can be assigned from a container
// of the other.
bool SameElementType(tagVORN_FIELD_TYPE a, tagVORN_FIELD_TYPE b) {
  auto norm = [](tagVORN_FIELD_TYPE t) { return t == VORN_FT_LINK ? VORN_FT_REFERENCE : t; };
  return norm(a) == norm(b);
}

VORNSTATUS CopyOwned(HVORNOBJ handle, ValueData* out) {
  if (!handle) {
    *out = std::shared_ptr<ObjNode>();
    return VORN_S_OK;
  }
  ObjectImpl* obj = Impl(handle);
  // TakeRecord leaves the body undecoded, so the fields must be decoded before they can be copied.
  VORNSTATUS st = obj->node->EnsureDecoded(obj->db->schema);
  if (st != VORN_S_OK) return st;
  *out = DeepCopy(*obj->node);
  return VORN_S_OK;
}

}  // namespace

// The type must match exactly, without conversion: a VORN_VT_NUMBER is refused where
// VORN_VT_NUMBER64 is expected. Owned objects are copied, so later changes to the caller's handle
// do not reach the stored value.
VORNSTATUS FromElementRecord(const tagVORN_FIELD_VALUE& in, tagVORN_FIELD_TYPE elementType,
                             ValueData* out) {
  if (in.type != ValueTypeOfField(elementType)) return VORN_E_TYPE_MISMATCH;
  switch (in.type) {
    case VORN_VT_STRING:
      // A null string is refused here, though VORNCopyFieldValue takes it as empty.
      if (!in.u.str) return VORN_E_INVALIDARG;
      *out = std::string(in.u.str);
      break;
    case VORN_VT_BOOLEAN:
      *out = in.u.b != 0;
      break;
    case VORN_VT_NUMBER:
      *out = in.u.n;
      break;
    case VORN_VT_UNUMBER:
      *out = in.u.un;
      break;
    case VORN_VT_NUMBER64:
      *out = in.u.n64;
      break;
    case VORN_VT_UNUMBER64:
      *out = in.u.un64;
      break;
    case VORN_VT_OWNED:
      return CopyOwned(in.u.obj, out);
    case VORN_VT_REFERENCE:
      *out = in.u.ref ? Impl(in.u.ref)->ref : RefValue{};
      break;
    // Reached when the element type has no value type and the record has none either, since the
    // two then pass the first test as equal.
    default:
      return VORN_E_TYPE_MISMATCH;
  }
  return VORN_S_OK;
}

VORNSTATUS FromRecord(const tagVORN_FIELD_VALUE& in, const FieldInfo& field, ValueData* out) {
  if (!field.IsContainer()) return FromElementRecord(in, field.fieldType, out);
  if (in.type != field.valueType) return VORN_E_TYPE_MISMATCH;
  // Stays null for a null container handle, which then yields an empty container of the field's
  // element type.
  const CntrData* src = nullptr;
  if (in.type == VORN_VT_ORDERED && in.u.ocntr) src = &Impl(in.u.ocntr)->data;
  if (in.type == VORN_VT_CONTAINER && in.u.cntr) src = &Impl(in.u.cntr)->data;
  auto node = std::make_shared<CntrNode>();
  node->elementType = field.fieldType;
  node->ordered = in.type == VORN_VT_ORDERED;
  if (src) {
    if (!SameElementType(src->node->elementType, field.fieldType)) return VORN_E_TYPE_MISMATCH;
    node->elements.reserve(src->node->elements.size());
    // Elements are copied deeply, so the new container shares nothing with the one it was filled
    // from.
    for (const ValueData& e : src->node->elements) node->elements.push_back(DeepCopy(e));
  }
  *out = std::move(node);
  return VORN_S_OK;
}

// Consumes rec: its strings are moved into the new object. A table unknown to the schema leaves
// obj->table null, and KeyOf later refuses such an object.
ObjectImpl* ObjectFromRecord(const DbPtr& db, varnik::v1::ObjectRecord* rec, bool headerOnly) {
  auto node = std::make_shared<ObjNode>();
  node->name = std::move(*rec->mutable_name());
  auto* obj = new ObjectImpl(db, std::move(node));
  obj->table = db->schema.FindTable(rec->table());
  TakeRecord(obj, rec);
  // Must follow TakeRecord, which clears the flag.
  obj->headerOnly = headerOnly;
  return obj;
}

// Refills the existing node in place, so handles already given out see the new contents. Name and
// table are not taken from the record.
void TakeRecord(ObjectImpl* obj, varnik::v1::ObjectRecord* rec) {
  ObjNode* node = obj->node.get();
  node->cls = obj->db->schema.FindClass(rec->class_name());
  node->body = std::move(*rec->mutable_body());
  // Everything derived from the earlier body is dropped along with it; otherwise old fields would
  // be taken for those of the new body.
  node->decoded = false;
  node->indexed = false;
  node->index.clear();
  node->fields.clear();
  obj->headerOnly = false;
  obj->modifiedTime = rec->modified_time();
  obj->version = rec->version();
  obj->modifier = std::move(*rec->mutable_modifier());
  obj->modifierHost = std::move(*rec->mutable_modifier_host());
}

}  // namespace varnik::vorn
