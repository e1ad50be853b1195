// The generator's objects pass the same checker as the sample data, follow
// the plan, and are the same for one seed.
#include <gtest/gtest.h>

#include <unistd.h>
#include <algorithm>
#include <cctype>
#include <fstream>
#include <map>
#include <set>

#include "SchemaChecker.h"
#include "TestData.h"
#include "generator/Generator.h"

namespace varnik::datacheck {
namespace {

using generator::Generator;

// Brings table names to the lower-case form of ObjectKey, so that names and references can be
// compared.
std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

// On failure this records the error and returns null, so each test must assert the pointer before
// using it.
std::unique_ptr<Generator> Load(std::uint64_t seed = 1) {
  std::string error;
  auto g = Generator::Load(SchemaDir(), {seed}, &error);
  EXPECT_TRUE(g) << error;
  return g;
}

// A null table means the whole database. The sink always asks for more, so exactly n objects must
// arrive.
std::vector<nlohmann::json> Collect(const Generator& g, const char* table, std::uint64_t n) {
  std::vector<nlohmann::json> out;
  auto sink = [&](nlohmann::json&& o) {
    out.push_back(std::move(o));
    return true;
  };
  const auto outcome = table ? g.GenerateTable(table, n, sink) : g.GenerateDatabase(n, sink);
  EXPECT_TRUE(outcome.ok()) << outcome.error;
  EXPECT_EQ(outcome.emitted, n);
  return out;
}

class GeneratorOutput : public ::testing::Test {
 protected:
  // Built from the schema folder anew for each test, apart from the generator's own reading of it.
  SchemaChecker checker{SchemaChecker::ReadDir(SchemaDir())};
};

TEST_F(GeneratorOutput, DatabaseFitsTheSchemaFollowsThePlanAndResolvesEveryReference) {
  auto g = Load();
  ASSERT_TRUE(g);
  const std::uint64_t n = 4000;
  const auto objects = Collect(*g, nullptr, n);
  ASSERT_EQ(objects.size(), n);
  std::set<ObjectKey> names;
  // References are gathered first and resolved after the loop, because an object may refer to one
  // that comes later in the output.
  std::vector<ObjectKey> refs;
  std::map<std::string, std::uint64_t> per_table;
  for (const auto& o : objects) {
    const auto problems = checker.CheckObject(o, &refs);
    ASSERT_TRUE(problems.empty()) << o.dump() << "\n" << Lines(problems);
    const std::string table = Lower(o["table"].get<std::string>());
    ++per_table[table];
    // Names need to be unique only within their table, so the key is the pair.
    EXPECT_TRUE(names.insert({table, o["name"].get<std::string>()}).second) << o["name"];
  }
  EXPECT_FALSE(refs.empty());
  for (const auto& r : refs) EXPECT_TRUE(names.count(r)) << r.first << "/" << r.second;
  // Indexing the map gives 0 for a table that produced nothing, which then matches a planned share
  // of 0.
  for (const auto& share : g->PlanDatabase(n))
    EXPECT_EQ(per_table[Lower(share.table)], share.count) << share.table;
}

TEST_F(GeneratorOutput, OneTableFitsTheSchemaAndMixesItsClasses) {
  auto g = Load();
  ASSERT_TRUE(g);
  // Table names are compared without regard to case.
  const auto objects = Collect(*g, "Network_Objects", 600);
  std::set<std::string> classes, names;
  bool owned = false, long_comment = false;
  for (const auto& o : objects) {
    const auto problems = checker.CheckObject(o);
    ASSERT_TRUE(problems.empty()) << o.dump() << "\n" << Lines(problems);
    EXPECT_EQ(Lower(o["table"].get<std::string>()), "network_objects");
    classes.insert(o["class"].get<std::string>());
    names.insert(o["name"].get<std::string>());
    // These flags ask for at least one object with the trait, not for the trait in every object.
    owned |= o["fields"].contains("nat");
    long_comment |= o["fields"].value("comments", "").size() > 200;
  }
  // A set drops repeats, so equal sizes mean that no name occurs twice.
  EXPECT_EQ(names.size(), objects.size());
  EXPECT_TRUE(names.count("host-000000"));
  // Equality works both ways: each of the three classes must turn up within 600 objects, and no
  // other may.
  EXPECT_EQ(classes, (std::set<std::string>{"host_plain", "network", "multicast_address"}));
  EXPECT_TRUE(owned);
  EXPECT_TRUE(long_comment);
}

// Two generators with seed 7 are built separately, which shows that the output depends on no state
// shared between runs. The lists are compared whole, so the order of objects must agree too.
TEST(Generator, IsTheSameForOneSeedAndDiffersForAnother) {
  auto a = Load(7), b = Load(7), c = Load(8);
  ASSERT_TRUE(a && b && c);
  const auto first = Collect(*a, nullptr, 500);
  EXPECT_EQ(first, Collect(*b, nullptr, 500));
  EXPECT_NE(first, Collect(*c, nullptr, 500));
}

TEST(Generator, PlanAddsUpAndFavoursTheMainTables) {
  auto g = Load();
  ASSERT_TRUE(g);
  // Rounding shares must not lose or add objects, whether n is zero, too small to give each table
  // one, or beyond 32 bits. Only the plan is made, so ten billion costs no objects.
  for (std::uint64_t n : {0ULL, 1ULL, 73ULL, 1000000ULL, 10000000000ULL}) {
    std::uint64_t sum = 0;
    for (const auto& s : g->PlanDatabase(n)) sum += s.count;
    EXPECT_EQ(sum, n);
  }
  const auto plan = g->PlanDatabase(1000000);
  const auto largest = std::max_element(
      plan.begin(), plan.end(), [](const auto& x, const auto& y) { return x.count < y.count; });
  EXPECT_EQ(largest->table, "network_objects");
  // Every table has an entry in the plan.
  EXPECT_EQ(plan.size(), g->Tables().size());
}

TEST(Generator, RefusesAnUnknownTableAndStopsWhenTheSinkSaysSo) {
  auto g = Load();
  ASSERT_TRUE(g);
  int calls = 0;
  // Returns true for the first four objects and false for the fifth. The counter runs on between
  // the two calls below, so the limit of five holds only because the unknown table delivers
  // nothing.
  auto counting = [&](nlohmann::json&&) { return ++calls < 5; };
  const auto unknown = g->GenerateTable("no_such_table", 10, counting);
  EXPECT_FALSE(unknown.ok());
  EXPECT_EQ(calls, 0);
  const auto stopped = g->GenerateDatabase(1000, counting);
  // A stop asked for by the sink is no error. The object on which it said no has been delivered
  // and counts, hence 5 and not 4.
  EXPECT_TRUE(stopped.ok());
  EXPECT_TRUE(stopped.stopped);
  EXPECT_EQ(stopped.emitted, 5u);
}

TEST(Generator, RefusesABrokenSchemaFolder) {
  // The process id keeps test runs going on at the same time out of each other's folder.
  const auto dir =
      std::filesystem::temp_directory_path() / ("varnik-data-test-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const struct {
    const char* content;
    const char* expected;
  } cases[] = {
      {"{not json", "not valid JSON"},
      {R"({"classes":[{"name":"a","bases":["b"],"fields":[]},{"name":"b","bases":["a"],"fields":[]}]})",
       "inherits from itself"},
      {R"({"classes":[{"name":"a","bases":["ghost"],"fields":[]}]})", "unknown base"},
  };
  for (const auto& c : cases) {
    // Each case overwrites the same file, so the folder holds one schema file at a time. The
    // temporary stream is closed before Load reads it.
    std::ofstream(dir / "00.json") << c.content;
    std::string error;
    EXPECT_FALSE(Generator::Load(dir, {}, &error)) << c.content;
    EXPECT_NE(error.find(c.expected), std::string::npos) << error;
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace varnik::datacheck
