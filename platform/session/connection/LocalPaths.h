// Where the embedded database and the sample data live, and how a server
// text names a TCP address.
#pragma once

#include <string>

namespace varnik::session {

// The folder holding schema/ and sample/: $VARNIK_DATA_DIR, else data/
// beside the executable or one level above it, else share/varnik beside
// its bin/ folder (an installation). Empty when none has schema/.
std::string FindDataDir();

// ($XDG_DATA_HOME or ~/.local/share)/varnik/localdb.sqlite
std::string DefaultLocalDatabasePath();

// "host", "host:port", "[v6]" or "[v6]:port" to "host:port" for gRPC.
// False for an empty host or a port outside 1..65535.
bool ParseServerAddress(const std::string& server, int defaultPort, std::string* target);

}  // namespace varnik::session
