/*
 * Each notice is a single sd_notify call whose 0 leaves NOTIFY_SOCKET set, so that later notices
 * still find the manager.
 */
#include "app/ServiceManager.h"

#include <systemd/sd-daemon.h>
#include <time.h>

namespace varnik::server {

void NotifyReady(const std::string& status) { sd_notify(0, ("READY=1\nSTATUS=" + status).c_str()); }

void NotifyReloading() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  // 2 s and 5,000 ns give 2000005.
  const long long usec = (long long)now.tv_sec * 1000000 + now.tv_nsec / 1000;
  sd_notify(0, ("RELOADING=1\nMONOTONIC_USEC=" + std::to_string(usec)).c_str());
}

void NotifyStopping() { sd_notify(0, "STOPPING=1"); }

}  // namespace varnik::server
