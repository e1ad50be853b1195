// The calls that reach the server: one round trip each, or one stream of
// object batches for a query.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "Handles.h"

using namespace varnik::vorn;
namespace v1 = varnik::v1;

namespace {

// The key of a top-level object that the server may know.
VORNSTATUS KeyOf(ObjectImpl* obj, v1::ObjectKey* key) {
  // An owned object lives inside its owner's body and has no key of its own. The table is also
  // null when the schema did not know the name in the record, see ObjectFromRecord.
  if (obj->IsOwned() || !obj->table) return VORN_E_NO_TABLE;
  if (obj->node->name.empty()) return VORN_E_NO_NAME;
  key->set_table(*obj->table);
  key->set_name(obj->node->name);
  return VORN_S_OK;
}

std::chrono::system_clock::time_point CallDeadline(const DbState& db) {
  return std::chrono::system_clock::now() + std::chrono::seconds(db.options.callTimeoutSeconds);
}

// call on the database's stream, or by the embedded server's port when it
// has one. false: make the unary call instead (the server did not take it,
// or, for a call that may be made twice, the stream failed). true: *status
// is the call's outcome, as the unary call's status would be; when it is
// ok, *answer holds the answer of the kind expected.
// REQUIRES: db.callMutex held.
bool OnStream(DbState& db, const v1::ObjectCall& call, bool repeatable,
              v1::CallAnswer::AnswerCase expected, std::chrono::system_clock::time_point deadline,
              v1::CallAnswer* answer, grpc::Status* status) {
  if (db.port) {
    if (!db.port->Call(db.token, call, deadline, answer)) {
      *status = grpc::Status(grpc::StatusCode::DEADLINE_EXCEEDED, "Deadline Exceeded");
      return true;  // as a call lost on the stream: the deadline has passed for the unary one too
    }
  } else {
    switch (db.streamedCalls.Call(db.stub.get(), db.token, call, deadline, answer, status)) {
      case StreamedCalls::Outcome::kNotTaken:
        return false;
      case StreamedCalls::Outcome::kLost:
        return !repeatable;
      case StreamedCalls::Outcome::kAnswered:
        break;
    }
  }
  if (answer->has_refusal()) {
    const v1::Refusal& r = answer->refusal();
    *status = grpc::Status(static_cast<grpc::StatusCode>(r.grpc_code()), r.message(), r.details());
    return true;
  }
  if (answer->answer_case() == expected) {
    *status = grpc::Status::OK;
    return true;
  }
  // An answer of another kind (from a later server): a read asks again.
  if (repeatable) return false;
  *status = grpc::Status(grpc::StatusCode::UNKNOWN, "The server's answer was not understood.");
  return true;
}

using KeyCall = grpc::Status (v1::ObjectDatabase::Stub::*)(grpc::ClientContext*,
                                                           const v1::ObjectKey&, v1::Empty*);

// A lock or its release (as named by onStream), on the stream or by call.
VORNSTATUS CallOnKey(HVORNOBJ handle, v1::ObjectKey* (v1::ObjectCall::*onStream)(), KeyCall call) {
  if (!handle) return VORN_E_INVALIDARG;
  ObjectImpl* obj = Impl(handle);
  DbState& db = *obj->db;
  db.BeginCall();
  v1::ObjectKey key;
  VORNSTATUS st = KeyOf(obj, &key);
  if (st != VORN_S_OK) return st;
  v1::ObjectCall streamed;
  *(streamed.*onStream)() = key;
  v1::CallAnswer answer;
  grpc::Status status;
  bool answered = false;
  {
    std::lock_guard lock(db.callMutex);
    answered =
        OnStream(db, streamed, false, v1::CallAnswer::kDone, CallDeadline(db), &answer, &status);
  }
  if (!answered) {
    grpc::ClientContext context;
    db.Prepare(&context, false);
    v1::Empty reply;
    status = (db.stub.get()->*call)(&context, key, &reply);
  }
  return status.ok() ? VORN_S_OK : db.Fail(status);
}

}  // namespace

VORNSTATUS VORNTblSyncGetObj(HVORNTBL table, const char* name, HVORNOBJ* obj) {
  if (!table || !name || !obj) return VORN_E_INVALIDARG;
  *obj = nullptr;
  const DbPtr& db = Impl(table)->db;
  db->BeginCall();
  v1::ObjectKey key;
  key.set_table(*Impl(table)->name);
  key.set_name(name);
  const auto deadline = CallDeadline(*db);
  std::lock_guard lock(db->callMutex);
  v1::ObjectCall call;
  *call.mutable_read() = key;
  v1::CallAnswer answer;
  grpc::Status streamed;
  if (OnStream(*db, call, true, v1::CallAnswer::kObject, deadline, &answer, &streamed)) {
    if (!streamed.ok()) return db->Fail(streamed);
    *obj = ObjectFromRecord(db, answer.mutable_object());
    return VORN_S_OK;
  }
  // The stream failed or timed out: the unary call answers as it always has,
  // by the same deadline (past already after a time-out, which it reports).
  grpc::ClientContext context;
  db->Prepare(&context, false);
  context.set_deadline(deadline);
  v1::ObjectRecord record;
  grpc::Status status =
      db->reads.Run(db->stub->PrepareAsyncGetObject(&context, key, db->reads.queue()), &record);
  if (!status.ok()) return db->Fail(status);
  *obj = ObjectFromRecord(db, &record);
  return VORN_S_OK;
}

namespace {

// Both query calls end up here. The result is handed out only when the whole stream has succeeded;
// a stream that breaks off halfway yields an error and no partial list.
VORNSTATUS Query(HVORNTBL table, const char* query, bool headersOnly, HVORNRESULT* result) {
  if (!table || !result) return VORN_E_INVALIDARG;
  *result = nullptr;
  const DbPtr& db = Impl(table)->db;
  db->BeginCall();
  v1::QueryRequest request;
  request.set_table(*Impl(table)->name);
  // A null query leaves the field unset, which is allowed, unlike a null table or result.
  if (query) request.set_query(query);
  request.set_headers_only(headersOnly);
  grpc::ClientContext context;
  db->Prepare(&context, true);
  auto reader = db->stub->QueryObjects(&context, request);
  // A counted handle, so the error path below gives it up with VORNHandleRelease instead of
  // delete.
  auto* out = new ResultImpl;
  v1::ObjectBatch batch;
  while (reader->Read(&batch)) {
    // The records are taken as mutable because ObjectFromRecord moves their strings out.
    for (v1::ObjectRecord& record : *batch.mutable_objects()) {
      out->objects.push_back(ObjectFromRecord(db, &record, headersOnly));
    }
    batch.Clear();
  }
  // Read returns false both at the end and on a failure; only Finish tells the two apart.
  grpc::Status status = reader->Finish();
  if (!status.ok()) {
    VORNHandleRelease(out);
    return db->Fail(status);
  }
  out->objects.shrink_to_fit();
  *result = out;
  return VORN_S_OK;
}

// One GetObjects call for keys[first..]: fills the copies it answers and
// moves *first past them. *missing is set when an object was gone.
VORNSTATUS ReadSomeBodies(const DbPtr& db, const std::vector<ObjectImpl*>& copies, size_t* first,
                          bool* missing) {
  v1::ObjectKeys request;
  // Were the limit 100, 250 copies would go out as 0 to 99, 100 to 199 and 200 to 249. If the
  // server answers only 60 of the first hundred, the next request starts at 60.
  const size_t end =
      std::min(copies.size(), *first + static_cast<size_t>(varnik::wire::kMaxKeysPerRead));
  for (size_t i = *first; i < end; ++i) {
    v1::ObjectKey* key = request.add_keys();
    key->set_table(*copies[i]->table);
    key->set_name(copies[i]->node->name);
  }
  grpc::ClientContext context;
  db->Prepare(&context, false);
  v1::ObjectBatch reply;
  grpc::Status status = db->stub->GetObjects(&context, request, &reply);
  if (!status.ok()) return db->Fail(status);
  // An answer that covers no key would ask the same again for ever.
  if (reply.objects_size() == 0 || static_cast<size_t>(reply.objects_size()) > end - *first)
    return VORN_E_FAIL;
  for (v1::ObjectRecord& record : *reply.mutable_objects()) {
    // Answers are matched to keys by position alone, so a missing object must still have its
    // record in the reply. *first moves on for it as well, or it would be asked for again.
    ObjectImpl* copy = copies[(*first)++];
    if (record.version() == 0) {
      *missing = true;  // deleted since it was listed: it stays a header
    } else {
      TakeRecord(copy, &record);
    }
  }
  return VORN_S_OK;
}

}  // namespace

VORNSTATUS VORNTblSyncQueryObj(HVORNTBL table, const char* query, HVORNRESULT* result) {
  return Query(table, query, false, result);
}

// The objects come back with headerOnly set. SyncUpdate refuses them with VORN_E_NO_BODY until
// VORNDbSyncReadBodies has filled them.
VORNSTATUS VORNTblSyncQueryHeaders(HVORNTBL table, const char* query, HVORNRESULT* result) {
  return Query(table, query, true, result);
}

int32_t VORNObjHasBody(HVORNOBJ obj) { return obj && !Impl(obj)->headerOnly ? 1 : 0; }

// Every handle is checked before the first request, so a bad one changes nothing. If a later
// request fails, copies already filled keep their bodies, and a repeated call asks only for the
// rest. With no headers in the list nothing is sent.
VORNSTATUS VORNDbSyncReadBodies(HVORNDB db, HVORNOBJ* objs, int32_t count) {
  if (!db || count < 0 || (count > 0 && !objs)) return VORN_E_INVALIDARG;
  const DbPtr& state = Impl(db)->state;
  state->BeginCall();
  std::vector<ObjectImpl*> copies;
  for (int32_t i = 0; i < count; ++i) {
    // An object of another database must not be looked up here by its name, so the states are
    // compared.
    if (!objs[i] || Impl(objs[i])->db != state) return VORN_E_INVALIDARG;
    ObjectImpl* obj = Impl(objs[i]);
    // Only top-level header copies are ever without their body.
    if (obj->headerOnly) copies.push_back(obj);
  }
  size_t next = 0;
  bool missing = false;
  // This ends because a successful ReadSomeBodies moves next by at least one: it refuses an empty
  // reply.
  while (next < copies.size()) {
    VORNSTATUS st = ReadSomeBodies(state, copies, &next, &missing);
    if (st != VORN_S_OK) return st;
  }
  // A missing object does not stop the others from being read; it is reported only at the end.
  return missing ? VORN_E_NO_OBJECT : VORN_S_OK;
}

// The sink runs inside this call, while the stream is open, and stops it by returning nonzero. The
// name passed to it belongs to the batch and is gone after the next read, so the sink must copy
// what it keeps.
VORNSTATUS VORNTblSyncSearchCandidates(HVORNTBL table, const char* text, int32_t flags,
                                       VORNSearchSink sink, void* sinkContext) {
  if (!table || !text || !sink) return VORN_E_INVALIDARG;
  const DbPtr& db = Impl(table)->db;
  db->BeginCall();
  v1::SearchRequest request;
  request.set_table(*Impl(table)->name);
  request.set_text(text);
  request.set_flags(static_cast<uint32_t>(flags));
  grpc::ClientContext context;
  db->Prepare(&context, true);
  auto reader = db->stub->SearchCandidates(&context, request);
  v1::SearchCandidateBatch batch;
  bool stopped = false;
  while (!stopped && reader->Read(&batch)) {
    for (const std::string& name : batch.names()) {
      if (sink(sinkContext, name.c_str()) != 0) {
        stopped = true;
        break;
      }
    }
  }
  // Cancelling first lets Finish return without the unread rest of the stream.
  if (stopped) context.TryCancel();
  grpc::Status status = reader->Finish();
  // A stream stopped by the sink ends with a cancelled status, which Fail would turn into
  // VORN_E_NOT_CONNECTED, so stopping counts as success.
  return stopped || status.ok() ? VORN_S_OK : db->Fail(status);
}

VORNSTATUS VORNResultGetCount(HVORNRESULT result, int32_t* count) {
  if (!result || !count) return VORN_E_INVALIDARG;
  *count = static_cast<int32_t>(Impl(result)->objects.size());
  return VORN_S_OK;
}

VORNSTATUS VORNResultIterObj(HVORNRESULT result, HVORNITER* iter) {
  if (!result || !iter) return VORN_E_INVALIDARG;
  // No database is needed, as the objects already exist. The reference to the result keeps them
  // alive even if the caller releases the result first.
  auto* it = new IterImpl(IterImpl::kObjects, nullptr);
  it->result = HandleRef<ResultImpl>(Impl(result));
  *iter = it;
  return VORN_S_OK;
}

// The end is VORN_S_OK with a null *obj, so callers test the object, not the status.
VORNSTATUS VORNIterObjGetNext(HVORNITER iter, HVORNOBJ* obj) {
  if (!iter || !obj || Impl(iter)->kind != IterImpl::kObjects) return VORN_E_INVALIDARG;
  IterImpl* it = Impl(iter);
  const auto& objects = it->result->objects;
  *obj = nullptr;
  if (it->pos < objects.size()) {
    *obj = objects[it->pos++];
    // The result keeps its own reference, so the caller needs another to release. Both mean the
    // same copy: changes made through it show in the result.
    VORNHandleAddRef(*obj);
  }
  return VORN_S_OK;
}

VORNSTATUS VORNObjSyncAcquireLock(HVORNOBJ obj) {
  return CallOnKey(obj, &v1::ObjectCall::mutable_lock, &v1::ObjectDatabase::Stub::AcquireLock);
}

VORNSTATUS VORNObjReleaseLock(HVORNOBJ obj) {
  return CallOnKey(obj, &v1::ObjectCall::mutable_release, &v1::ObjectDatabase::Stub::ReleaseLock);
}

namespace {

// UpdateObject, or with save the whole save (SaveObject); *refused gets the
// step of a refused save.
VORNSTATUS SyncUpdate(HVORNOBJ handle, uint64_t expectedVersion, bool save = false,
                      tagVORN_SAVE_STEP* refused = nullptr) {
  if (refused) *refused = VORN_SAVE_NONE;
  if (!handle) return VORN_E_INVALIDARG;
  ObjectImpl* obj = Impl(handle);
  const DbPtr& db = obj->db;
  db->BeginCall();
  v1::ObjectKey key;
  VORNSTATUS st = KeyOf(obj, &key);
  if (st != VORN_S_OK) return st;
  if (!obj->node->cls) return VORN_E_NO_CLASS;
  if (obj->headerOnly) return VORN_E_NO_BODY;  // would write the fields away
  v1::UpdateRequest request;
  v1::ObjectRecord* record = request.mutable_object();
  record->set_table(key.table());
  record->set_name(key.name());
  record->set_class_name(obj->node->cls->name);
  record->set_body(obj->node->EncodeBody());
  request.set_create(obj->isNew);
  request.set_expected_version(expectedVersion);
  // The copy stays as the caller made it, so the stored body would only be
  // parsed and thrown away.
  request.set_answer_without_body(true);
  v1::ObjectCall call;
  *(save ? call.mutable_save() : call.mutable_update()) = std::move(request);
  v1::CallAnswer answer;
  grpc::Status status;
  bool answered = false;
  {
    std::lock_guard lock(db->callMutex);
    answered =
        OnStream(*db, call, false, v1::CallAnswer::kObject, CallDeadline(*db), &answer, &status);
  }
  v1::ObjectRecord stored;
  if (answered) {
    if (status.ok()) stored.Swap(answer.mutable_object());
  } else {
    const v1::UpdateRequest& unary = save ? call.save() : call.update();
    grpc::ClientContext context;
    db->Prepare(&context, false);
    status = save ? db->stub->SaveObject(&context, unary, &stored)
                  : db->stub->UpdateObject(&context, unary, &stored);
  }
  if (!status.ok()) {
    if (refused) *refused = SaveStepFromGrpc(status);
    return db->Fail(status);
  }
  // The copy stays as the caller made it; only what the server decides
  // (the modification data) comes back.
  obj->isNew = false;
  obj->modifiedTime = stored.modified_time();
  obj->version = stored.version();
  obj->modifier = stored.modifier();
  obj->modifierHost = stored.modifier_host();
  return VORN_S_OK;
}

// Only the key and version are sent, so a header without its body can be deleted. The local copy
// is left unchanged.
VORNSTATUS SyncDelete(HVORNOBJ handle, uint64_t expectedVersion) {
  if (!handle) return VORN_E_INVALIDARG;
  ObjectImpl* obj = Impl(handle);
  if (obj->isNew) return VORN_E_NO_OBJECT;  // never reached the server
  obj->db->BeginCall();
  v1::ObjectKey key;
  VORNSTATUS st = KeyOf(obj, &key);
  if (st != VORN_S_OK) return st;
  v1::DeleteRequest request;
  request.set_table(key.table());
  request.set_name(key.name());
  request.set_expected_version(expectedVersion);
  grpc::ClientContext context;
  obj->db->Prepare(&context, false);
  v1::Empty reply;
  grpc::Status status = obj->db->stub->DeleteObject(&context, request, &reply);
  return status.ok() ? VORN_S_OK : obj->db->Fail(status);
}

}  // namespace

VORNSTATUS VORNObjSyncUpdate(HVORNOBJ obj) { return SyncUpdate(obj, 0); }

VORNSTATUS VORNObjSyncUpdateIfVersion(HVORNOBJ obj, uint64_t version) {
  // Zero is what VORNObjSyncUpdate passes when it has no version to compare, so it cannot be
  // accepted here as a version.
  if (version == 0) return VORN_E_INVALIDARG;
  return SyncUpdate(obj, version);
}

// Here a version of 0 is passed on, not refused. refused may be null if the step is of no
// interest.
VORNSTATUS VORNObjSyncSave(HVORNOBJ obj, uint64_t version, tagVORN_SAVE_STEP* refused) {
  return SyncUpdate(obj, version, true, refused);
}

VORNSTATUS VORNObjSyncDelete(HVORNOBJ obj) { return SyncDelete(obj, 0); }

VORNSTATUS VORNObjSyncDeleteIfVersion(HVORNOBJ obj, uint64_t version) {
  if (version == 0) return VORN_E_INVALIDARG;
  return SyncDelete(obj, version);
}

// *text is cleared before the other checks, so it is null after any failure past the first line.
// The copy belongs to the caller, who returns it through VORNFreeString.
VORNSTATUS VORNDbGetExtendedErrorMessage(HVORNDB db, int32_t flags, char** text) {
  if (!text) return VORN_E_INVALIDARG;
  *text = nullptr;
  if (!db || flags != 0) return VORN_E_INVALIDARG;
  const DbState& state = *Impl(db)->state;
  if (!state.hasLastText) return VORN_E_NO_VALUE;
  *text = strdup(state.lastText.c_str());
  return *text ? VORN_S_OK : VORN_E_FAIL;
}

// The texts come from strdup and must go back to the same C runtime's free, which accepts null.
void VORNFreeString(char* text) { std::free(text); }
