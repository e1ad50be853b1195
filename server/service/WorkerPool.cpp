/*
 * Runs posted jobs on a fixed set of threads that share one queue and one stop flag, both guarded
 * by one mutex.
 */
#include "service/WorkerPool.h"

#include <algorithm>

namespace varnik::server {

WorkerPool::WorkerPool(size_t threads) {
  // A count of 0 still gives one thread, since otherwise posted jobs would never run.
  for (size_t i = 0; i < std::max<size_t>(threads, 1); ++i)
    m_threads.emplace_back([this] { Run(); });
}

WorkerPool::~WorkerPool() {
  {
    std::lock_guard lock(m_mutex);
    m_stop = true;
  }
  m_wake.notify_all();
  for (std::thread& t : m_threads) t.join();
}

void WorkerPool::Post(std::function<void()> job) {
  {
    std::lock_guard lock(m_mutex);
    m_jobs.push_back(std::move(job));
  }
  m_wake.notify_one();
}

void WorkerPool::Run() {
  std::unique_lock lock(m_mutex);
  for (;;) {
    m_wake.wait(lock, [&] { return m_stop || !m_jobs.empty(); });
    if (m_jobs.empty()) return;  // stopping, and nothing left
    std::function<void()> job = std::move(m_jobs.front());
    m_jobs.pop_front();
    lock.unlock();
    // The mutex is free while the job runs, so the job may itself call Post and other threads can
    // take jobs.
    job();
    lock.lock();
  }
}

}  // namespace varnik::server
