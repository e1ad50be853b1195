// Objects to and from the JSON exchange form, through the one implementation
// of that form (objectjson/) that the server's export and import use too.
#include <cstdlib>
#include <cstring>

#include "Handles.h"
#include "objectjson/ObjectJson.h"

using namespace varnik::vorn;
namespace v1 = varnik::v1;

namespace {

// Keeps the fault's text for VORNDbGetExtendedErrorMessage.
VORNSTATUS Fail(DbState& db, const varnik::objectjson::Outcome& outcome) {
  // The text stays in the shared database state until the next BeginCall clears it, so it has to
  // be fetched before another call is made on the same database.
  db.hasLastText = true;
  db.lastText = outcome.text();
  return outcome.code();
}

VORNSTATUS Fail(DbState& db, VORNSTATUS code, const std::string& text) {
  return Fail(db, varnik::objectjson::Outcome(code, text));
}

// Parses the line into a record whose class the schema knows and whose
// table holds that class.
VORNSTATUS ReadLine(DbState& db, const char* text, v1::ObjectRecord* record,
                    const ClassInfo** cls) {
  // On failure the record may be partly filled and *cls may be null, so callers use neither unless
  // the result is VORN_S_OK.
  varnik::objectjson::Outcome outcome =
      varnik::objectjson::ObjectFromLine(db.jsonSchema, text, record);
  if (!outcome.ok()) return Fail(db, outcome);
  *cls = db.schema.FindClass(record->class_name());
  if (!*cls) return Fail(db, VORN_E_NO_CLASS, "unknown class '" + record->class_name() + "'");
  // A class without a table cannot stand as an object of its own, so the null test both rejects it
  // and guards the comparison after it.
  if (!(*cls)->table || *(*cls)->table != record->table())
    return Fail(
        db, VORN_E_INVALID_OBJECT,
        "class '" + record->class_name() + "' is not stored in table '" + record->table() + "'");
  return VORN_S_OK;
}

// A node holding the record's encoded body, read as a received one is.
std::shared_ptr<ObjNode> NodeOf(v1::ObjectRecord* record, const ClassInfo* cls) {
  // Name and body are moved out of the record, so anything that still needs them must run before
  // this call. The fields stay encoded, which decoded = false records.
  auto node = std::make_shared<ObjNode>();
  node->name = std::move(*record->mutable_name());
  node->cls = cls;
  node->body = std::move(*record->mutable_body());
  node->decoded = false;
  return node;
}

}  // namespace

VORNSTATUS VORNObjGetJson(HVORNOBJ handle, char** text) {
  if (!handle || !text) return VORN_E_INVALIDARG;
  *text = nullptr;
  ObjectImpl* obj = Impl(handle);
  // Clears the text of an earlier failure before the first check that can fail, so that the plain
  // status codes below are not paired with an old message.
  obj->db->BeginCall();
  if (obj->IsOwned() || !obj->table) return VORN_E_NO_TABLE;
  // The fields of a header-only object are unknown, and a line made from it would show it without
  // them.
  if (obj->headerOnly) return VORN_E_NO_BODY;
  if (!obj->node->cls) return VORN_E_NO_CLASS;
  v1::ObjectRecord record;
  record.set_table(*obj->table);
  record.set_name(obj->node->name);
  record.set_class_name(obj->node->cls->name);
  record.set_modified_time(obj->modifiedTime);
  record.set_modifier(obj->modifier);
  record.set_modifier_host(obj->modifierHost);
  record.set_body(obj->node->EncodeBody());
  std::string line;
  varnik::objectjson::Outcome outcome = varnik::objectjson::AppendObjectLine(record, &line);
  if (!outcome.ok()) return Fail(*obj->db, outcome);
  *text = strdup(line.c_str());
  // strdup allocates with malloc and the caller owns the result. Null means that memory ran out.
  return *text ? VORN_S_OK : VORN_E_FAIL;
}

VORNSTATUS VORNDbObjFromJson(HVORNDB db, const char* text, HVORNOBJ* obj) {
  if (!db || !text || !obj) return VORN_E_INVALIDARG;
  *obj = nullptr;
  const DbPtr& state = Impl(db)->state;
  state->BeginCall();
  v1::ObjectRecord record;
  const ClassInfo* cls = nullptr;
  VORNSTATUS st = ReadLine(*state, text, &record, &cls);
  if (st != VORN_S_OK) return st;
  // Nothing is sent to the server here. The line's modification time, modifier and host are not
  // taken over, and version stays 0 as for any object not yet stored. The table name points into
  // the schema, which the handle's DbPtr keeps alive.
  auto* made = new ObjectImpl(state, NodeOf(&record, cls));
  made->table = cls->table;
  made->isNew = true;
  *obj = made;
  return VORN_S_OK;
}

VORNSTATUS VORNObjSetFromJson(HVORNOBJ handle, const char* text) {
  if (!handle || !text) return VORN_E_INVALIDARG;
  ObjectImpl* obj = Impl(handle);
  obj->db->BeginCall();
  if (obj->IsOwned() || !obj->table) return VORN_E_NO_TABLE;
  v1::ObjectRecord record;
  const ClassInfo* cls = nullptr;
  VORNSTATUS st = ReadLine(*obj->db, text, &record, &cls);
  if (st != VORN_S_OK) return st;
  // This must come before NodeOf, which empties the record's name. Every check precedes the first
  // assignment, so a refused line leaves the object untouched.
  if (record.table() != *obj->table || record.name() != obj->node->name || cls != obj->node->cls)
    return Fail(*obj->db, VORN_E_INVALID_OBJECT,
                "the line is object '" + record.name() + "' of class '" + record.class_name() +
                    "' in table '" + record.table() + "', not this one");
  obj->node = NodeOf(&record, cls);
  // NodeOf builds a fresh node, so the replacement has to be marked as a change explicitly. The
  // handle's version and modification data keep their values.
  obj->node->changed = true;
  obj->headerOnly = false;  // every field is known now: the line's
  return VORN_S_OK;
}
