// Repeated refusals of one session are counted, and the count written once.
#include "core/RefusalLog.h"

#include <gtest/gtest.h>

namespace varnik::server {
namespace {

TEST(RefusalLog, RepeatsOfOneSessionAreSummarised) {
  ManualClock clock(1'700'000'000);
  Log log(true);
  RefusalLog refusals(log, clock);
  ::testing::internal::CaptureStderr();
  for (int i = 0; i < 3; ++i) refusals.Refused(1, "s1", "delete of 'x' refused");
  refusals.Refused(2, "s2", "delete of 'x' refused");  // another session's own line
  refusals.Refused(1, "s1", "lock of 'y' refused");    // a different refusal ends the run
  refusals.Refused(1, "s1", "lock of 'y' refused");
  clock.Advance(RefusalLog::kSummarySeconds);
  refusals.Refused(1, "s1", "lock of 'y' refused");  // a minute on: the count so far
  refusals.Refused(1, "s1", "lock of 'y' refused");
  refusals.SessionEnded(1);
  refusals.SessionEnded(2);
  const std::string text = ::testing::internal::GetCapturedStderr();
  const char* expected[] = {
      "s1: delete of 'x' refused", "s2: delete of 'x' refused",  "s1: ... and 2 more like it",
      "s1: lock of 'y' refused",   "s1: ... and 2 more like it", "s1: ... and 1 more like it",
  };
  size_t at = 0, lines = 0;
  for (const char* line : expected) {
    at = text.find(line, at);
    ASSERT_NE(at, std::string::npos) << line << " in\n" << text;
  }
  for (char c : text) lines += c == '\n';
  EXPECT_EQ(lines, std::size(expected)) << text;
}

}  // namespace
}  // namespace varnik::server
