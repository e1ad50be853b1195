/*
 * Counts open streams per connection and in total under one mutex, so that checking a bound and
 * taking a place are one step.
 */
#include "service/StreamLimits.h"

namespace varnik::server {

Status StreamLimits::Open(const std::string& connection) {
  std::lock_guard lock(m_mutex);
  if (m_total >= m_bounds.total)
    return Status(VORN_E_TOO_LARGE, "The server has too many open streams (at most " +
                                        std::to_string(m_bounds.total) + "): try again later.");
  size_t& mine = m_byConnection[connection];
  // With a bound of 16, the 17th stream is refused before either count has changed.
  if (mine >= m_bounds.perConnection)
    return Status(VORN_E_TOO_LARGE, "This connection has too many open streams (at most " +
                                        std::to_string(m_bounds.perConnection) + ").");
  ++mine;
  ++m_total;
  return Status::Ok();
}

void StreamLimits::Close(const std::string& connection) {
  std::lock_guard lock(m_mutex);
  auto it = m_byConnection.find(connection);
  if (it == m_byConnection.end()) return;
  // Dropping the entry at zero keeps the map from growing with every past connection.
  if (--it->second == 0) m_byConnection.erase(it);
  --m_total;
}

}  // namespace varnik::server
