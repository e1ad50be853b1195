// The embedded server's port for the client interface's object calls: each
// is carried out on the caller's thread as the ObjectCalls stream would
// carry it out, without gRPC. A read or a lock costs the engine's call and
// no thread hop; a write waits for the write queue's answer.
//
// Close, before the engine goes, refuses every later call as a stopped
// server does and waits for the calls in flight, so that none reaches the
// engine after it; the port itself may outlive the engine (the client's
// databases hold it).
#pragma once

#include <condition_variable>
#include <mutex>

#include "ObjectCallPort.h"
#include "core/Engine.h"

namespace varnik::server {

class InProcessCalls final : public inprocess::ObjectCallPort {
 public:
  explicit InProcessCalls(Engine& engine) : m_engine(engine) {}

  bool Call(const std::string& token, const varnik::v1::ObjectCall& call,
            std::chrono::system_clock::time_point deadline,
            varnik::v1::CallAnswer* answer) override;

  void Close();

 private:
  // Counts a call in; false once closed.
  bool Enter();
  void Leave();

  Engine& m_engine;
  std::mutex m_mutex;  // guards the two below
  std::condition_variable m_idle;
  bool m_closed = false;
  size_t m_inFlight = 0;
};

}  // namespace varnik::server
