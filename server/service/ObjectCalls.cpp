/*
 * Maps one ObjectCall message onto an engine call and the outcome onto a CallAnswer. Reads, locks
 * and unknown calls leave the switch by break and share the tail, which turns a failed status into
 * a refusal and runs answered. The two write kinds move answered into the engine's callback and
 * return early, since the tail would otherwise call a moved-from function before the write is
 * done.
 */
#include "service/ObjectCalls.h"

#include "service/CallSession.h"
#include "service/GrpcStatus.h"

namespace varnik::server {

void RefuseCall(const grpc::Status& refusal, varnik::v1::CallAnswer* answer) {
  varnik::v1::Refusal* r = answer->mutable_refusal();
  r->set_grpc_code(refusal.error_code());
  r->set_message(refusal.error_message());
  r->set_details(refusal.error_details());
}

void TakeObjectCall(Engine& engine, std::shared_ptr<Session> session,
                    const varnik::v1::ObjectCall& call, varnik::v1::CallAnswer* answer,
                    std::function<void()> answered) {
  answer->Clear();
  // A write's answer: the object as stored, or the refusal.
  const auto answerWrite = [&call, answer](const grpc::Status& outcome, StoredObject&& stored) {
    // Runs after TakeObjectCall has returned: call is captured by reference and answer as a bare
    // pointer, so neither may be freed earlier.
    if (outcome.ok())
      ToWriteAnswer(std::move(stored), call.has_save() ? call.save() : call.update(),
                    answer->mutable_object());
    else
      RefuseCall(outcome, answer);
  };
  Status s;
  switch (call.call_case()) {
    case varnik::v1::ObjectCall::kRead: {
      StoredObject o;
      s = engine.GetObject(*session, call.read().table(), call.read().name(), &o);
      if (s.ok()) ToRecord(std::move(o), answer->mutable_object());
      break;
    }
    case varnik::v1::ObjectCall::kLock:
      s = engine.AcquireLock(session, call.lock().table(), call.lock().name());
      // Calling mutable_done is enough to mark the field as set; the message itself has nothing to
      // fill in.
      if (s.ok()) answer->mutable_done();
      break;
    case varnik::v1::ObjectCall::kRelease:
      s = engine.ReleaseLock(*session, call.release().table(), call.release().name());
      if (s.ok()) answer->mutable_done();
      break;
    case varnik::v1::ObjectCall::kUpdate: {
      const varnik::v1::UpdateRequest& request = call.update();
      engine.StartUpdate(
          std::move(session), WrittenObject(request), request.create(), request.expected_version(),
          [answerWrite, answered = std::move(answered)](const Status& written, StoredObject&& o) {
            // The answer is filled before answered runs, because call and answer may be gone
            // afterwards.
            answerWrite(ToGrpc(written), std::move(o));
            answered();
          });
      return;
    }
    case varnik::v1::ObjectCall::kSave: {
      const varnik::v1::UpdateRequest& request = call.save();
      engine.StartSave(std::move(session), WrittenObject(request), request.create(),
                       request.expected_version(),
                       [answerWrite, answered = std::move(answered)](
                           const Status& written, StoredObject&& o, varnik::v1::SaveStep refused) {
                         answerWrite(ToGrpc(written, refused), std::move(o));
                         answered();
                       });
      return;
    }
    default:  // a call of a later client
      // A message with no call set lands here too. No engine call was made, so the refusal is
      // built directly.
      RefuseCall(
          grpc::Status(grpc::StatusCode::UNIMPLEMENTED, "This server does not know the call."),
          answer);
      break;
  }
  if (!s.ok()) RefuseCall(ToGrpc(s), answer);
  answered();
}

}  // namespace varnik::server
