// Tables, classes and fields: answered from the schema the login returned.
#include "Handles.h"

using namespace varnik::vorn;

namespace {

// Gives 1 while an entry is left and 0 once pos has reached count: of three entries, pos 2 gives 1
// and pos 3 gives 0. The kind test keeps an iterator made for one sort of entry from being read as
// another.
int32_t IsDone(HVORNITER iter, IterImpl::Kind kind, size_t count) {
  IterImpl* it = Impl(iter);
  return it && it->kind == kind && it->pos < count ? 1 : 0;
}

size_t TableCount(HVORNITER iter) { return iter ? Impl(iter)->db->schema.Tables().size() : 0; }
size_t ClassCount(HVORNITER iter) { return iter ? Impl(iter)->db->schema.Classes().size() : 0; }
// An iterator that carries no class counts as having no fields, so it has nothing to give.
size_t FieldCount(HVORNITER iter) {
  return iter && Impl(iter)->cls ? Impl(iter)->cls->fields.size() : 0;
}

}  // namespace

// The iterator is tied to the shared database state, not to the handle passed in. The caller owns
// it and gives it back with VORNHandleRelease.
VORNSTATUS VORNDbIterTables(HVORNDB db, HVORNITER* iter) {
  if (!db || !iter) return VORN_E_INVALIDARG;
  *iter = new IterImpl(IterImpl::kTables, Impl(db)->state);
  return VORN_S_OK;
}

int32_t VORNIterTblIsDone(HVORNITER iter) {
  return IsDone(iter, IterImpl::kTables, TableCount(iter));
}

// The end is an error here: VORN_E_NO_TABLE with *table null. VORNIterObjGetNext differs, as it
// ends with VORN_S_OK and a null object.
VORNSTATUS VORNIterTblGetNext(HVORNITER iter, HVORNTBL* table) {
  if (!iter || !table) return VORN_E_INVALIDARG;
  *table = nullptr;
  if (!IsDone(iter, IterImpl::kTables, TableCount(iter))) return VORN_E_NO_TABLE;
  // The new handle points at the string inside the schema's vector, which holds only because that
  // vector is never resized after construction. The step of pos comes last, so a refused call does
  // not move the iterator.
  IterImpl* it = Impl(iter);
  *table = new TableImpl(it->db, &it->db->schema.Tables()[it->pos++]);
  return VORN_S_OK;
}

VORNSTATUS VORNDbGetTable(HVORNDB db, const char* name, HVORNTBL* table) {
  if (!db || !name || !table) return VORN_E_INVALIDARG;
  *table = nullptr;
  const DbPtr& state = Impl(db)->state;
  const std::string* found = state->schema.FindTable(name);
  if (!found) return VORN_E_NO_TABLE;
  *table = new TableImpl(state, found);
  return VORN_S_OK;
}

// The text is the schema's own string, not a copy, so it must not go to VORNFreeString.
VORNSTATUS VORNTblGetName(HVORNTBL table, const char** name) {
  if (!table || !name) return VORN_E_INVALIDARG;
  *name = Impl(table)->name->c_str();
  return VORN_S_OK;
}

VORNSTATUS VORNDbIterClasses(HVORNDB db, HVORNITER* iter) {
  if (!db || !iter) return VORN_E_INVALIDARG;
  *iter = new IterImpl(IterImpl::kClasses, Impl(db)->state);
  return VORN_S_OK;
}

int32_t VORNIterClassIsDone(HVORNITER iter) {
  return IsDone(iter, IterImpl::kClasses, ClassCount(iter));
}

VORNSTATUS VORNIterClassGetNext(HVORNITER iter, HVORNCLASS* cls) {
  if (!iter || !cls) return VORN_E_INVALIDARG;
  *cls = nullptr;
  if (!IsDone(iter, IterImpl::kClasses, ClassCount(iter))) return VORN_E_NO_CLASS;
  // The class stays owned by the schema's unique_ptr; the handle only borrows the raw pointer.
  IterImpl* it = Impl(iter);
  *cls = new ClassImpl(it->db, it->db->schema.Classes()[it->pos++].get());
  return VORN_S_OK;
}

VORNSTATUS VORNDbGetClassByName(HVORNDB db, const char* name, HVORNCLASS* cls) {
  if (!db || !name || !cls) return VORN_E_INVALIDARG;
  *cls = nullptr;
  const DbPtr& state = Impl(db)->state;
  const ClassInfo* found = state->schema.FindClass(name);
  if (!found) return VORN_E_NO_CLASS;
  *cls = new ClassImpl(state, found);
  return VORN_S_OK;
}

VORNSTATUS VORNClassGetName(HVORNCLASS cls, const char** name) {
  if (!cls || !name) return VORN_E_INVALIDARG;
  *name = Impl(cls)->cls->name.c_str();
  return VORN_S_OK;
}

// A class without a table of its own is no error: the result is VORN_S_OK with a null name, which
// callers must test for.
VORNSTATUS VORNClassGetTableName(HVORNCLASS cls, const char** name) {
  if (!cls || !name) return VORN_E_INVALIDARG;
  const std::string* table = Impl(cls)->cls->table;
  *name = table ? table->c_str() : nullptr;
  return VORN_S_OK;
}

VORNSTATUS VORNClassIterFields(HVORNCLASS cls, HVORNITER* iter) {
  if (!cls || !iter) return VORN_E_INVALIDARG;
  // The class has to be set after construction, because FieldCount and VORNIterFldGetNext both
  // read the fields through it.
  auto* it = new IterImpl(IterImpl::kFields, Impl(cls)->db);
  it->cls = Impl(cls)->cls;
  *iter = it;
  return VORN_S_OK;
}

VORNSTATUS VORNClassGetField(HVORNCLASS cls, const char* name, HVORNFLD* field) {
  if (!cls || !name || !field) return VORN_E_INVALIDARG;
  *field = nullptr;
  const FieldInfo* found = Impl(cls)->cls->Find(name);
  if (!found) return VORN_E_NO_FIELD;
  *field = new FieldImpl(Impl(cls)->db, found);
  return VORN_S_OK;
}

int32_t VORNIterFldIsDone(HVORNITER iter) {
  return IsDone(iter, IterImpl::kFields, FieldCount(iter));
}

// Fields come in the order of ClassInfo::fields, so inherited ones are given before the class's
// own.
VORNSTATUS VORNIterFldGetNext(HVORNITER iter, HVORNFLD* field) {
  if (!iter || !field) return VORN_E_INVALIDARG;
  *field = nullptr;
  if (!IsDone(iter, IterImpl::kFields, FieldCount(iter))) return VORN_E_NO_FIELD;
  IterImpl* it = Impl(iter);
  *field = new FieldImpl(it->db, &it->cls->fields[it->pos++]);
  return VORN_S_OK;
}

VORNSTATUS VORNFldGetName(HVORNFLD field, const char** name) {
  if (!field || !name) return VORN_E_INVALIDARG;
  *name = Impl(field)->field->name.c_str();
  return VORN_S_OK;
}

// For a container this names the kind of container, while VORNFldGetFieldType names its elements.
// An ordered container of references gives VORN_VT_ORDERED here and VORN_FT_REFERENCE there.
VORNSTATUS VORNFldGetType(HVORNFLD field, tagVORN_VALUE_TYPE* type) {
  if (!field || !type) return VORN_E_INVALIDARG;
  *type = Impl(field)->field->valueType;
  return VORN_S_OK;
}

VORNSTATUS VORNFldGetFieldType(HVORNFLD field, tagVORN_FIELD_TYPE* type) {
  if (!field || !type) return VORN_E_INVALIDARG;
  *type = Impl(field)->field->fieldType;
  return VORN_S_OK;
}

VORNSTATUS VORNFldGetValidValues(HVORNFLD field, const char** text) {
  if (!field || !text) return VORN_E_INVALIDARG;
  *text = Impl(field)->field->validValues.c_str();
  return VORN_S_OK;
}

VORNSTATUS VORNFldGetDescription(HVORNFLD field, const char** text) {
  if (!field || !text) return VORN_E_INVALIDARG;
  *text = Impl(field)->field->description.c_str();
  return VORN_S_OK;
}

// For a reference or link, the item is also the key that VORNFldGetDefaultText expects back. An
// item of 0 still comes with VORN_S_OK.
VORNSTATUS VORNFldGetDefaultValue(HVORNFLD field, intptr_t* item) {
  if (!field || !item) return VORN_E_INVALIDARG;
  *item = Impl(field)->field->defaultItem;
  return VORN_S_OK;
}

VORNSTATUS VORNFldGetDefaultText(HVORNFLD field, intptr_t item, const char** text) {
  if (!field || !text) return VORN_E_INVALIDARG;
  const FieldInfo* info = Impl(field)->field;
  // Links carry a default text in the same way as references; other field types end in
  // VORN_E_NO_VALUE below.
  bool isRef = info->fieldType == VORN_FT_REFERENCE || info->fieldType == VORN_FT_LINK;
  // Only the field's own item can be read back: anything else would be a
  // pointer the interface never handed out.
  if (!isRef || item == 0 || item != info->defaultItem) return VORN_E_NO_VALUE;
  *text = info->defaultText.c_str();
  return VORN_S_OK;
}
