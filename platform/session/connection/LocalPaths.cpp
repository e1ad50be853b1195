/*
 * Finds the data folder and the local database path from the environment, the executable's place
 * and the home folder, and turns a server text into a host and port. Nothing is created on disk
 * here. FindDataDir answers with an empty string when no candidate fits, and ParseServerAddress
 * leaves *target untouched when it returns false.
 */
#include "LocalPaths.h"

#include <pwd.h>
#include <unistd.h>

#include <charconv>
#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;

namespace varnik::session {

namespace {

// An empty dir is refused first, since it would otherwise test "schema" in the current folder. The
// error_code overload turns a failed lookup into false instead of an exception.
bool HasSchema(const fs::path& dir) {
  std::error_code ec;
  return !dir.empty() && fs::is_directory(dir / "schema", ec);
}

// An empty HOME counts as unset; the user database comes next, then the current folder.
std::string HomeDir() {
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  if (const passwd* pw = getpwuid(getuid())) return pw->pw_dir;
  return ".";
}

}  // namespace

std::string FindDataDir() {
  // A variable naming a folder without schema/ is passed over, and the search goes on.
  if (const char* env = std::getenv("VARNIK_DATA_DIR"); env && HasSchema(env)) return env;
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return {};
  // A build tree (data/ beside the program or one above), an installation
  // (share/varnik beside its bin/).
  for (const fs::path& dir : {exe.parent_path() / "data", exe.parent_path().parent_path() / "data",
                              exe.parent_path().parent_path() / "share/varnik"}) {
    // For /opt/v/bin/prog this tries /opt/v/bin/data, /opt/v/data and /opt/v/share/varnik, and the
    // first match wins.
    if (HasSchema(dir)) return dir.lexically_normal().string();
  }
  return {};
}

std::string DefaultLocalDatabasePath() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  // A relative XDG_DATA_HOME is invalid and ignored, as the XDG rules say.
  fs::path base = (xdg && *xdg == '/') ? fs::path(xdg) : fs::path(HomeDir()) / ".local/share";
  return (base / "varnik" / "localdb.sqlite").string();
}

bool ParseServerAddress(const std::string& server, int defaultPort, std::string* target) {
  std::string host = server;
  std::string port;
  if (!server.empty() && server.front() == '[') {
    size_t close = server.find(']');
    if (close == std::string::npos) return false;
    host = server.substr(0, close + 1);
    std::string rest = server.substr(close + 1);
    if (!rest.empty()) {
      if (rest.front() != ':') return false;
      port = rest.substr(1);
    }
  } else if (size_t colon = server.find(':'); colon != std::string::npos) {
    if (server.find(':', colon + 1) != std::string::npos) return false;  // bare IPv6
    host = server.substr(0, colon);
    port = server.substr(colon + 1);
  }
  if (host.empty() || host == "[]") return false;
  int number = defaultPort;
  // The second test catches "host:", whose empty port then fails to parse instead of quietly
  // becoming defaultPort.
  if (!port.empty() || server.back() == ':') {
    auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), number);
    // The whole port must be used up, so "80x" fails.
    if (ec != std::errc() || end != port.data() + port.size()) return false;
  }
  // "-5" and "70000" parse as numbers and are stopped here.
  if (number < 1 || number > 65535) return false;
  *target = host + ":" + std::to_string(number);
  return true;
}

}  // namespace varnik::session
