// The settings of gRPC that hold for a whole process, made alike by both
// ends (the server and the client interface).
#pragma once

#include <string>
#include <vector>

namespace varnik::wire {

// gRPC's locks are abseil mutexes. The system's abseil is built with its
// debug checks on, so every lock records its order in one graph for the
// whole process, guarded by one global lock, to find deadlock cycles: a
// development aid that a release build of abseil leaves off, and a cost on
// every call (a seventh of a polling client's processor, and a point where
// a server's threads meet).
//
// Turns that check off for the process. Cheap and idempotent: call it
// before the first channel or server of a process is made.
void SkipLockCycleChecks();

// gRPC's polling engine. With its default on Linux (epoll1) one thread of
// the process waits on every socket, and each wake-up passes the waiting on
// to another thread before the event is handled. With the poll engine each
// thread waits on its own: a client process whose sessions make short calls
// at once over TCP gets about a tenth more of them done (eight sessions'
// save cycles), one session as many. A server over TCP keeps epoll1: with
// poll its reads were a fifth faster but its saves an eighth slower
// (bench/README.md). An embedded server's object calls pass no engine.
//
// gRPC reads the engine from GRPC_POLL_STRATEGY once, when it starts: so
// the client interface names it as its program starts, before any thread
// runs (a static initializer). An engine already named there is kept.
void PreferPollEngine();

// The environment for a server program that this process starts (execve's
// envp, made before fork): its own, less the engine that PreferPollEngine
// named, so that the server runs on gRPC's default as when started alone.
class ServerEnvironment {
 public:
  ServerEnvironment();
  ServerEnvironment(const ServerEnvironment&) = delete;
  ServerEnvironment& operator=(const ServerEnvironment&) = delete;

  const std::vector<std::string>& entries() const { return m_entries; }  // NAME=value
  char* const* envp() const { return m_pointers.data(); }

 private:
  std::vector<std::string> m_entries;
  std::vector<char*> m_pointers;  // into m_entries, then null
};

}  // namespace varnik::wire
