// The connection's own parts: server texts, local paths, error texts, and
// logins that cannot succeed.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "LocalPaths.h"
#include "session/CFwClientConnection.h"
#include "session/QVErrorMessage.h"

namespace {

using varnik::session::ParseServerAddress;

// A text without a port gets the default 18190, and a given port must be a plain number from 1 to
// 65535, so 65535 passes while 0, 65536 and 8x fail. An IPv6 address needs closed brackets, as its
// own colons would otherwise be taken for the port separator.
TEST(Connection, ServerTexts) {
  struct Case {
    const char* text;
    bool ok;
    const char* target;
  };
  for (const Case& c :
       {Case{"mgmt", true, "mgmt:18190"}, Case{"mgmt:9000", true, "mgmt:9000"},
        Case{"[::1]", true, "[::1]:18190"}, Case{"[::1]:7", true, "[::1]:7"},
        Case{"10.0.0.1:65535", true, "10.0.0.1:65535"}, Case{"", false, ""}, Case{":80", false, ""},
        Case{"mgmt:", false, ""}, Case{"mgmt:0", false, ""}, Case{"mgmt:65536", false, ""},
        Case{"mgmt:8x", false, ""}, Case{"::1", false, ""}, Case{"[::1", false, ""}}) {
    std::string target;
    EXPECT_EQ(ParseServerAddress(c.text, CFwClientConnection::kDefaultPort, &target), c.ok)
        << c.text;
    // On failure the target is not checked, so callers cannot count on its contents.
    if (c.ok) {
      EXPECT_EQ(target, c.target);
    }
  }
}

TEST(Connection, LocalDatabaseFollowsXdgDataHome) {
  const char* home = getenv("HOME");
  // Copied at once, because a later setenv may invalidate the pointer from getenv.
  std::string savedHome = home ? home : "";
  setenv("XDG_DATA_HOME", "/srv/data", 1);
  EXPECT_EQ(CFwClientConnection::DefaultLocalDatabasePath(), "/srv/data/varnik/localdb.sqlite");
  setenv("XDG_DATA_HOME", "relative", 1);  // ignored, as the base directory rules say
  setenv("HOME", "/home/ann", 1);
  EXPECT_EQ(CFwClientConnection::DefaultLocalDatabasePath(),
            "/home/ann/.local/share/varnik/localdb.sqlite");
  unsetenv("XDG_DATA_HOME");
  setenv("HOME", savedHome.c_str(), 1);
}

TEST(Connection, ErrorTexts) {
  EXPECT_EQ(QVGetErrorMessage(VORN_E_NOT_CONNECTED), "Not connected to the server");
  // An unlisted status is shown with its 32 bits in hexadecimal, so the code is not lost.
  EXPECT_EQ(QVGetErrorMessage(static_cast<VORNSTATUS>(0x80001234u)), "Unknown error (0x80001234)");
}

TEST(Connection, FailedLoginsLeaveNothingBehind) {
  auto* conn = CFwClientConnection::GetFwClientConnection();
  std::string message;
  EXPECT_EQ(conn->Connect("bad:port", "admin", "x", &message), VORN_E_INVALIDARG);
  EXPECT_FALSE(message.empty());

  // Nothing listens on port 1 of the loopback address.
  EXPECT_EQ(conn->Connect("127.0.0.1:1", "admin", "x", &message), VORN_E_NOT_CONNECTED);
  // The message must name the address that was tried.
  EXPECT_NE(message.find("127.0.0.1:1"), std::string::npos) << message;
  EXPECT_EQ(conn->GetVORNDatabase(), nullptr);
  EXPECT_FALSE(conn->IsConnected());

  conn->SetCaFile("/nonexistent/ca.pem");
  // The address is the same unreachable one as before, yet the status is now VORN_E_TLS: an
  // unreadable CA file is reported ahead of the failed connection.
  EXPECT_EQ(conn->Connect("127.0.0.1:1", "admin", "x", &message), VORN_E_TLS);
  conn->SetCaFile("");

  // A local database that does not exist yet needs the sample data.
  setenv("VARNIK_DATA_DIR", "/nonexistent", 1);
  conn->SetLocalDatabasePath("/nonexistent/dir/local.sqlite");
  VORNSTATUS st = conn->Connect(CFwClientConnection::kEmbeddedServer, "admin", "", &message);
  // Just the sign is checked, since failure statuses are negative; the exact code is left open.
  EXPECT_LT(st, 0);
  EXPECT_FALSE(message.empty());
  EXPECT_EQ(conn->GetVORNDatabase(), nullptr);
  conn->SetLocalDatabasePath("");
  unsetenv("VARNIK_DATA_DIR");
}

}  // namespace
