// A few threads of our own for work that must not hold one of gRPC's
// callback threads for long (a password check takes tens of milliseconds):
// jobs run in the order posted, as many at once as there are threads.
//
// Threads: Post may be called from any thread; jobs run on the pool's.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace varnik::server {

class WorkerPool {
 public:
  explicit WorkerPool(size_t threads);
  // Runs the jobs already posted, then stops the threads.
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  void Post(std::function<void()> job);

 private:
  void Run();

  std::mutex m_mutex;
  std::condition_variable m_wake;
  std::deque<std::function<void()>> m_jobs;
  bool m_stop = false;
  std::vector<std::thread> m_threads;  // last: start once the members above exist
};

}  // namespace varnik::server
