// The login exchange on a channel, and the watch on a session's notice
// stream. Used by CFwClientConnection and by tests that need a second
// session in one process.
#pragma once

#include <grpcpp/channel.h>
#include <grpcpp/client_context.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "varnik.pb.h"
#include "vorn/VORNClient.h"

namespace varnik::session {

struct LoginResult {
  std::string token;
  varnik::v1::LoginReply reply;  // the rest of the reply (its token moved out)
};

// Logs in on channel, waiting at most timeoutSeconds. On failure *message
// gets the server's text (or the transport's) and the code says why.
VORNSTATUS LoginOnChannel(const std::shared_ptr<grpc::Channel>& channel, const std::string& user,
                          const std::string& password, int timeoutSeconds, LoginResult* out,
                          std::string* message);

// Ends the session on the server (best effort, short deadline).
void LogoutOnChannel(const std::shared_ptr<grpc::Channel>& channel, const std::string& token);

// Holds the session's notice stream open on a thread of its own, calls
// onNotice for each notice it brings (on that thread, in order) and onEnd
// once when the stream ends by itself (server gone, network lost, session
// ended). Stop() ends the stream without calling onEnd.
class NoticeWatcher {
 public:
  NoticeWatcher(const std::shared_ptr<grpc::Channel>& channel, const std::string& token,
                std::function<void()> onEnd,
                std::function<void(const varnik::v1::Notice&)> onNotice = {});
  ~NoticeWatcher();  // Stop()
  NoticeWatcher(const NoticeWatcher&) = delete;
  NoticeWatcher& operator=(const NoticeWatcher&) = delete;

  void Stop();
  // Waits at most limit until the server has answered the stream's opening
  // (or the stream ended). From then on the server watches the session: a
  // client that dies ends it, locks and all, instead of leaving it to the
  // idle time-out. False when the limit passed first.
  bool WaitUntilOpen(std::chrono::milliseconds limit);
  // From now on the end of the stream calls nobody (before a logout ends it).
  void Silence() { m_bStopping = true; }
  bool Ended() const { return m_bEnded; }

 private:
  void Run(std::shared_ptr<grpc::Channel> channel);

  grpc::ClientContext m_context;
  std::function<void()> m_onEnd;
  std::function<void(const varnik::v1::Notice&)> m_onNotice;
  std::atomic<bool> m_bStopping{false};
  std::atomic<bool> m_bEnded{false};
  std::mutex m_openMutex;
  std::condition_variable m_openChanged;
  bool m_bOpenSettled = false;  // guarded by m_openMutex
  std::thread m_thread;
};

}  // namespace varnik::session
