// The C++ wrappers over the handle functions.
#include <cstring>

#include "vorn/VORNClient.h"

// Gives the handle functions C++ ownership. The container wrappers take a reference when built or
// copied and release it when destroyed, while CVORNFieldValue holds a record filled by
// VORNCopyFieldValue and releases it at the end. A record is zeroed before it is filled, and its
// conversion operators hand out container wrappers with their own reference. The container methods
// forward to the matching handle function and return its status.
CVORNFieldValue::CVORNFieldValue() { std::memset(&m_value, 0, sizeof m_value); }

CVORNFieldValue::CVORNFieldValue(const tagVORN_FIELD_VALUE& value) : CVORNFieldValue() {
  VORNCopyFieldValue(&value, &m_value);
}

CVORNFieldValue::CVORNFieldValue(const CVORNFieldValue& other) : CVORNFieldValue(other.m_value) {}

CVORNFieldValue& CVORNFieldValue::operator=(const CVORNFieldValue& other) {
  return *this = other.m_value;
}

CVORNFieldValue& CVORNFieldValue::operator=(const tagVORN_FIELD_VALUE& value) {
  // Copy first: value may be this record itself, or a part of it.
  tagVORN_FIELD_VALUE copy;
  std::memset(&copy, 0, sizeof copy);
  VORNCopyFieldValue(&value, &copy);
  VORNReleaseFieldValue(&m_value);
  // This plain assignment moves ownership of the copy's contents into the member, so copy must not
  // be released here as well.
  m_value = copy;
  return *this;
}

CVORNFieldValue::~CVORNFieldValue() { VORNReleaseFieldValue(&m_value); }

CVORNFieldValue::operator VORNCntr() const {
  // A record of another type gives a wrapper around a null handle, so the union is read as a
  // container only when the type says so.
  return VORNCntr(m_value.type == VORN_VT_CONTAINER ? m_value.u.cntr : nullptr);
}

CVORNFieldValue::operator VORNOrderCntr() const {
  return VORNOrderCntr(m_value.type == VORN_VT_ORDERED ? m_value.u.ocntr : nullptr);
}

VORNCntr::VORNCntr(HVORNCNTR cntr) : m_hCntr(cntr) { VORNHandleAddRef(m_hCntr); }
VORNCntr::VORNCntr(const VORNCntr& other) : VORNCntr(other.m_hCntr) {}
VORNCntr& VORNCntr::operator=(const VORNCntr& other) {
  // Adding before releasing keeps self-assignment valid: a sole reference goes 1, 2, 1 instead of
  // dropping to 0 while still needed.
  VORNHandleAddRef(other.m_hCntr);
  VORNHandleRelease(m_hCntr);
  m_hCntr = other.m_hCntr;
  return *this;
}
VORNCntr::~VORNCntr() { VORNHandleRelease(m_hCntr); }
VORNSTATUS VORNCntr::Add(const tagVORN_FIELD_VALUE& value) { return VORNCntrAdd(m_hCntr, &value); }
VORNSTATUS VORNCntr::Remove(const tagVORN_FIELD_VALUE& value) {
  return VORNCntrRemove(m_hCntr, &value);
}
VORNSTATUS VORNCntr::GetElementType(tagVORN_FIELD_TYPE* type) const {
  return VORNCntrGetElementType(m_hCntr, type);
}

VORNOrderCntr::VORNOrderCntr(HVORNORDERCNTR cntr) : m_hCntr(cntr) { VORNHandleAddRef(m_hCntr); }
VORNOrderCntr::VORNOrderCntr(const VORNOrderCntr& other) : VORNOrderCntr(other.m_hCntr) {}
VORNOrderCntr& VORNOrderCntr::operator=(const VORNOrderCntr& other) {
  VORNHandleAddRef(other.m_hCntr);
  VORNHandleRelease(m_hCntr);
  m_hCntr = other.m_hCntr;
  return *this;
}
VORNOrderCntr::~VORNOrderCntr() { VORNHandleRelease(m_hCntr); }
VORNSTATUS VORNOrderCntr::GetAt(int32_t index, CVORNFieldValue& value) const {
  tagVORN_FIELD_VALUE got;
  VORNSTATUS st = VORNOrderCntrGetAt(m_hCntr, index, &got);
  // got has no initial value, so it is read and released only after the call succeeds.
  if (st != VORN_S_OK) return st;
  value = got;
  // The assignment made its own copy, so the fetched record still has to be released.
  VORNReleaseFieldValue(&got);
  return VORN_S_OK;
}
VORNSTATUS VORNOrderCntr::IndexOf(const tagVORN_FIELD_VALUE& value, int32_t* index) const {
  return VORNOrderCntrIndexOf(m_hCntr, &value, index);
}
VORNSTATUS VORNOrderCntr::AddAt(int32_t index, const tagVORN_FIELD_VALUE& value) {
  return VORNOrderCntrAddAt(m_hCntr, index, &value);
}
VORNSTATUS VORNOrderCntr::RemoveAt(int32_t index) { return VORNOrderCntrRemoveAt(m_hCntr, index); }
VORNSTATUS VORNOrderCntr::GetElementType(tagVORN_FIELD_TYPE* type) const {
  return VORNOrderCntrGetElementType(m_hCntr, type);
}

// The handle from VORNRefCreate is kept without a further reference, to match the single release
// in the destructor.
VORNRef::VORNRef(const char* table, const char* name) { VORNRefCreate(table, name, &m_hRef); }
VORNRef::~VORNRef() { VORNHandleRelease(m_hRef); }

VORNSTATUS VORNObj::SetName(const char* name) { return VORNObjSetName(m_hObj, name); }
