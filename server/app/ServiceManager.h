// Tells the service manager (systemd, Type=notify) what the server is
// doing: ready once it listens, reloading while it reads its certificate
// again, stopping. Does nothing when the server was not started by one
// ($NOTIFY_SOCKET unset).
#pragma once

#include <string>

namespace varnik::server {

void NotifyReady(const std::string& status);
void NotifyReloading();
void NotifyStopping();

}  // namespace varnik::server
