#include "ObjectCallPort.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace varnik::inprocess {

namespace {

// Weak on both sides: the registry keeps neither alive. A channel is known
// by its control block, which outlives it while the entry holds it, so a
// new channel at the address of a dead one is never taken for it.
struct Registration {
  std::weak_ptr<grpc::Channel> channel;
  std::weak_ptr<ObjectCallPort> port;
};

std::mutex g_mutex;
std::vector<Registration>& Registrations() {
  static auto* registrations = new std::vector<Registration>;  // never destroyed: no exit order
  return *registrations;
}

bool Same(const std::weak_ptr<grpc::Channel>& a, const std::shared_ptr<grpc::Channel>& b) {
  return !a.owner_before(b) && !b.owner_before(a);
}

}  // namespace

void RegisterPort(const std::shared_ptr<grpc::Channel>& channel,
                  const std::shared_ptr<ObjectCallPort>& port) {
  std::lock_guard lock(g_mutex);
  auto& all = Registrations();
  std::erase_if(all, [](const Registration& r) { return r.channel.expired() || r.port.expired(); });
  all.push_back({channel, port});
}

std::shared_ptr<ObjectCallPort> PortOf(const std::shared_ptr<grpc::Channel>& channel) {
  if (!channel) return nullptr;
  std::lock_guard lock(g_mutex);
  for (const Registration& r : Registrations()) {
    if (Same(r.channel, channel)) return r.port.lock();
  }
  return nullptr;
}

}  // namespace varnik::inprocess
