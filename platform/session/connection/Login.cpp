/*
 * Opens, watches and ends a session over gRPC. The login yields a token, which the later calls
 * carry as metadata. NoticeWatcher reads the notice stream on its own thread: it settles the
 * opening, delivers notices until the stream ends, then marks the end and reports it unless
 * m_bStopping was set before.
 */
#include "Login.h"

#include "varnik.grpc.pb.h"
#include "vorn_internal/Database.h"

namespace varnik::session {

namespace v1 = varnik::v1;

VORNSTATUS LoginOnChannel(const std::shared_ptr<grpc::Channel>& channel, const std::string& user,
                          const std::string& password, int timeoutSeconds, LoginResult* out,
                          std::string* message) {
  auto stub = v1::ObjectDatabase::NewStub(channel);
  grpc::ClientContext context;
  varnik::vorn::SetDeadline(&context, timeoutSeconds);
  v1::LoginRequest request;
  request.set_user(user);
  request.set_password(password);
  grpc::Status status = stub->Login(&context, request, &out->reply);
  // The request held the password: do not leave it in memory longer than needed.
  request.mutable_password()->assign(request.password().size(), '\0');
  // Checked only after the wipe, so a failed login clears the request's password too.
  if (!status.ok()) return varnik::vorn::StatusFromGrpc(status, message);
  out->token = out->reply.token();
  out->reply.clear_token();
  return VORN_S_OK;
}

void LogoutOnChannel(const std::shared_ptr<grpc::Channel>& channel, const std::string& token) {
  auto stub = v1::ObjectDatabase::NewStub(channel);
  grpc::ClientContext context;
  context.AddMetadata(varnik::wire::kSessionMetadataKey, token);
  varnik::vorn::SetDeadline(&context, 2);
  v1::Empty request, reply;
  // The status is dropped, as the session is given up either way; the deadline bounds the wait for
  // a dead server.
  stub->Logout(&context, request, &reply);
}

NoticeWatcher::NoticeWatcher(const std::shared_ptr<grpc::Channel>& channel,
                             const std::string& token, std::function<void()> onEnd,
                             std::function<void(const v1::Notice&)> onNotice)
    : m_onEnd(std::move(onEnd)), m_onNotice(std::move(onNotice)) {
  m_context.AddMetadata(varnik::wire::kSessionMetadataKey, token);
  m_context.AddMetadata(varnik::wire::kNoticeBatchMetadataKey, "1");
  // Started last, because Run uses the metadata and the callbacks from the new thread.
  m_thread = std::thread(&NoticeWatcher::Run, this, channel);
}

NoticeWatcher::~NoticeWatcher() { Stop(); }

void NoticeWatcher::Stop() {
  // Set before the cancel; otherwise Run could see the stream end first and call m_onEnd.
  m_bStopping = true;
  m_context.TryCancel();
  // The joinable test lets the destructor call Stop again. A callback must not call Stop, since a
  // thread cannot join itself.
  if (m_thread.joinable()) m_thread.join();
}

bool NoticeWatcher::WaitUntilOpen(std::chrono::milliseconds limit) {
  std::unique_lock<std::mutex> lock(m_openMutex);
  // The predicate covers an opening settled before the wait began. True can also mean that the
  // stream failed to open.
  return m_openChanged.wait_for(lock, limit, [this] { return m_bOpenSettled; });
}

void NoticeWatcher::Run(std::shared_ptr<grpc::Channel> channel) {
  auto stub = v1::ObjectDatabase::NewStub(channel);
  v1::Empty request;
  auto reader = stub->Notices(&m_context, request);
  // The server sends its headers as soon as it watches the session.
  reader->WaitForInitialMetadata();
  {
    std::lock_guard<std::mutex> lock(m_openMutex);
    m_bOpenSettled = true;
  }
  m_openChanged.notify_all();
  v1::Notice notice;
  while (reader->Read(&notice)) {
    // Goes on reading while stopping, so that Read has returned false before Finish is called.
    if (!m_onNotice || m_bStopping) continue;
    // One message may hold the notices that waited behind the first.
    google::protobuf::RepeatedPtrField<v1::Notice> following;
    // Taken out without copying, so m_onNotice gets the first notice alone: 1 with following 2 and
    // 3 is delivered as 1, 2, 3.
    following.Swap(notice.mutable_following());
    m_onNotice(notice);
    for (const v1::Notice& next : following) m_onNotice(next);
  }
  reader->Finish();
  // Set before the callback, so that code run by m_onEnd already sees Ended() as true.
  m_bEnded = true;
  if (!m_bStopping && m_onEnd) m_onEnd();
}

}  // namespace varnik::session
