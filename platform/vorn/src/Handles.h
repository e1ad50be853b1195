// What stands behind each handle type, and the database state every handle
// shares. Internal to the client interface.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Node.h"
#include "ObjectCallPort.h"
#include "PolledCalls.h"
#include "Schema.h"
#include "StreamedCalls.h"
#include "objectjson/SchemaView.h"
#include "varnik.grpc.pb.h"
#include "vorn_internal/Database.h"

namespace varnik::vorn {

// One reference on a handle, given back on destruction.
template <class T>
class HandleRef {
 public:
  HandleRef() = default;
  explicit HandleRef(T* handle) : m_p(handle) { VORNHandleAddRef(m_p); }
  HandleRef(const HandleRef& other) : HandleRef(other.m_p) {}
  HandleRef& operator=(const HandleRef& other) {
    HandleRef copy(other);
    std::swap(m_p, copy.m_p);
    return *this;
  }
  ~HandleRef() { VORNHandleRelease(m_p); }
  T* get() const { return m_p; }
  T* operator->() const { return m_p; }

 private:
  T* m_p = nullptr;
};

// The session's channel, token and schema, and the last server failure.
struct DbState {
  DbState(std::shared_ptr<grpc::Channel> ch, std::string tok, const varnik::v1::Schema& s,
          const DatabaseOptions& opt)
      : channel(std::move(ch)),
        stub(varnik::v1::ObjectDatabase::NewStub(channel)),
        port(inprocess::PortOf(channel)),
        token(std::move(tok)),
        schema(s),
        jsonSchema(s),
        options(opt) {}

  std::shared_ptr<grpc::Channel> channel;
  std::unique_ptr<varnik::v1::ObjectDatabase::Stub> stub;
  // The embedded server's own way in for the calls that would go on the
  // stream; null for any other server.
  std::shared_ptr<inprocess::ObjectCallPort> port;
  // Reads by name, writes and locks: on the stream, or unary when it does
  // not take them. The editor calls from one thread; the mutex keeps two
  // calls from sharing the stream (or the reads' queue) anyway.
  std::mutex callMutex;
  PolledCalls reads;
  StreamedCalls streamedCalls;
  std::string token;
  SchemaIndex schema;
  objectjson::SchemaLookup jsonSchema;  // the same schema, as the exchange form reads it
  DatabaseOptions options;

  bool hasLastText = false;
  std::string lastText;

  // The notice callback; the only state used from the connection's thread.
  std::mutex noticeMutex;  // guards the two below, held while the callback runs
  VORN_NOTICE_CALLBACK noticeCallback = nullptr;
  void* noticeContext = nullptr;

  // A context with the token and the deadline of one call (or stream).
  void Prepare(grpc::ClientContext* context, bool stream);
  // Forgets the last failure's text; called at the start of every call.
  void BeginCall() {
    hasLastText = false;
    lastText.clear();
  }
  // Maps a failed status (in the one place, StatusFromGrpc) and keeps its text.
  VORNSTATUS Fail(const grpc::Status& status);
};
using DbPtr = std::shared_ptr<DbState>;

struct DbImpl : VORNDbHandle {
  explicit DbImpl(DbPtr s) : state(std::move(s)) {}
  DbPtr state;
};

struct TableImpl : VORNTblHandle {
  TableImpl(DbPtr d, const std::string* n) : db(std::move(d)), name(n) {}
  DbPtr db;
  const std::string* name;
};

struct ClassImpl : VORNClassHandle {
  ClassImpl(DbPtr d, const ClassInfo* c) : db(std::move(d)), cls(c) {}
  DbPtr db;
  const ClassInfo* cls;
};

struct FieldImpl : VORNFldHandle {
  FieldImpl(DbPtr d, const FieldInfo* f) : db(std::move(d)), field(f) {}
  DbPtr db;
  const FieldInfo* field;
};

struct ObjectImpl : VORNObjHandle {
  ObjectImpl(DbPtr d, std::shared_ptr<ObjNode> n) : db(std::move(d)), node(std::move(n)) {}
  // An owned object's handle gives its part of the parent's copy back.
  ~ObjectImpl() override {
    if (owner.get()) owner->node->ReleasePart(node.get());
  }
  DbPtr db;
  std::shared_ptr<ObjNode> node;
  // For an owned object: the handle it was read through, kept alive so that
  // the parent's copy outlives every part handed out of it.
  HandleRef<ObjectImpl> owner;
  // Top-level objects only.
  const std::string* table = nullptr;
  bool isNew = false;  // made by VORNDbSyncCreateObj, not yet written
  // Listed without its body (VORNTblSyncQueryHeaders) and not read since:
  // its fields are unknown, so nothing may read, change or write them.
  bool headerOnly = false;
  int64_t modifiedTime = 0;
  uint64_t version = 0;  // the server's, as read or last written; 0: none
  std::string modifier;
  std::string modifierHost;

  bool IsOwned() const { return owner.get() != nullptr; }
};

// The common part of both container handle kinds (and their iterators).
struct CntrData {
  CntrData() = default;
  CntrData(DbPtr d, std::shared_ptr<CntrNode> n, HandleRef<ObjectImpl> o)
      : db(std::move(d)), node(std::move(n)), owner(std::move(o)) {}
  CntrData(const CntrData&) = default;
  CntrData(CntrData&&) = default;
  CntrData& operator=(const CntrData&) = default;
  CntrData& operator=(CntrData&&) = default;
  // Gives the container back to the owner's copy (ObjNode::ReleasePart).
  ~CntrData() {
    if (node && owner.get()) owner->node->ReleasePart(node.get());
  }

  DbPtr db;
  std::shared_ptr<CntrNode> node;
  HandleRef<ObjectImpl> owner;  // the object whose copy holds the container
};

struct CntrImpl : VORNCntrHandle {
  explicit CntrImpl(CntrData d) : data(std::move(d)) {}
  CntrData data;
};

struct OrderCntrImpl : VORNOrderCntrHandle {
  explicit OrderCntrImpl(CntrData d) : data(std::move(d)) {}
  CntrData data;
};

struct RefImpl : VORNRefHandle {
  explicit RefImpl(RefValue r) : ref(std::move(r)) {}
  RefValue ref;
};

struct ResultImpl : VORNResultHandle {
  ~ResultImpl() override {
    for (ObjectImpl* obj : objects) VORNHandleRelease(obj);
  }
  std::vector<ObjectImpl*> objects;  // one reference each
};

struct IterImpl : VORNIterHandle {
  enum Kind { kTables, kClasses, kFields, kObjects, kCntr, kOrdered };
  IterImpl(Kind k, DbPtr d) : kind(k), db(std::move(d)) {}
  Kind kind;
  DbPtr db;
  size_t pos = 0;
  const ClassInfo* cls = nullptr;  // kFields
  HandleRef<ResultImpl> result;    // kObjects
  CntrData cntr;                   // kCntr, kOrdered
};

inline DbImpl* Impl(HVORNDB h) { return static_cast<DbImpl*>(h); }
inline TableImpl* Impl(HVORNTBL h) { return static_cast<TableImpl*>(h); }
inline ClassImpl* Impl(HVORNCLASS h) { return static_cast<ClassImpl*>(h); }
inline FieldImpl* Impl(HVORNFLD h) { return static_cast<FieldImpl*>(h); }
inline ObjectImpl* Impl(HVORNOBJ h) { return static_cast<ObjectImpl*>(h); }
inline ResultImpl* Impl(HVORNRESULT h) { return static_cast<ResultImpl*>(h); }
inline IterImpl* Impl(HVORNITER h) { return static_cast<IterImpl*>(h); }
inline RefImpl* Impl(HVORNREF h) { return static_cast<RefImpl*>(h); }
inline CntrImpl* Impl(HVORNCNTR h) { return static_cast<CntrImpl*>(h); }
inline OrderCntrImpl* Impl(HVORNORDERCNTR h) { return static_cast<OrderCntrImpl*>(h); }

// Value records <-> tree values.
// Fills *out (an owning record) from a value of the copy that owner holds.
void ToRecord(const ValueData& value, const DbPtr& db, ObjectImpl* owner, tagVORN_FIELD_VALUE* out);
// The value a record gives for a field, checked against the field's type
// and copied (owned objects and containers whole).
VORNSTATUS FromRecord(const tagVORN_FIELD_VALUE& in, const FieldInfo& field, ValueData* out);
// The same for a container element of the given element type.
VORNSTATUS FromElementRecord(const tagVORN_FIELD_VALUE& in, tagVORN_FIELD_TYPE elementType,
                             ValueData* out);
// An object handle for a record read from the server (headerOnly: a record
// of a header listing, without body).
ObjectImpl* ObjectFromRecord(const DbPtr& db, varnik::v1::ObjectRecord* rec,
                             bool headerOnly = false);
// Makes obj the copy of rec as the server has it now: its class, body,
// modification data and version (the name and table stay). For a copy
// that holds no change of its own.
void TakeRecord(ObjectImpl* obj, varnik::v1::ObjectRecord* rec);

}  // namespace varnik::vorn
