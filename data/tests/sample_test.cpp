// The sample objects fit the schema, and their references name objects that exist.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <map>
#include <set>

#include "SchemaChecker.h"
#include "TestData.h"

namespace varnik::datacheck {
namespace {

// Takes each character as unsigned char because std::tolower is undefined for the negative values
// that a plain char may hold for bytes above 127.
std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

std::vector<nlohmann::json> SampleObjects() {
  std::vector<nlohmann::json> out;
  for (const auto& doc : SchemaChecker::ReadDir(SampleDir())) {
    EXPECT_TRUE(doc.is_object() && doc.contains("objects") && doc["objects"].is_array());
    // EXPECT_TRUE above records a failure and goes on, so the test is made again: operator[] on a
    // const json must not be asked for a key that is missing.
    if (doc.is_object() && doc.contains("objects"))
      for (const auto& o : doc["objects"]) out.push_back(o);
  }
  return out;
}

TEST(SampleObjects, FitTheSchemaAndReferenceExistingObjects) {
  SchemaChecker checker(SchemaChecker::ReadDir(SchemaDir()));
  const auto objects = SampleObjects();
  // Stops the test here when too little was read, since the loops below would pass over an empty
  // list without a complaint.
  ASSERT_GE(objects.size(), 200u);
  std::set<ObjectKey> names;
  std::vector<ObjectKey> refs;
  for (const auto& o : objects) {
    const auto problems = checker.CheckObject(o, &refs);
    EXPECT_TRUE(problems.empty()) << Lines(problems);
    // Only the table part is lowered: "Services"/"http" and "services"/"http" count as one object,
    // while "http" and "HTTP" stay two.
    const ObjectKey key{Lower(o.value("table", "")), o.value("name", "")};
    EXPECT_TRUE(names.insert(key).second) << "twice: " << key.first << "/" << key.second;
  }
  // Checked only after every object has been read, because an object may refer to one that comes
  // later.
  for (const auto& r : refs)
    EXPECT_TRUE(names.count(r)) << "no object " << r.first << "/" << r.second;
}

// Browsing needs several objects in the main tables and a few empty tables.
TEST(SampleObjects, FillTheMainTablesAndLeaveSomeEmpty) {
  SchemaChecker checker(SchemaChecker::ReadDir(SchemaDir()));
  std::map<std::string, int> per_table;
  for (const auto& o : SampleObjects()) ++per_table[Lower(o.value("table", ""))];
  for (const char* main : {"network_objects", "network_groups", "services", "users", "user_groups",
                           "administrators", "rule_bases", "gateways", "certificates"})
    EXPECT_GE(per_table[main], 3) << main;
  int empty = 0;
  // operator[] adds a zero for a table that no object named, so such a table compares equal to 0
  // and adds one to the count.
  for (const auto& t : checker.tables()) empty += per_table[Lower(t)] == 0;
  EXPECT_GE(empty, 2);
}

}  // namespace
}  // namespace varnik::datacheck
