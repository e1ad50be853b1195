// The object-database client interface: tables, classes, objects and typed
// field values of a varnik-server database, reached through one connection
// (CFwClientConnection gives the database handle).
//
// Conventions
// - Status: every function returning VORNSTATUS gives VORN_S_OK (0) on
//   success and a negative code on failure (VORNStatus.h lists them;
//   QVGetErrorMessage turns a code into text). After a failed call that
//   reached the server, VORNDbGetExtendedErrorMessage gives the server's text.
// - Handles: every handle (HVORN...) given out through an out parameter
//   carries one reference that the caller owns and gives back with
//   VORNHandleRelease. VORNHandleAddRef takes another one. A null handle is
//   never an error to release.
// - Texts: "const char**" out parameters point at text owned by the handle
//   they were read from; they stay valid while the caller holds that handle
//   and the handle is not changed. Only VORNDbGetExtendedErrorMessage hands
//   out a text the caller frees, with VORNFreeString.
// - Iterators: ...IsDone returns 1 while elements remain and 0 at the end.
// - Objects: an object handle is the client's own copy of the object.
//   VORNObjSetFieldValue, VORNObjResetField, VORNObjSetName and the container
//   functions change only that copy; VORNObjSyncUpdate writes it. Owned
//   objects and containers read from a field are live parts of their parent's
//   copy: changing them changes the parent. An object made by
//   VORNDbSyncCreateObj exists only on the client until its first update.
// - Versions: every object the server stores carries a 64-bit version that
//   the server raises on every write, from one counter of the whole database
//   that never goes back; an object deleted and created again gets a new
//   one. Two reads with the same version saw the same write, whatever their
//   modification times (which are the server's clock and may repeat within
//   a second). VORNObjGetVersion gives a copy's version as read, or as its
//   last VORNObjSyncUpdate stored it. The changed-since-read test compares
//   versions; VORNObjSyncUpdateIfVersion and VORNObjSyncDeleteIfVersion make
//   the server itself refuse (VORN_E_CHANGED) a write to an object that no
//   longer has the version the caller read, even when nobody took its lock.
// - Header copies: VORNTblSyncQueryHeaders lists objects without their
//   bodies: each copy has its name, class, modification data and version,
//   but no fields (VORNObjHasBody gives 0). Reading or changing a field,
//   renaming and VORNObjSyncUpdate fail with VORN_E_NO_BODY on it, so a copy
//   whose fields were never read can never write them away.
//   VORNDbSyncReadBodies reads the bodies of many such copies at once; each
//   copy then becomes the whole object as the server has it at that moment,
//   class, modification data and version included, which may be newer than
//   what the listing showed: compare VORNObjGetVersion before and after.
//   The changed-since-read test then holds for what was read with the body.
// - Saves: VORNObjSyncSave is the editor's whole save protocol (lock, check
//   the version read, write, release) in one round trip, in one transaction
//   of the server, and tells which of those steps refused it. It answers
//   what the separate calls would have answered one after another: the lock's
//   refusal (VORN_E_LOCKED, the extended text naming the holder), then the
//   object's not being as read (VORN_E_CHANGED, or VORN_E_NO_OBJECT when it
//   is gone), then the write's own refusal. VORNObjSyncAcquireLock and
//   VORNObjReleaseLock stay for holding a lock across calls.
// - "Sync" functions make one round trip (or one stream) to the server.
// - Threads: a database and everything read from it are used from one thread
//   at a time.
// - Change notices (an addition of ours): what other sessions commit
//   (created, updated, deleted) reaches the callback set with
//   VORNDbSetNoticeCallback, once the write is durable, in commit order,
//   never for this session's own writes; VORN_NOTICE_RESYNC says that
//   notices were missed. The callback runs on the connection's background
//   thread, not the caller's: it must not use the database or anything read
//   from it, only copy the notice and hand it on.
#pragma once

#include <cstdint>

#include "vorn/VORNStatus.h"

// Handle types. Callers see only these opaque bases.
struct VORNHandleBase {
 protected:
  VORNHandleBase() = default;
  virtual ~VORNHandleBase() = default;
  friend int32_t VORNHandleAddRef(VORNHandleBase*);
  friend int32_t VORNHandleRelease(VORNHandleBase*);
  int32_t m_nRefs = 1;

 public:
  VORNHandleBase(const VORNHandleBase&) = delete;
  VORNHandleBase& operator=(const VORNHandleBase&) = delete;
};
struct VORNDbHandle : VORNHandleBase {};
struct VORNTblHandle : VORNHandleBase {};
struct VORNClassHandle : VORNHandleBase {};
struct VORNFldHandle : VORNHandleBase {};
struct VORNObjHandle : VORNHandleBase {};
struct VORNIterHandle : VORNHandleBase {};
struct VORNResultHandle : VORNHandleBase {};
struct VORNRefHandle : VORNHandleBase {};
struct VORNCntrHandle : VORNHandleBase {};
struct VORNOrderCntrHandle : VORNHandleBase {};
struct VORNSearchHandle : VORNHandleBase {};

typedef VORNDbHandle* HVORNDB;
typedef VORNTblHandle* HVORNTBL;
typedef VORNClassHandle* HVORNCLASS;
typedef VORNFldHandle* HVORNFLD;
typedef VORNObjHandle* HVORNOBJ;
typedef VORNIterHandle* HVORNITER;
typedef VORNResultHandle* HVORNRESULT;
typedef VORNRefHandle* HVORNREF;
typedef VORNCntrHandle* HVORNCNTR;
typedef VORNOrderCntrHandle* HVORNORDERCNTR;
typedef VORNSearchHandle* HVORNSEARCH;

// Takes one more reference. Gives the new count (0 for a null handle).
int32_t VORNHandleAddRef(VORNHandleBase* handle);
// Gives back one reference; the handle is destroyed with its last one.
// Gives the remaining count (0 for a null handle).
int32_t VORNHandleRelease(VORNHandleBase* handle);

// ------------------------------------------------------------------ values

// The field's own type; for a container field, the type of its elements.
enum tagVORN_FIELD_TYPE : int32_t {
  VORN_FT_NONE = 0,
  VORN_FT_STRING = 1,
  VORN_FT_NUMBER = 2,
  VORN_FT_UNUMBER = 3,
  VORN_FT_NUMBER64 = 4,
  VORN_FT_UNUMBER64 = 5,
  VORN_FT_BOOLEAN = 6,
  VORN_FT_OWNED = 7,
  VORN_FT_REFERENCE = 8,
  VORN_FT_LINK = 9,  // a second reference kind, handled like 8
};

// What a value record holds.
enum tagVORN_VALUE_TYPE : int32_t {
  VORN_VT_NONE = 0,
  VORN_VT_STRING = 1,
  VORN_VT_BOOLEAN = 2,
  VORN_VT_NUMBER = 3,
  VORN_VT_UNUMBER = 4,
  VORN_VT_NUMBER64 = 5,
  VORN_VT_UNUMBER64 = 6,
  VORN_VT_OWNED = 7,
  VORN_VT_REFERENCE = 8,
  VORN_VT_CONTAINER = 9,
  VORN_VT_ORDERED = 10,
};

// One value: a type code and its payload (16 bytes).
// A record filled by this interface owns its payload: a string is a copy made
// with malloc, a handle carries one reference. VORNReleaseFieldValue frees it
// and sets the type to 0. A record passed in (VORNObjSetFieldValue, container
// Add...) is only read; the interface copies what it keeps.
struct tagVORN_FIELD_VALUE {
  int32_t type;
  int32_t reserved;
  union {
    char* str;
    int32_t b;
    int32_t n;
    uint32_t un;
    int64_t n64;
    uint64_t un64;
    HVORNOBJ obj;
    HVORNREF ref;
    HVORNCNTR cntr;
    HVORNORDERCNTR ocntr;
  } u;
};
static_assert(sizeof(tagVORN_FIELD_VALUE) == 16, "value record is 16 bytes");

// Frees what a record owns and resets it to type 0. Safe on a type-0 record.
void VORNReleaseFieldValue(tagVORN_FIELD_VALUE* value);
// Makes *out an owning copy of value (string copied, handles add-ref'd).
VORNSTATUS VORNCopyFieldValue(const tagVORN_FIELD_VALUE* value, tagVORN_FIELD_VALUE* out);

// ------------------------------------------------------------------ tables

VORNSTATUS VORNDbIterTables(HVORNDB db, HVORNITER* iter);
int32_t VORNIterTblIsDone(HVORNITER iter);
VORNSTATUS VORNIterTblGetNext(HVORNITER iter, HVORNTBL* table);
VORNSTATUS VORNDbGetTable(HVORNDB db, const char* name, HVORNTBL* table);  // VORN_E_NO_TABLE
VORNSTATUS VORNTblGetName(HVORNTBL table, const char** name);

// ------------------------------------------------------------------ classes and fields

VORNSTATUS VORNDbIterClasses(HVORNDB db, HVORNITER* iter);
int32_t VORNIterClassIsDone(HVORNITER iter);
VORNSTATUS VORNIterClassGetNext(HVORNITER iter, HVORNCLASS* cls);
VORNSTATUS VORNDbGetClassByName(HVORNDB db, const char* name, HVORNCLASS* cls);  // VORN_E_NO_CLASS
VORNSTATUS VORNClassGetName(HVORNCLASS cls, const char** name);
// *name is null for a class that has no table of its own.
VORNSTATUS VORNClassGetTableName(HVORNCLASS cls, const char** name);
// Every field of the class, inherited fields first.
VORNSTATUS VORNClassIterFields(HVORNCLASS cls, HVORNITER* iter);
VORNSTATUS VORNClassGetField(HVORNCLASS cls, const char* name, HVORNFLD* field);  // VORN_E_NO_FIELD
int32_t VORNIterFldIsDone(HVORNITER iter);
VORNSTATUS VORNIterFldGetNext(HVORNITER iter, HVORNFLD* field);

VORNSTATUS VORNFldGetName(HVORNFLD field, const char** name);
// The value type that the field's values have (9 or 10 for container fields).
VORNSTATUS VORNFldGetType(HVORNFLD field, tagVORN_VALUE_TYPE* type);
// The field's own type (the element type of a container field).
VORNSTATUS VORNFldGetFieldType(HVORNFLD field, tagVORN_FIELD_TYPE* type);
VORNSTATUS VORNFldGetValidValues(HVORNFLD field, const char** text);
VORNSTATUS VORNFldGetDescription(HVORNFLD field, const char** text);
// The default value as one pointer-sized item; 0 when the field has no
// default or its default is 0/false/empty. By field type: string: a
// const char*; number, unumber: the value itself; number64, unumber64: a
// pointer to the 64-bit value; boolean: 1; reference: an item for
// VORNFldGetDefaultText. Items stay valid while the field handle lives.
VORNSTATUS VORNFldGetDefaultValue(HVORNFLD field, intptr_t* item);
// The field's own text of a default item of a reference field:
// "name ('table' table)".
VORNSTATUS VORNFldGetDefaultText(HVORNFLD field, intptr_t item, const char** text);

// ------------------------------------------------------------------ objects

VORNSTATUS VORNTblSyncGetObj(HVORNTBL table, const char* name, HVORNOBJ* obj);  // VORN_E_NO_OBJECT
// query: a text in the query language (docs in server/QUERY.md); null or
// empty selects every object. VORN_E_QUERY_SYNTAX for a malformed query.
VORNSTATUS VORNTblSyncQueryObj(HVORNTBL table, const char* query, HVORNRESULT* result);
// The same, each object a header copy (see Conventions): no body crosses the
// wire, and the server reads bodies only when the query tests fields.
VORNSTATUS VORNTblSyncQueryHeaders(HVORNTBL table, const char* query, HVORNRESULT* result);
// Find's candidate scan on the server: sink gets the name of every object of
// the table that a search with these flags and this text (as the editor
// compares it: lower case unless 0x8000) could match, and perhaps more,
// never fewer, in name order, until it returns non-zero. One stream.
// VORN_E_INVALIDARG when the server cannot decide for this text; the
// caller then compares every object itself.
typedef int32_t (*VORNSearchSink)(void* context, const char* name);
VORNSTATUS VORNTblSyncSearchCandidates(HVORNTBL table, const char* text, int32_t flags,
                                       VORNSearchSink sink, void* context);
// The same over several tables in one stream, which the server reads at
// once: tables[0..count) in the order the caller compares them. Each
// VORNSearchNext gives the next entry in that order: *table the index of
// its table and *name a candidate of it, the table's candidates in the
// order of its listing (highest name first); after a table's last one an
// entry with *name null; *table -1 once every table has been given. *name
// stays valid until the next call. VORN_E_INVALIDARG from the open when the
// server cannot decide for this text. Releasing the handle before the end
// stops the server's scan.
VORNSTATUS VORNDbSyncSearchOpen(HVORNDB db, const char* const* tables, int32_t count,
                                const char* text, int32_t flags, HVORNSEARCH* search);
VORNSTATUS VORNSearchNext(HVORNSEARCH search, int32_t* table, const char** name);
VORNSTATUS VORNResultGetCount(HVORNRESULT result, int32_t* count);
VORNSTATUS VORNResultIterObj(HVORNRESULT result, HVORNITER* iter);
// *obj becomes null after the last object.
VORNSTATUS VORNIterObjGetNext(HVORNITER iter, HVORNOBJ* obj);

// 1 when the copy holds its fields, 0 for a header copy (and a null handle).
int32_t VORNObjHasBody(HVORNOBJ obj);
// Reads the bodies of the header copies among objs[0..count) of this
// database (copies that hold theirs already are left alone), in one round
// trip per about 1 MiB of bodies. An object deleted since it was listed
// stays a header copy, and the call gives VORN_E_NO_OBJECT once the others
// are read. On a transport failure the copies read so far keep their bodies.
VORNSTATUS VORNDbSyncReadBodies(HVORNDB db, HVORNOBJ* objs, int32_t count);
// *name is null for an owned object without a name.
VORNSTATUS VORNObjGetName(HVORNOBJ obj, const char** name);
VORNSTATUS VORNObjSetName(HVORNOBJ obj, const char* name);
VORNSTATUS VORNObjGetClass(HVORNOBJ obj, HVORNCLASS* cls);
VORNSTATUS VORNObjGetTbl(HVORNOBJ obj, HVORNTBL* table);  // VORN_E_NO_TABLE for an owned object
// The modification data fail with VORN_E_NO_VALUE when the object has none
// (never written, or owned).
VORNSTATUS VORNObjGetLastModificationTime(HVORNOBJ obj, int64_t* seconds);
// The version of this copy (see Conventions); VORN_E_NO_VALUE when it has
// none (never written, or owned).
VORNSTATUS VORNObjGetVersion(HVORNOBJ obj, uint64_t* version);
VORNSTATUS VORNObjGetLastModifier(HVORNOBJ obj, const char** name);
VORNSTATUS VORNObjGetLastModifierHost(HVORNOBJ obj, const char** host);

// The field's value (its default when the object holds none). For a
// container field the handle is the live container of this copy.
VORNSTATUS VORNObjGetFieldValue(HVORNOBJ obj, HVORNFLD field, tagVORN_FIELD_VALUE* value);
// Checks the value's type against the field and keeps a copy (an owned
// object is copied whole). VORN_E_TYPE_MISMATCH when it does not fit.
VORNSTATUS VORNObjSetFieldValue(HVORNOBJ obj, HVORNFLD field, const tagVORN_FIELD_VALUE* value);
VORNSTATUS VORNObjResetField(HVORNOBJ obj, HVORNFLD field);

// ------------------------------------------------------------------ containers and references

VORNSTATUS VORNCntrIterElements(HVORNCNTR cntr, HVORNITER* iter);
int32_t VORNIterCntrIsDone(HVORNITER iter);
VORNSTATUS VORNIterCntrGetNext(HVORNITER iter, tagVORN_FIELD_VALUE* value);
VORNSTATUS VORNIterCntrGetCount(HVORNITER iter, int32_t* count);
VORNSTATUS VORNCntrGetCount(HVORNCNTR cntr, int32_t* count);
VORNSTATUS VORNCntrGetElementType(HVORNCNTR cntr, tagVORN_FIELD_TYPE* type);
VORNSTATUS VORNCntrAdd(HVORNCNTR cntr, const tagVORN_FIELD_VALUE* value);
// Removes the first element equal to value (VORN_E_NOT_FOUND when none).
// Equal: same type and payload; references by table and name; owned objects
// by identity (the handle read from this container).
VORNSTATUS VORNCntrRemove(HVORNCNTR cntr, const tagVORN_FIELD_VALUE* value);

VORNSTATUS VORNOrderCntrIterElements(HVORNORDERCNTR cntr, HVORNITER* iter);
int32_t VORNIterOrdCntrIsDone(HVORNITER iter);
VORNSTATUS VORNIterOrdCntrGetNext(HVORNITER iter, tagVORN_FIELD_VALUE* value);
VORNSTATUS VORNOrderCntrGetCount(HVORNORDERCNTR cntr, int32_t* count);
VORNSTATUS VORNOrderCntrGetElementType(HVORNORDERCNTR cntr, tagVORN_FIELD_TYPE* type);
VORNSTATUS VORNOrderCntrGetAt(HVORNORDERCNTR cntr, int32_t index,
                              tagVORN_FIELD_VALUE* value);  // VORN_E_INDEX
// *index is -1 when no element equals value (same equality as VORNCntrRemove).
VORNSTATUS VORNOrderCntrIndexOf(HVORNORDERCNTR cntr, const tagVORN_FIELD_VALUE* value,
                                int32_t* index);
// index 0..count; count appends.
VORNSTATUS VORNOrderCntrAddAt(HVORNORDERCNTR cntr, int32_t index, const tagVORN_FIELD_VALUE* value);
VORNSTATUS VORNOrderCntrRemoveAt(HVORNORDERCNTR cntr, int32_t index);

VORNSTATUS VORNRefCreate(const char* table, const char* name, HVORNREF* ref);
VORNSTATUS VORNRefGetTableName(HVORNREF ref, const char** table);
// *name is null when the reference names no object.
VORNSTATUS VORNRefGetObjectName(HVORNREF ref, const char** name);

// ------------------------------------------------------------------ changes

// A new object of the class, named "", in the class's table, known only to
// this client until its first VORNObjSyncUpdate. VORN_E_NO_CLASS.
VORNSTATUS VORNDbSyncCreateObj(HVORNDB db, const char* className, HVORNOBJ* obj);
// VORN_E_LOCKED when another session holds the lock (the extended text names
// the holder); taking a lock this session holds already succeeds.
VORNSTATUS VORNObjSyncAcquireLock(HVORNOBJ obj);
VORNSTATUS VORNObjReleaseLock(HVORNOBJ obj);
// Writes the copy (creates it on the server when it is new) and takes the
// server's modification data and version into it.
VORNSTATUS VORNObjSyncUpdate(HVORNOBJ obj);
// The same, only while the stored object still has version (not 0): else
// VORN_E_CHANGED and nothing is written. The server checks it in the
// write's own transaction.
VORNSTATUS VORNObjSyncUpdateIfVersion(HVORNOBJ obj, uint64_t version);
// The step of VORNObjSyncSave that refused a save.
enum tagVORN_SAVE_STEP : int32_t {
  VORN_SAVE_NONE = 0,   // written, or refused before any step (no session, no server)
  VORN_SAVE_LOCK = 1,   // the lock: held by another session, read-only session, ...
  VORN_SAVE_READ = 2,   // the stored object is no longer the version read, or is gone
  VORN_SAVE_WRITE = 3,  // the write's own checks (the object's values, references, ...)
};
// Saves the copy in one round trip: takes its lock unless another session
// holds it, checks that the stored object still has version (0: no check; a
// new copy is created and must not exist yet), writes as VORNObjSyncUpdate
// does and releases the lock it took (a lock the session held before stays
// held). *refused (may be null) names the step that refused it.
VORNSTATUS VORNObjSyncSave(HVORNOBJ obj, uint64_t version, tagVORN_SAVE_STEP* refused);
VORNSTATUS VORNObjSyncDelete(HVORNOBJ obj);
// Deletes only while the stored object still has version (not 0); else
// VORN_E_CHANGED.
VORNSTATUS VORNObjSyncDeleteIfVersion(HVORNOBJ obj, uint64_t version);

// ------------------------------------------------------------------ exchange form

// Objects as one line of the JSON exchange form that export and import files
// hold (objectjson/README.md): table, name, class, modification data and
// every field the object holds. Nothing here talks to the server. A line
// that does not fit the schema fails with the code that names the fault
// (VORN_E_NO_CLASS, VORN_E_NO_FIELD, VORN_E_TYPE_MISMATCH, ...) and
// VORNDbGetExtendedErrorMessage gives its text.

// *text: the copy of a top-level object as one line (ending in a newline),
// freed with VORNFreeString. VORN_E_NO_TABLE for an owned object,
// VORN_E_NO_BODY for a header copy (read its body first).
VORNSTATUS VORNObjGetJson(HVORNOBJ obj, char** text);
// A new object made from one line: its class, name and fields, known only
// to this client until its first VORNObjSyncUpdate (as VORNDbSyncCreateObj
// makes one). VORN_E_INVALID_OBJECT when the line's table does not hold its
// class. The line's modification data are not kept: the server sets them.
VORNSTATUS VORNDbObjFromJson(HVORNDB db, const char* text, HVORNOBJ* obj);
// Replaces every field of the copy by those of the line, whose table, name
// and class must be the copy's (VORN_E_INVALID_OBJECT otherwise). Handles
// to the copy's containers and owned objects read before no longer belong
// to it. A header copy becomes a whole one (the line's fields).
VORNSTATUS VORNObjSetFromJson(HVORNOBJ obj, const char* text);

// ------------------------------------------------------------------ change notices

enum tagVORN_NOTICE_KIND : int32_t {
  VORN_NOTICE_CREATED = 1,
  VORN_NOTICE_UPDATED = 2,
  VORN_NOTICE_DELETED = 3,
  // Notices were dropped (the server keeps a bounded number for a session):
  // what this session shows may be out of date. The texts are empty.
  VORN_NOTICE_RESYNC = 4,
};

// One committed change. The texts are valid only during the callback.
struct tagVORN_CHANGE_NOTICE {
  int32_t kind;  // tagVORN_NOTICE_KIND
  const char* table;
  const char* name;
  const char* className;  // a deleted object's: the class it had
  // The write's modification data as the object now carries them (for a
  // delete: the time, account and host of the delete).
  int64_t modifiedTime;  // seconds since 1970
  const char* modifier;
  const char* modifierHost;
  uint64_t version;  // the object's new version; 0 for a delete
};

typedef void (*VORN_NOTICE_CALLBACK)(const tagVORN_CHANGE_NOTICE* notice, void* context);

// Sets the callback that the database's connection calls for each notice,
// with context (null callback: none). Replaces an earlier one; once this
// returns, the earlier one is not running and is not called again. Do not
// call it from within a callback.
VORNSTATUS VORNDbSetNoticeCallback(HVORNDB db, VORN_NOTICE_CALLBACK callback, void* context);

// flags: 0. Gives 0 and a text to free with VORNFreeString when the last
// failed call on this database carried a server text; otherwise a failure
// code and *text null.
VORNSTATUS VORNDbGetExtendedErrorMessage(HVORNDB db, int32_t flags, char** text);
void VORNFreeString(char* text);

// ------------------------------------------------------------------ wrappers

// Base of the wrappers that hold one handle. IsValid gives 0 when the
// wrapper holds a usable handle, non-zero otherwise.
class VORNBaseObject {
 public:
  virtual ~VORNBaseObject() = default;
  virtual int IsValid() const = 0;
};

// Owns one value record; copying copies the value.
class VORNCntr;
class VORNOrderCntr;
class CVORNFieldValue {
 public:
  CVORNFieldValue();
  explicit CVORNFieldValue(const tagVORN_FIELD_VALUE& value);  // copies
  CVORNFieldValue(const CVORNFieldValue& other);
  CVORNFieldValue& operator=(const CVORNFieldValue& other);
  CVORNFieldValue& operator=(const tagVORN_FIELD_VALUE& value);  // copies
  ~CVORNFieldValue();

  tagVORN_FIELD_VALUE* operator&() { return &m_value; }
  const tagVORN_FIELD_VALUE& Get() const { return m_value; }
  // Empty wrappers (IsValid() != 0) when the value is not of that kind.
  operator VORNCntr() const;
  operator VORNOrderCntr() const;

 private:
  tagVORN_FIELD_VALUE m_value;
};

class VORNCntr : public VORNBaseObject {
 public:
  explicit VORNCntr(HVORNCNTR cntr = nullptr);  // adds a reference
  VORNCntr(const VORNCntr& other);
  VORNCntr& operator=(const VORNCntr& other);
  ~VORNCntr() override;
  int IsValid() const override { return m_hCntr ? 0 : 1; }
  VORNSTATUS Add(const tagVORN_FIELD_VALUE& value);
  VORNSTATUS Remove(const tagVORN_FIELD_VALUE& value);
  VORNSTATUS GetElementType(tagVORN_FIELD_TYPE* type) const;
  HVORNCNTR Handle() const { return m_hCntr; }

 private:
  HVORNCNTR m_hCntr;
};

class VORNOrderCntr : public VORNBaseObject {
 public:
  explicit VORNOrderCntr(HVORNORDERCNTR cntr = nullptr);  // adds a reference
  VORNOrderCntr(const VORNOrderCntr& other);
  VORNOrderCntr& operator=(const VORNOrderCntr& other);
  ~VORNOrderCntr() override;
  int IsValid() const override { return m_hCntr ? 0 : 1; }
  VORNSTATUS GetAt(int32_t index, CVORNFieldValue& value) const;
  VORNSTATUS IndexOf(const tagVORN_FIELD_VALUE& value, int32_t* index) const;
  VORNSTATUS AddAt(int32_t index, const tagVORN_FIELD_VALUE& value);
  VORNSTATUS RemoveAt(int32_t index);
  VORNSTATUS GetElementType(tagVORN_FIELD_TYPE* type) const;
  HVORNORDERCNTR Handle() const { return m_hCntr; }

 private:
  HVORNORDERCNTR m_hCntr;
};

// A reference value naming an object of a table.
class VORNRef : public VORNBaseObject {
 public:
  VORNRef(const char* table, const char* name);
  VORNRef(const VORNRef&) = delete;
  VORNRef& operator=(const VORNRef&) = delete;
  ~VORNRef() override;
  int IsValid() const override { return m_hRef ? 0 : 1; }
  // Borrowed: valid while the wrapper lives.
  HVORNREF Handle() const { return m_hRef; }

 private:
  HVORNREF m_hRef = nullptr;
};

// Holds an object handle without taking a reference (Attach/Detach), for
// calls made on an object that someone else owns.
class VORNObj : public VORNBaseObject {
 public:
  VORNObj() = default;
  int IsValid() const override { return m_hObj ? 0 : 1; }
  void Attach(HVORNOBJ obj) { m_hObj = obj; }
  HVORNOBJ Detach() {
    HVORNOBJ obj = m_hObj;
    m_hObj = nullptr;
    return obj;
  }
  VORNSTATUS SetName(const char* name);
  HVORNOBJ Handle() const { return m_hObj; }

 protected:
  HVORNOBJ m_hObj = nullptr;
};

// The same, for objects read from or written to the server.
class VORNSyncObj : public VORNObj {
 public:
  VORNSTATUS Update() { return VORNObjSyncUpdate(m_hObj); }
  VORNSTATUS Delete() { return VORNObjSyncDelete(m_hObj); }
};
