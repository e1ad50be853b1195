// Cancels streams whose client has stopped taking messages: one thread for
// every stream of the server, looking at each a few times a second.
//
// Threads: Watch may be called from any thread; the streams are called on
// the watchdog's own thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace varnik::server {

class WriteWatchdog {
 public:
  class Stream {
   public:
    virtual ~Stream() = default;
    // Cancels the stream when a write of it has waited too long by now.
    virtual void CancelIfStalled(std::chrono::steady_clock::time_point now) = 0;
  };

  WriteWatchdog();
  ~WriteWatchdog();  // stops the thread
  WriteWatchdog(const WriteWatchdog&) = delete;
  WriteWatchdog& operator=(const WriteWatchdog&) = delete;

  // Looks at stream until it is gone.
  void Watch(std::weak_ptr<Stream> stream);

 private:
  void Run();

  std::mutex m_mutex;
  std::condition_variable m_wake;
  bool m_stop = false;
  std::vector<std::weak_ptr<Stream>> m_streams;
  std::thread m_thread;  // last: starts once the members above exist
};

}  // namespace varnik::server
