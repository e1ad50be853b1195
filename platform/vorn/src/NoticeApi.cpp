// The change notices of the session's stream, handed to the callback the
// caller set. The stream itself is held by the connection (its own thread).
#include "Handles.h"

using namespace varnik::vorn;

VORNSTATUS VORNDbSetNoticeCallback(HVORNDB db, VORN_NOTICE_CALLBACK callback, void* context) {
  if (!db) return VORN_E_INVALIDARG;
  DbState& state = *Impl(db)->state;
  // Taken while a callback runs: after this, the earlier one is done.
  std::lock_guard lock(state.noticeMutex);
  state.noticeCallback = callback;
  state.noticeContext = callback ? context : nullptr;
  return VORN_S_OK;
}

namespace varnik::vorn {

void DeliverNotice(HVORNDB db, const varnik::v1::Notice& notice) {
  if (!db) return;
  DbState& state = *Impl(db)->state;
  std::lock_guard lock(state.noticeMutex);
  if (!state.noticeCallback) return;
  const tagVORN_CHANGE_NOTICE out{notice.kind(),
                                  notice.table().c_str(),
                                  notice.name().c_str(),
                                  notice.class_name().c_str(),
                                  notice.modified_time(),
                                  notice.modifier().c_str(),
                                  notice.modifier_host().c_str(),
                                  notice.version()};
  state.noticeCallback(&out, state.noticeContext);
}

}  // namespace varnik::vorn
