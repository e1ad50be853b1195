// Containers and references. A container handle is a live part of the copy
// it was read from: changes through it change that object's field.
#include "Handles.h"

using namespace varnik::vorn;

namespace {

int32_t Count(const CntrData& data) { return static_cast<int32_t>(data.node->elements.size()); }

// The iterator copies the CntrData, which shares the node through its shared_ptr, so it walks the
// live elements and not a snapshot. That copy also holds the owning object's handle, so the object
// stays alive for as long as the iterator does.
HVORNITER NewIter(const CntrData& data, IterImpl::Kind kind) {
  auto* it = new IterImpl(kind, data.db);
  it->cntr = data;
  return it;
}

// Returns 1 while an element is left and 0 at the end, for a null handle or for an iterator of
// another kind. The kind test has to come before the size test, because only container iterators
// have cntr.node set.
int32_t IterHasMore(HVORNITER iter, IterImpl::Kind kind) {
  IterImpl* it = Impl(iter);
  return it && it->kind == kind && it->pos < it->cntr.node->elements.size() ? 1 : 0;
}

VORNSTATUS IterNext(HVORNITER iter, IterImpl::Kind kind, tagVORN_FIELD_VALUE* value) {
  if (!iter || !value) return VORN_E_INVALIDARG;
  if (!IterHasMore(iter, kind)) return VORN_E_INDEX;
  IterImpl* it = Impl(iter);
  // The position is an index into the live vector, so changes made during a walk shift what comes
  // next. With a, b, c, d and a and b already read, pos is 2; removing a then makes d the next
  // element delivered.
  ToRecord(it->cntr.node->elements[it->pos++], it->db, it->cntr.owner.get(), value);
  return VORN_S_OK;
}

// Index of the first element equal to value, -1 when none; a value that
// cannot be an element of this container equals none of them.
int32_t Find(const CntrData& data, const tagVORN_FIELD_VALUE& value) {
  // The scan is linear and stops at the first match, so duplicates further back are not seen.
  ValueData probe;
  const auto& elements = data.node->elements;
  if (value.type == VORN_VT_OWNED) {
    // Owned elements compare by identity, so look at the node, not a copy.
    if (!value.u.obj) return -1;
    // FromElementRecord would copy the owned object, and a copy has a new address that equals no
    // element. For the same reason an object handle passed to Insert does not match the element
    // made from it; only a handle on the stored node does.
    probe = Impl(value.u.obj)->node;
  } else if (FromElementRecord(value, data.node->elementType, &probe) != VORN_S_OK) {
    return -1;
  }
  for (size_t i = 0; i < elements.size(); ++i) {
    if (SameValue(elements[i], probe)) return static_cast<int32_t>(i);
  }
  return -1;
}

// The caller must already have checked that index lies in 0..Count. The value is converted before
// the vector is touched, so a failed conversion leaves the container and its changed flag as they
// were.
VORNSTATUS Insert(const CntrData& data, int32_t index, const tagVORN_FIELD_VALUE& value) {
  if (value.type == VORN_VT_OWNED && !value.u.obj) return VORN_E_INVALIDARG;
  ValueData element;
  VORNSTATUS st = FromElementRecord(value, data.node->elementType, &element);
  if (st != VORN_S_OK) return st;
  auto& elements = data.node->elements;
  elements.insert(elements.begin() + index, std::move(element));
  data.node->changed = true;
  return VORN_S_OK;
}

}  // namespace

VORNSTATUS VORNCntrIterElements(HVORNCNTR cntr, HVORNITER* iter) {
  if (!cntr || !iter) return VORN_E_INVALIDARG;
  *iter = NewIter(Impl(cntr)->data, IterImpl::kCntr);
  return VORN_S_OK;
}

// Nonzero means that VORNIterCntrGetNext still has an element to deliver.
int32_t VORNIterCntrIsDone(HVORNITER iter) { return IterHasMore(iter, IterImpl::kCntr); }

VORNSTATUS VORNIterCntrGetNext(HVORNITER iter, tagVORN_FIELD_VALUE* value) {
  return IterNext(iter, IterImpl::kCntr, value);
}

VORNSTATUS VORNIterCntrGetCount(HVORNITER iter, int32_t* count) {
  // Iterators over tables, classes, fields or objects have no container node and are refused here.
  // The count is the container's full size, not what remains: after two of five elements it is
  // still 5.
  if (!iter || !count || !Impl(iter)->cntr.node) return VORN_E_INVALIDARG;
  *count = Count(Impl(iter)->cntr);
  return VORN_S_OK;
}

VORNSTATUS VORNCntrGetCount(HVORNCNTR cntr, int32_t* count) {
  if (!cntr || !count) return VORN_E_INVALIDARG;
  *count = Count(Impl(cntr)->data);
  return VORN_S_OK;
}

VORNSTATUS VORNCntrGetElementType(HVORNCNTR cntr, tagVORN_FIELD_TYPE* type) {
  if (!cntr || !type) return VORN_E_INVALIDARG;
  *type = Impl(cntr)->data.node->elementType;
  return VORN_S_OK;
}

// Appends at the end without looking for an equal element, so duplicates are kept.
VORNSTATUS VORNCntrAdd(HVORNCNTR cntr, const tagVORN_FIELD_VALUE* value) {
  if (!cntr || !value) return VORN_E_INVALIDARG;
  const CntrData& data = Impl(cntr)->data;
  return Insert(data, Count(data), *value);
}

VORNSTATUS VORNCntrRemove(HVORNCNTR cntr, const tagVORN_FIELD_VALUE* value) {
  if (!cntr || !value) return VORN_E_INVALIDARG;
  const CntrData& data = Impl(cntr)->data;
  // One call takes out one element: removing 5 from 5, 7, 5 leaves 7, 5.
  int32_t index = Find(data, *value);
  if (index < 0) return VORN_E_NOT_FOUND;
  data.node->elements.erase(data.node->elements.begin() + index);
  data.node->changed = true;
  return VORN_S_OK;
}

VORNSTATUS VORNOrderCntrIterElements(HVORNORDERCNTR cntr, HVORNITER* iter) {
  if (!cntr || !iter) return VORN_E_INVALIDARG;
  *iter = NewIter(Impl(cntr)->data, IterImpl::kOrdered);
  return VORN_S_OK;
}

int32_t VORNIterOrdCntrIsDone(HVORNITER iter) { return IterHasMore(iter, IterImpl::kOrdered); }

VORNSTATUS VORNIterOrdCntrGetNext(HVORNITER iter, tagVORN_FIELD_VALUE* value) {
  return IterNext(iter, IterImpl::kOrdered, value);
}

VORNSTATUS VORNOrderCntrGetCount(HVORNORDERCNTR cntr, int32_t* count) {
  if (!cntr || !count) return VORN_E_INVALIDARG;
  *count = Count(Impl(cntr)->data);
  return VORN_S_OK;
}

VORNSTATUS VORNOrderCntrGetElementType(HVORNORDERCNTR cntr, tagVORN_FIELD_TYPE* type) {
  if (!cntr || !type) return VORN_E_INVALIDARG;
  *type = Impl(cntr)->data.node->elementType;
  return VORN_S_OK;
}

VORNSTATUS VORNOrderCntrGetAt(HVORNORDERCNTR cntr, int32_t index, tagVORN_FIELD_VALUE* value) {
  if (!cntr || !value) return VORN_E_INVALIDARG;
  const CntrData& data = Impl(cntr)->data;
  if (index < 0 || index >= Count(data)) return VORN_E_INDEX;
  ToRecord(data.node->elements[index], data.db, data.owner.get(), value);
  return VORN_S_OK;
}

// A value that is not found is still a success, with -1 in *index, so callers must test the index
// and not only the status.
VORNSTATUS VORNOrderCntrIndexOf(HVORNORDERCNTR cntr, const tagVORN_FIELD_VALUE* value,
                                int32_t* index) {
  if (!cntr || !value || !index) return VORN_E_INVALIDARG;
  *index = Find(Impl(cntr)->data, *value);
  return VORN_S_OK;
}

VORNSTATUS VORNOrderCntrAddAt(HVORNORDERCNTR cntr, int32_t index,
                              const tagVORN_FIELD_VALUE* value) {
  if (!cntr || !value) return VORN_E_INVALIDARG;
  const CntrData& data = Impl(cntr)->data;
  // An index equal to the count is allowed and appends. With three elements, 3 is valid here,
  // while VORNOrderCntrGetAt and VORNOrderCntrRemoveAt accept 0 to 2.
  if (index < 0 || index > Count(data)) return VORN_E_INDEX;
  return Insert(data, index, *value);
}

VORNSTATUS VORNOrderCntrRemoveAt(HVORNORDERCNTR cntr, int32_t index) {
  if (!cntr) return VORN_E_INVALIDARG;
  const CntrData& data = Impl(cntr)->data;
  if (index < 0 || index >= Count(data)) return VORN_E_INDEX;
  data.node->elements.erase(data.node->elements.begin() + index);
  data.node->changed = true;
  return VORN_S_OK;
}

// Both strings are copied into the reference. A null name is stored as an empty one, which
// VORNRefGetObjectName hands back as null.
VORNSTATUS VORNRefCreate(const char* table, const char* name, HVORNREF* ref) {
  if (!table || !ref) return VORN_E_INVALIDARG;
  *ref = new RefImpl(RefValue{table, name ? name : ""});
  return VORN_S_OK;
}

// The returned pointer is into the handle's own string, so it must not be freed or used after the
// handle is gone.
VORNSTATUS VORNRefGetTableName(HVORNREF ref, const char** table) {
  if (!ref || !table) return VORN_E_INVALIDARG;
  *table = Impl(ref)->ref.table.c_str();
  return VORN_S_OK;
}

VORNSTATUS VORNRefGetObjectName(HVORNREF ref, const char** name) {
  if (!ref || !name) return VORN_E_INVALIDARG;
  const std::string& text = Impl(ref)->ref.name;
  *name = text.empty() ? nullptr : text.c_str();
  return VORN_S_OK;
}
