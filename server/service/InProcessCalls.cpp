#include "service/InProcessCalls.h"

#include "service/GrpcStatus.h"
#include "service/ObjectCalls.h"

namespace varnik::server {

namespace {

// A write being carried out, shared with its answer: the caller may stop
// waiting at its deadline, and the write queue answers later regardless.
struct PendingWrite {
  varnik::v1::ObjectCall call;
  varnik::v1::CallAnswer answer;
  std::mutex mutex;  // guards done
  std::condition_variable answered;
  bool done = false;
};

bool IsWrite(const varnik::v1::ObjectCall& call) { return call.has_update() || call.has_save(); }

}  // namespace

bool InProcessCalls::Enter() {
  std::lock_guard lock(m_mutex);
  if (m_closed) return false;
  ++m_inFlight;
  return true;
}

void InProcessCalls::Leave() {
  std::lock_guard lock(m_mutex);
  if (--m_inFlight == 0) m_idle.notify_all();
}

void InProcessCalls::Close() {
  std::unique_lock lock(m_mutex);
  m_closed = true;
  m_idle.wait(lock, [this] { return m_inFlight == 0; });
}

bool InProcessCalls::Call(const std::string& token, const varnik::v1::ObjectCall& call,
                          std::chrono::system_clock::time_point deadline,
                          varnik::v1::CallAnswer* answer) {
  if (!Enter()) {
    answer->Clear();
    RefuseCall(ToGrpc(Status(VORN_E_NOT_CONNECTED, "The server is shutting down.")), answer);
    return true;
  }
  // As the stream: the session of every call, so that an ended one refuses.
  std::shared_ptr<Session> session;
  const Status s = m_engine.Authenticate(token, &session);
  if (!s.ok()) {
    answer->Clear();
    RefuseCall(ToGrpc(s), answer);
    Leave();
    return true;
  }
  if (!IsWrite(call)) {  // answered before TakeObjectCall returns
    TakeObjectCall(m_engine, std::move(session), call, answer, [] {});
    Leave();
    return true;
  }
  auto pending = std::make_shared<PendingWrite>();
  pending->call = call;
  TakeObjectCall(m_engine, std::move(session), pending->call, &pending->answer, [this, pending] {
    {
      std::lock_guard lock(pending->mutex);
      pending->done = true;
    }
    pending->answered.notify_one();
    Leave();  // last: Close may then let the engine go
  });
  std::unique_lock lock(pending->mutex);
  if (!pending->answered.wait_until(lock, deadline, [&] { return pending->done; })) return false;
  *answer = std::move(pending->answer);
  return true;
}

}  // namespace varnik::server
