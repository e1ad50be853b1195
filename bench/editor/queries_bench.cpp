// varnik_queries_bench: how long the saved-queries file of 2,000 queries
// takes to write and to read back, through the program's own save (a
// temporary file renamed over the old one) and load.
//
//   varnik_queries_bench [QUERIES]     (default 2000)
//
// A program that measures, not a test: it prints its figures and the
// target (each under 50 ms).
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "BenchSupport.h"
#include "queries/CSavedQueries.h"

namespace {

using editor_bench::Median;

constexpr int kRuns = 7;

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  const int count = argc > 1 ? std::atoi(argv[1]) : 2000;
  QTemporaryDir dir;
  std::vector<double> saves, loads;
  size_t loaded = 0;
  for (int run = 0; run < kRuns; ++run) {
    {
      CSavedQueries saved(nullptr, dir.path(), dir.path());
      for (int i = 0; i < count; ++i) {
        auto query = std::make_unique<CQueryData>(QStringLiteral("Query %1").arg(i));
        query->m_strTableName = QStringLiteral("network_objects");
        query->m_strObjectName = QStringLiteral("host-%1*").arg(i);
        query->m_strAdministrator = QStringLiteral("admin");
        query->m_strGuiClient = QStringLiteral("desk-%1.example.org").arg(i % 50);
        query->m_strQuery = QStringLiteral("name='host-%1*' && !(color='red')").arg(i);
        saved.Add(std::move(query));
      }
      QElapsedTimer clock;
      clock.start();
      if (!saved.SaveQueries()) {
        std::fprintf(stderr, "the save failed\n");
        return 1;
      }
      saves.push_back(clock.nsecsElapsed() / 1e6);
    }
    CSavedQueries again(nullptr, dir.path(), dir.path());
    QElapsedTimer clock;
    clock.start();
    again.LoadQueries();
    loads.push_back(clock.nsecsElapsed() / 1e6);
    loaded = again.Records().size();
  }
  std::printf("saved-queries file, %d queries (%zu read back), median of %d runs:\n", count, loaded,
              kRuns);
  std::printf("  save %.2f ms, load %.2f ms (target: each under 50 ms)\n", Median(saves),
              Median(loads));
  return loaded == static_cast<size_t>(std::min(count, kMaxQueryRecords)) ? 0 : 1;
}
