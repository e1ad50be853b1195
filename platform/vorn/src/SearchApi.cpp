// Find's candidate scan over several tables: one SearchTables stream, read
// as the caller asks for the next entry.
#include <grpcpp/client_context.h>

#include <memory>

#include "Handles.h"

using namespace varnik::vorn;
namespace v1 = varnik::v1;

namespace {

struct SearchImpl : VORNSearchHandle {
  explicit SearchImpl(DbPtr d) : db(std::move(d)) {}
  ~SearchImpl() override {
    if (!reader || finished) return;
    context.TryCancel();
    reader->Finish();
  }

  // Reads the next message; false at the end of the stream (status set).
  bool ReadBatch() {
    next = 0;
    endGiven = false;
    if (reader->Read(&batch)) return true;
    finished = true;
    status = reader->Finish();
    return false;
  }

  DbPtr db;
  grpc::ClientContext context;
  std::unique_ptr<grpc::ClientReader<v1::SearchCandidateBatch>> reader;
  v1::SearchCandidateBatch batch;
  int next = 0;           // the next name of batch to give
  bool endGiven = false;  // batch's table end has been given
  bool finished = false;
  grpc::Status status;
};

}  // namespace

VORNSTATUS VORNDbSyncSearchOpen(HVORNDB db, const char* const* tables, int32_t count,
                                const char* text, int32_t flags, HVORNSEARCH* search) {
  if (!db || !text || !search || count < 0 || (count > 0 && !tables)) return VORN_E_INVALIDARG;
  *search = nullptr;
  const DbPtr& state = Impl(db)->state;
  state->BeginCall();
  v1::SearchTablesRequest request;
  for (int32_t i = 0; i < count; ++i) {
    if (!tables[i]) return VORN_E_INVALIDARG;
    request.add_tables(tables[i]);
  }
  request.set_text(text);
  request.set_flags(static_cast<uint32_t>(flags));
  auto impl = std::make_unique<SearchImpl>(state);
  state->Prepare(&impl->context, true);
  impl->reader = state->stub->SearchTables(&impl->context, request);
  // A refusal comes before the first message: report it here.
  if (!impl->ReadBatch() && !impl->status.ok()) return state->Fail(impl->status);
  *search = impl.release();
  return VORN_S_OK;
}

VORNSTATUS VORNSearchNext(HVORNSEARCH search, int32_t* table, const char** name) {
  if (!search || !table || !name) return VORN_E_INVALIDARG;
  auto* impl = static_cast<SearchImpl*>(search);
  for (;;) {
    if (impl->finished) {
      *table = -1;
      *name = nullptr;
      return impl->status.ok() ? VORN_S_OK : impl->db->Fail(impl->status);
    }
    *table = static_cast<int32_t>(impl->batch.table());
    if (impl->next < impl->batch.names_size()) {
      *name = impl->batch.names(impl->next++).c_str();
      return VORN_S_OK;
    }
    if (impl->batch.table_end() && !impl->endGiven) {
      impl->endGiven = true;
      *name = nullptr;
      return VORN_S_OK;
    }
    impl->ReadBatch();
  }
}
