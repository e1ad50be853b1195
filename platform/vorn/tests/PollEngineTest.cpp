#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "GrpcProcess.h"

namespace varnik::wire {
namespace {

constexpr const char* kEngine = "GRPC_POLL_STRATEGY";

std::optional<std::string> Engine() {
  const char* value = std::getenv(kEngine);
  return value ? std::optional<std::string>(value) : std::nullopt;
}

bool HasEntry(const ServerEnvironment& environment, const std::string& entry) {
  const std::vector<std::string>& entries = environment.entries();
  return std::find(entries.begin(), entries.end(), entry) != entries.end();
}

// gRPC reads its engine once, as it starts: so it must be named before main,
// and an engine that the user named stands. A server started from here runs
// as when started on its own: without our choice, with the user's.
TEST(GrpcProcess, ThePollEngineIsNamedBeforeMainForThisProcessAlone) {
  const std::optional<std::string> atStart = Engine();
  EXPECT_TRUE(atStart.has_value()) << "the client interface named no engine before main";

  unsetenv(kEngine);
  PreferPollEngine();
  EXPECT_EQ(Engine(), "poll");
  const ServerEnvironment forServer;
  EXPECT_FALSE(HasEntry(forServer, "GRPC_POLL_STRATEGY=poll"));
  ASSERT_FALSE(forServer.entries().empty());  // the rest is passed on
  EXPECT_EQ(forServer.envp()[forServer.entries().size()], nullptr);

  setenv(kEngine, "epoll1", 1);
  PreferPollEngine();
  EXPECT_EQ(Engine(), "epoll1");
  EXPECT_TRUE(HasEntry(ServerEnvironment{}, "GRPC_POLL_STRATEGY=epoll1"));

  setenv(kEngine, "poll", 1);  // the user's own choice
  PreferPollEngine();
  EXPECT_TRUE(HasEntry(ServerEnvironment{}, "GRPC_POLL_STRATEGY=poll"));

  unsetenv(kEngine);
  if (atStart && *atStart != "poll") setenv(kEngine, atStart->c_str(), 1);
  PreferPollEngine();  // as before main
}

}  // namespace
}  // namespace varnik::wire
