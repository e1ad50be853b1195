// Bounds on the long-lived calls (query and notice streams): how many one
// connection and all connections together may hold open, and how long a
// stream may wait for its client to take the next message. Counted here
// because streams cost no thread: nothing else would stop a client from
// opening them by the thousand.
//
// Threads: every member may be called from any thread.
#pragma once

#include <chrono>
#include <map>
#include <mutex>
#include <string>

#include "core/Status.h"

namespace varnik::server {

struct StreamBounds {
  size_t perConnection = 16;
  size_t total = 256;
  // A stream whose client takes no message for this long is cancelled.
  std::chrono::milliseconds writeTimeout = std::chrono::seconds(30);
};

class StreamLimits {
 public:
  explicit StreamLimits(StreamBounds bounds) : m_bounds(bounds) {}

  const StreamBounds& bounds() const { return m_bounds; }
  // Counts a stream of connection (gRPC's peer text, one per connection);
  // over a bound it counts nothing and gives the refusal (VORN_E_TOO_LARGE,
  // which goes out as RESOURCE_EXHAUSTED).
  Status Open(const std::string& connection);
  // The stream of connection that Open counted has ended.
  void Close(const std::string& connection);

 private:
  const StreamBounds m_bounds;
  std::mutex m_mutex;
  std::map<std::string, size_t> m_byConnection;
  size_t m_total = 0;
};

}  // namespace varnik::server
