/*
 * Reads a table in two ways and folds what it finds into a ListingCount, so the cost of the client
 * can be set against a plain read of the store. On the client side, QueryTable or QueryHeaders
 * makes a result, and ReadResult walks it, with ReadObject and ReadValue calling each other for
 * nested objects. RawListing takes the rows from SQLite, parses each body and walks it with
 * TouchFields and TouchValue. Both sides end in Mix, but they feed it names and classes
 * differently, so their checksums and value counts need not match.
 */
#include "Listing.h"

#include <sqlite3.h>

#include <cstring>

#include "varnik.pb.h"

namespace varnik::bench {

namespace {

void ReadObject(HVORNOBJ obj, ListingCount* count);

// Order matters, and overflow wraps modulo 2^64. Starting from 0, mixing 3 and then 5 gives 3 *
// 1099511628211 + 5 = 3298534884638, with values at 2.
void Mix(ListingCount* count, uint64_t v) {
  count->checksum = count->checksum * 1099511628211ull + v;
  ++count->values;
}

void ReadValue(const tagVORN_FIELD_VALUE& v, ListingCount* count) {
  switch (v.type) {
    case VORN_VT_STRING:
      Mix(count, std::strlen(v.u.str));
      break;
    case VORN_VT_BOOLEAN:
    case VORN_VT_NUMBER:
    case VORN_VT_UNUMBER:
      Mix(count, v.u.un);
      break;
    case VORN_VT_NUMBER64:
    case VORN_VT_UNUMBER64:
      Mix(count, v.u.un64);
      break;
    case VORN_VT_OWNED:
      // A null owned object adds nothing; otherwise only its fields are counted, not its class
      // name as in TouchValue.
      if (v.u.obj) ReadObject(v.u.obj, count);
      break;
    case VORN_VT_REFERENCE:
      if (v.u.ref) {
        const char* table = nullptr;
        const char* name = nullptr;
        VORNRefGetTableName(v.u.ref, &table);
        VORNRefGetObjectName(v.u.ref, &name);
        Mix(count, std::strlen(table) + (name ? std::strlen(name) : 0));
      }
      break;
    case VORN_VT_CONTAINER: {
      HVORNITER it = nullptr;
      VORNCntrIterElements(v.u.cntr, &it);
      // The loop goes on while this call returns nonzero, so a true result is taken to mean that
      // another element is waiting. The ordered container and the field iterator are used the same
      // way.
      while (VORNIterCntrIsDone(it)) {
        tagVORN_FIELD_VALUE e{};
        VORNIterCntrGetNext(it, &e);
        ReadValue(e, count);
        VORNReleaseFieldValue(&e);
      }
      VORNHandleRelease(it);
      break;
    }
    case VORN_VT_ORDERED: {
      HVORNITER it = nullptr;
      VORNOrderCntrIterElements(v.u.ocntr, &it);
      while (VORNIterOrdCntrIsDone(it)) {
        tagVORN_FIELD_VALUE e{};
        VORNIterOrdCntrGetNext(it, &e);
        ReadValue(e, count);
        VORNReleaseFieldValue(&e);
      }
      VORNHandleRelease(it);
      break;
    }
    default:
      break;
  }
}

void ReadObject(HVORNOBJ obj, ListingCount* count) {
  HVORNCLASS cls = nullptr;
  if (VORNObjGetClass(obj, &cls) != VORN_S_OK) {
    count->status = VORN_E_NO_CLASS;
    return;
  }
  HVORNITER fields = nullptr;
  VORNClassIterFields(cls, &fields);
  while (VORNIterFldIsDone(fields)) {
    HVORNFLD field = nullptr;
    VORNIterFldGetNext(fields, &field);
    tagVORN_FIELD_VALUE value{};
    VORNSTATUS st = VORNObjGetFieldValue(obj, field, &value);
    // A later field that reads well does not clear this, so the caller sees the last failure.
    if (st != VORN_S_OK) count->status = st;
    ReadValue(value, count);
    VORNReleaseFieldValue(&value);
    VORNHandleRelease(field);
  }
  VORNHandleRelease(fields);
  VORNHandleRelease(cls);
}

void TouchFields(const google::protobuf::RepeatedPtrField<v1::FieldValue>& fields,
                 ListingCount* count);

void TouchValue(const v1::Value& v, ListingCount* count) {
  switch (v.kind_case()) {
    case v1::Value::kStr:
      Mix(count, v.str().size());
      break;
    case v1::Value::kBoolean:
      Mix(count, v.boolean());
      break;
    case v1::Value::kNumber:
      // Widened as unsigned, so -1 is mixed as 4294967295.
      Mix(count, static_cast<uint32_t>(v.number()));
      break;
    case v1::Value::kUnumber:
      Mix(count, v.unumber());
      break;
    case v1::Value::kNumber64:
      Mix(count, static_cast<uint64_t>(v.number64()));
      break;
    case v1::Value::kUnumber64:
      Mix(count, v.unumber64());
      break;
    case v1::Value::kOwned:
      Mix(count, v.owned().class_name().size());
      TouchFields(v.owned().fields(), count);
      break;
    case v1::Value::kReference:
      Mix(count, v.reference().table().size() + v.reference().name().size());
      break;
    case v1::Value::kContainer:
      for (const v1::Value& e : v.container().elements()) TouchValue(e, count);
      break;
    case v1::Value::kOrdered:
      for (const v1::Value& e : v.ordered().elements()) TouchValue(e, count);
      break;
    default:
      break;
  }
}

void TouchFields(const google::protobuf::RepeatedPtrField<v1::FieldValue>& fields,
                 ListingCount* count) {
  for (const v1::FieldValue& f : fields) TouchValue(f.value(), count);
}

}  // namespace

VORNSTATUS QueryTable(HVORNDB db, const char* table, const char* query, HVORNRESULT* result) {
  HVORNTBL tbl = nullptr;
  VORNSTATUS st = VORNDbGetTable(db, table, &tbl);
  if (st == VORN_S_OK) st = VORNTblSyncQueryObj(tbl, query, result);
  // Also reached when the lookup failed, with tbl still null and *result untouched. On success the
  // result is used after its table handle has been released.
  VORNHandleRelease(tbl);
  return st;
}

VORNSTATUS QueryHeaders(HVORNDB db, const char* table, const char* query, HVORNRESULT* result) {
  HVORNTBL tbl = nullptr;
  VORNSTATUS st = VORNDbGetTable(db, table, &tbl);
  if (st == VORN_S_OK) st = VORNTblSyncQueryHeaders(tbl, query, result);
  VORNHandleRelease(tbl);
  return st;
}

// Each object adds two values before its fields, so 100 objects read without fields give 200. Only
// ReadObject sets the status, so it stays VORN_S_OK when fields is false.
ListingCount ReadResult(HVORNRESULT result, bool fields) {
  ListingCount count;
  HVORNITER it = nullptr;
  VORNResultIterObj(result, &it);
  for (;;) {
    HVORNOBJ obj = nullptr;
    VORNIterObjGetNext(it, &obj);
    if (!obj) break;
    const char* name = nullptr;
    int64_t mtime = 0;
    VORNObjGetName(obj, &name);
    VORNObjGetLastModificationTime(obj, &mtime);
    Mix(&count, std::strlen(name) + static_cast<uint64_t>(mtime));
    HVORNCLASS cls = nullptr;
    const char* className = nullptr;
    VORNObjGetClass(obj, &cls);
    VORNClassGetName(cls, &className);
    Mix(&count, std::strlen(className));
    VORNHandleRelease(cls);
    if (fields) ReadObject(obj, &count);
    VORNHandleRelease(obj);
    ++count.objects;
  }
  VORNHandleRelease(it);
  return count;
}

ListingCount RawListing(const std::string& dbPath, const std::string& table) {
  ListingCount count;
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(dbPath.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    // SQLite can hand back a handle even when the open fails, and it must be closed too.
    sqlite3_close(db);
    count.status = VORN_E_FAIL;
    return count;
  }
  sqlite3_stmt* stmt = nullptr;
  sqlite3_prepare_v2(db,
                     "SELECT name, class, mtime, body FROM objects WHERE tbl = ?1 ORDER BY name",
                     -1, &stmt, nullptr);
  sqlite3_bind_text(stmt, 1, table.c_str(), -1, SQLITE_TRANSIENT);
  // Reused for every row: ParseFromArray clears it first, and a message can keep its memory
  // between parses.
  v1::ObjectBody body;
  while (sqlite3_step(stmt) == SQLITE_ROW) {
    const int nameBytes = sqlite3_column_bytes(stmt, 0);
    Mix(&count, nameBytes + sqlite3_column_bytes(stmt, 1) + sqlite3_column_int64(stmt, 2));
    const void* blob = sqlite3_column_blob(stmt, 3);
    const int size = sqlite3_column_bytes(stmt, 3);
    // A bad body marks the whole listing as failed, but the loop goes on and still counts the row.
    if (!body.ParseFromArray(blob, size)) count.status = VORN_E_FAIL;
    TouchFields(body.fields(), &count);
    count.encodedBytes += size + nameBytes;
    ++count.objects;
  }
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  return count;
}

}  // namespace varnik::bench
