// Objects as the client's copy: names, class, table, modification data and
// field values. Nothing here talks to the server.
#include <functional>

#include "Handles.h"

using namespace varnik::vorn;

namespace {

// The field of obj's class that the handle names. A handle read from another
// class (a base class, say) is matched by name and shape.
const FieldInfo* Resolve(ObjectImpl* obj, HVORNFLD handle) {
  const FieldInfo* field = Impl(handle)->field;
  const ClassInfo* cls = obj->node->cls;
  if (!cls || cls->fields.empty()) return nullptr;
  std::less_equal<const FieldInfo*> le;
  if (le(&cls->fields.front(), field) && le(field, &cls->fields.back())) return field;
  const FieldInfo* same = cls->Find(field->name);
  if (same && same->fieldType == field->fieldType && same->container == field->container) {
    return same;
  }
  return nullptr;
}

bool IsPlain(const FieldInfo* field) {
  return !field->IsContainer() && field->valueType != VORN_VT_OWNED;
}

enum class Access {
  kRead,
  kSet,     // a new value for the field
  kChange,  // anything else that changes the field
};

// Makes the copy ready to read (indexed) or to change (decoded) and finds
// the field. A plain value set needs no decoding either: its slot stands
// for the field's bytes, as a live part does, so that an edit of one field
// sends the rest of the body as received. *field is null on failure.
VORNSTATUS Prepare(HVORNOBJ obj, HVORNFLD handle, Access access, const FieldInfo** field) {
  *field = nullptr;
  if (!obj || !handle) return VORN_E_INVALIDARG;
  ObjectImpl* o = Impl(obj);
  if (o->headerOnly) return VORN_E_NO_BODY;
  // The handle's field has the shape of the one it resolves to.
  const bool decode =
      access == Access::kChange || (access == Access::kSet && !IsPlain(Impl(handle)->field));
  VORNSTATUS st =
      decode ? o->node->EnsureDecoded(o->db->schema) : o->node->EnsureIndexed(o->db->schema);
  if (st != VORN_S_OK) return st;
  *field = Resolve(o, handle);
  if (!*field) return VORN_E_NO_FIELD;
  if (access != Access::kRead) o->node->changed = true;
  return VORN_S_OK;
}

ValueData ZeroValue(tagVORN_VALUE_TYPE type) {
  switch (type) {
    case VORN_VT_STRING:
      return std::string();
    case VORN_VT_BOOLEAN:
      return false;
    case VORN_VT_NUMBER:
      return int32_t{0};
    case VORN_VT_UNUMBER:
      return uint32_t{0};
    case VORN_VT_NUMBER64:
      return int64_t{0};
    case VORN_VT_UNUMBER64:
      return uint64_t{0};
    case VORN_VT_OWNED:
      return std::shared_ptr<ObjNode>();
    case VORN_VT_REFERENCE:
      return RefValue{};
    default:
      return std::monostate{};
  }
}

// The slot of a field the object holds no value for, made so that the
// caller's changes to the part handed out land in the copy (containers and
// owned defaults); null for plain defaults, which are handed out as values.
FieldSlot* Materialise(ObjNode* node, const FieldInfo* field) {
  if (field->IsContainer()) {
    auto cntr = std::make_shared<CntrNode>();
    cntr->elementType = field->fieldType;
    cntr->ordered = field->valueType == VORN_VT_ORDERED;
    node->fields.push_back({field, std::move(cntr)});
    return &node->fields.back();
  }
  if (field->valueType == VORN_VT_OWNED && field->defaultClass) {
    node->fields.push_back({field, NewObjNode(field->defaultClass)});
    return &node->fields.back();
  }
  return nullptr;
}

}  // namespace

VORNSTATUS VORNObjGetName(HVORNOBJ obj, const char** name) {
  if (!obj || !name) return VORN_E_INVALIDARG;
  ObjectImpl* o = Impl(obj);
  *name = (o->IsOwned() && o->node->name.empty()) ? nullptr : o->node->name.c_str();
  return VORN_S_OK;
}

VORNSTATUS VORNObjSetName(HVORNOBJ obj, const char* name) {
  if (!obj || !name) return VORN_E_INVALIDARG;
  // A rename is a change: the body it is to be written with must be known.
  if (Impl(obj)->headerOnly) return VORN_E_NO_BODY;
  Impl(obj)->node->name = name;
  Impl(obj)->node->changed = true;
  return VORN_S_OK;
}

VORNSTATUS VORNObjGetClass(HVORNOBJ obj, HVORNCLASS* cls) {
  if (!obj || !cls) return VORN_E_INVALIDARG;
  *cls = nullptr;
  ObjectImpl* o = Impl(obj);
  if (!o->node->cls) return VORN_E_NO_CLASS;
  *cls = new ClassImpl(o->db, o->node->cls);
  return VORN_S_OK;
}

VORNSTATUS VORNObjGetTbl(HVORNOBJ obj, HVORNTBL* table) {
  if (!obj || !table) return VORN_E_INVALIDARG;
  *table = nullptr;
  ObjectImpl* o = Impl(obj);
  if (o->IsOwned() || !o->table) return VORN_E_NO_TABLE;
  *table = new TableImpl(o->db, o->table);
  return VORN_S_OK;
}

VORNSTATUS VORNObjGetLastModificationTime(HVORNOBJ obj, int64_t* seconds) {
  if (!obj || !seconds) return VORN_E_INVALIDARG;
  *seconds = Impl(obj)->modifiedTime;
  return *seconds ? VORN_S_OK : VORN_E_NO_VALUE;
}

VORNSTATUS VORNObjGetVersion(HVORNOBJ obj, uint64_t* version) {
  if (!obj || !version) return VORN_E_INVALIDARG;
  *version = Impl(obj)->version;
  return *version ? VORN_S_OK : VORN_E_NO_VALUE;
}

VORNSTATUS VORNObjGetLastModifier(HVORNOBJ obj, const char** name) {
  if (!obj || !name) return VORN_E_INVALIDARG;
  const std::string& text = Impl(obj)->modifier;
  *name = text.empty() ? nullptr : text.c_str();
  return text.empty() ? VORN_E_NO_VALUE : VORN_S_OK;
}

VORNSTATUS VORNObjGetLastModifierHost(HVORNOBJ obj, const char** host) {
  if (!obj || !host) return VORN_E_INVALIDARG;
  const std::string& text = Impl(obj)->modifierHost;
  *host = text.empty() ? nullptr : text.c_str();
  return text.empty() ? VORN_E_NO_VALUE : VORN_S_OK;
}

VORNSTATUS VORNObjGetFieldValue(HVORNOBJ obj, HVORNFLD fieldHandle, tagVORN_FIELD_VALUE* value) {
  if (!value) return VORN_E_INVALIDARG;
  const FieldInfo* field;
  VORNSTATUS st = Prepare(obj, fieldHandle, Access::kRead, &field);
  if (st != VORN_S_OK) return st;
  ObjectImpl* o = Impl(obj);
  ObjNode* node = o->node.get();
  FieldSlot* slot = node->Find(field);
  const EncodedField* entry = (slot || node->decoded) ? nullptr : node->FindEncoded(field);
  if (entry && IsPlain(field)) return ReadEncodedScalar(*node, *entry, value);
  if (entry) {
    // A container or owned object becomes a live part of the copy while a
    // handle to it is out.
    ValueData part;
    st = node->DecodeEncoded(*entry, o->db->schema, &part);
    if (st != VORN_S_OK) return st;
    if (TypeOf(part) == VORN_VT_OWNED && !std::get<std::shared_ptr<ObjNode>>(part)) {
      ToRecord(part, o->db, o, value);  // an empty owned field: nothing to hand out
      return VORN_S_OK;
    }
    node->fields.push_back({field, std::move(part)});
    slot = &node->fields.back();
  }
  if (!slot) slot = Materialise(node, field);
  if (slot) {
    ToRecord(slot->value, o->db, o, value);
  } else if (field->hasDefault) {
    ToRecord(field->defaultValue, o->db, o, value);
  } else {
    ToRecord(ZeroValue(field->valueType), o->db, o, value);
  }
  return VORN_S_OK;
}

VORNSTATUS VORNObjSetFieldValue(HVORNOBJ obj, HVORNFLD fieldHandle,
                                const tagVORN_FIELD_VALUE* value) {
  if (!value) return VORN_E_INVALIDARG;
  const FieldInfo* field;
  VORNSTATUS st = Prepare(obj, fieldHandle, Access::kSet, &field);
  if (st != VORN_S_OK) return st;
  ValueData data;
  st = FromRecord(*value, *field, &data);
  if (st != VORN_S_OK) return st;
  ObjNode* node = Impl(obj)->node.get();
  if (FieldSlot* slot = node->Find(field)) {
    slot->value = std::move(data);
  } else {
    node->fields.push_back({field, std::move(data)});
  }
  return VORN_S_OK;
}

VORNSTATUS VORNObjResetField(HVORNOBJ obj, HVORNFLD fieldHandle) {
  const FieldInfo* field;
  VORNSTATUS st = Prepare(obj, fieldHandle, Access::kChange, &field);
  if (st != VORN_S_OK) return st;
  auto& fields = Impl(obj)->node->fields;
  std::erase_if(fields, [field](const FieldSlot& slot) { return slot.field == field; });
  return VORN_S_OK;
}

VORNSTATUS VORNDbSyncCreateObj(HVORNDB db, const char* className, HVORNOBJ* obj) {
  if (!db || !className || !obj) return VORN_E_INVALIDARG;
  *obj = nullptr;
  const DbPtr& state = Impl(db)->state;
  const ClassInfo* cls = state->schema.FindClass(className);
  if (!cls) return VORN_E_NO_CLASS;
  auto* made = new ObjectImpl(state, NewObjNode(cls));
  made->table = cls->table;
  made->isNew = true;
  *obj = made;
  return VORN_S_OK;
}
