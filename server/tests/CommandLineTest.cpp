// The program's argument parsing as a user meets it: help, version, the
// errors for wrong arguments, and serve's configuration file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Fixture.h"
#include "server/testing/TestServer.h"

namespace varnik::server {
namespace {

using testing::TestServer;

// One run of the program: its arguments, the exit code and a text that must appear in its output.
struct Case {
  std::vector<std::string> args;
  int code;
  std::string output;  // a part of what the program writes
};

// Runs one case and compares both the code and the text. The checks do not stop the test, so the
// remaining cases still run, and each message shows the arguments that led to it.
void ExpectRun(const Case& c) {
  std::string output;
  std::string line;
  for (const auto& a : c.args) line += " '" + a + "'";
  EXPECT_EQ(TestServer::RunCommand(c.args, &output), c.code) << line << "\n" << output;
  EXPECT_NE(output.find(c.output), std::string::npos) << line << "\n" << output;
}

TEST(CommandLineTest, HelpAndVersionSucceed) {
  for (const Case& c : std::vector<Case>{
           {{"--version"}, 0, "varnik-server " VARNIK_VERSION},
           {{"--help"}, 0, "serve"},
           {{"serve", "--help"}, 0, "--max-query-streams"},
           {{"init", "--help"}, 0, "--generate"},
           {{"user", "add", "--help"}, 0, "--read-only"},
       })
    ExpectRun(c);
}

// Each case has to end while the arguments are being checked, with code 2 and the culprit named in
// the output. That covers missing, unknown, malformed, out-of-range and mutually exclusive
// options.
TEST(CommandLineTest, WrongArgumentsAreNamedAndExitWithTwo) {
  for (const Case& c : std::vector<Case>{
           {{}, 2, "subcommand is required"},
           {{"frobnicate"}, 2, "frobnicate"},
           {{"serve", "--db"}, 2, "--db"},
           {{"serve", "--db", "x.sqlite", "--bogus"}, 2, "--bogus"},
           {{"serve", "--listen", "127.0.0.1:0"}, 2, "--db is required"},
           {{"serve", "--db", "x.sqlite", "--tls-cert", "c.pem"}, 2, "--tls-key"},
           {{"serve", "--db", "x.sqlite", "--max-locks", "0"}, 2, "--max-locks"},
           {{"serve", "--db", "x.sqlite", "--store-readers", "many"}, 2, "--store-readers"},
           {{"init", "--db", "x.sqlite", "--schema", "s", "--sample", "d", "--generate", "3"},
            2,
            "excludes"},
           {{"init", "--db", "x.sqlite", "--schema", "s", "--generate", "-3"}, 2, "--generate"},
           {{"user", "add", "--db", "x.sqlite"}, 2, "NAME"},
           {{"user", "add", "", "--db", "x.sqlite"}, 2, "empty"},
           {{"user", "remove", "bob", "--db", "x.sqlite", "--read-only"}, 2, "--read-only"},
           {{"user", "list", "--db", "x.sqlite", "extra"}, 2, "extra"},
           {{"user", "rename", "bob", "--db", "x.sqlite"}, 2, "rename"},
       })
    ExpectRun(c);
}

// The exit code tells how far serve got: 2 means that the options were refused, 1 that they were
// accepted and opening the database failed.
TEST(CommandLineTest, ServeReadsItsOptionsFromTheConfigurationFileAndTheCommandLineWins) {
  test::TempDir dir;
  // The folder absent is never made, so opening the database fails and serve ends. With a path
  // that could be opened it would keep running, and RunCommand would wait for it without end.
  const std::string missingDb = dir.File("absent/from-file.sqlite");
  // The 0 is wrong on purpose: it gives an error as long as the file's value counts, and none once
  // the command line replaces it.
  dir.Write("server.conf", "# serve's options\ndb = \"" + missingDb +
                               "\"\nlisten = \"127.0.0.1:0\"\nmax-locks = 0\nread-only = true\n");
  // The key lacks its final s; an unknown key must be an error and not be passed over.
  dir.Write("typo.conf", "db = \"x.sqlite\"\nmax-lock = 5\n");
  const std::string conf = dir.File("server.conf");
  for (const Case& c : std::vector<Case>{
           // the file's max-locks = 0 is refused as on the command line
           {{"serve", "--config", conf}, 2, "--max-locks"},
           // given on the command line, the file's value is not read; the
           // server then gets as far as opening the file's database
           {{"serve", "--config", conf, "--max-locks", "5"}, 1, missingDb},
           {{"serve", "--config", conf, "--max-locks", "5", "--db", dir.File("absent/cli.sqlite")},
            1,
            "cli.sqlite"},
           {{"serve", "--config", dir.File("typo.conf")}, 2, "max-lock"},
           {{"serve", "--config", dir.File("none.conf")}, 2, "none.conf"},
       })
    ExpectRun(c);
}

}  // namespace
}  // namespace varnik::server
