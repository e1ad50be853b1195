#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "GrpcProcess.h"

namespace varnik::wire {
namespace {

constexpr const char* kEngine = "GRPC_POLL_STRATEGY";

std::optional<std::string> Engine() {
  const char* value = std::getenv(kEngine);
  return value ? std::optional<std::string>(value) : std::nullopt;
}

// gRPC reads its engine once, as it starts: so it must be named before main,
// and an engine that the user named stands.
TEST(GrpcProcess, ThePollEngineIsNamedBeforeMainUnlessOneIsNamedAlready) {
  const std::optional<std::string> atStart = Engine();
  EXPECT_TRUE(atStart.has_value()) << "the client interface named no engine before main";

  unsetenv(kEngine);
  PreferPollEngine();
  EXPECT_EQ(Engine(), "poll");

  setenv(kEngine, "epoll1", 1);
  PreferPollEngine();
  EXPECT_EQ(Engine(), "epoll1");

  if (atStart)
    setenv(kEngine, atStart->c_str(), 1);
  else
    unsetenv(kEngine);
}

}  // namespace
}  // namespace varnik::wire
