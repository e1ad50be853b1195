// The search over several tables in one go gives, table by table in the
// order asked for, what the one-table scan gives, each table's names from
// the highest down, however many workers and parts read it.
#include <gtest/gtest.h>

#include <algorithm>

#include "Fixture.h"
#include "core/SearchScan.h"
#include "core/SqliteStore.h"

namespace varnik::server {
namespace {

using test::Field;
using test::Str;

// Without kWhole and kCase, a text matches any part of a name, field name or value, in either
// case.
constexpr uint32_t kAll = SearchFilter::kObjects | SearchFilter::kFields | SearchFilter::kValues;

// The store holds 3000 hosts and 40 groups, and nothing in spare. OneTableAtATime and AllAtOnce
// write their results as the same kind of lines, so the two scans can be compared directly.
class SearchScanTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(SqliteStore::Open(m_dir.File("db"), SqliteStore::Mode::kCreate, &m_store).ok());
    std::vector<StoredObject> objects;
    // Pages of the store and parts of a table both cut the larger table.
    for (int i = 0; i < 3000; ++i) {
      // Zero padding makes the order of the names that of the numbers. The groups are not padded,
      // so g3 sorts before g30 and comes after it in a listing from the top down.
      char name[16];
      std::snprintf(name, sizeof name, "h-%04d", i);
      objects.push_back(Object("hosts", "host", name, "c" + std::to_string(i)));
      if (i < 40) objects.push_back(Object("groups", "group", "g" + std::to_string(i), "x"));
    }
    ASSERT_TRUE(m_store->PutAll(objects).ok());
  }

  static StoredObject Object(const std::string& table, const std::string& cls,
                             const std::string& name, const std::string& comment) {
    varnik::v1::ObjectBody body;
    *body.add_fields() = Field("comment", Str(comment));
    return StoredObject{table, name, cls, 0, {}, {}, body.SerializeAsString()};
  }

  // What the one-table scan gives for each table, in listing order, as
  // "table/name" and "table end" lines.
  std::vector<std::string> OneTableAtATime(const std::vector<std::string>& tables,
                                           const std::string& text) {
    std::unique_ptr<SearchFilter> filter;
    EXPECT_TRUE(SearchFilter::Make(test::FixtureSchema(), text, kAll, &filter).ok());
    std::vector<std::string> out;
    for (const std::string& table : tables) {
      std::vector<std::string> names;
      // The names may arrive in several batches, and returning true asks for the next one.
      EXPECT_TRUE(ScanSearchCandidates(*m_store, table, *filter, [&](std::vector<std::string>&& n) {
                    names.insert(names.end(), n.begin(), n.end());
                    return true;
                  }).ok());
      // The one-table scan gives names in ascending order, so they are collected first and then
      // turned round to match the listing.
      for (auto it = names.rbegin(); it != names.rend(); ++it) out.push_back(table + "/" + *it);
      out.push_back(table + " end");
    }
    return out;
  }

  std::vector<std::string> AllAtOnce(const std::vector<std::string>& tables,
                                     const std::string& text, size_t threads) {
    std::unique_ptr<SearchScan> scan;
    Status s =
        SearchScan::Start(*m_store, test::FixtureSchema(), tables, text, kAll, threads, &scan);
    EXPECT_TRUE(s.ok()) << s.message();
    std::vector<std::string> out;
    // If Start failed, scan is null and the loop is skipped; the failure has already been recorded
    // above.
    for (bool done = false; scan && !done;) {
      SearchScan::Batch batch;
      // A limit of 7 spreads a table's matches over many batches, so the test also covers resuming
      // in the middle of a table.
      s = scan->Next(7, &batch, &done);
      EXPECT_TRUE(s.ok()) << s.message();
      EXPECT_LE(batch.names.size(), 7u);
      // batch.table is an index into the tables as they were asked for.
      for (const std::string& name : batch.names) out.push_back(tables[batch.table] + "/" + name);
      if (batch.tableEnd) out.push_back(tables[batch.table] + " end");
      // All 3040 objects and three end lines make 3043 lines, so a correct scan stays far below
      // this limit.
      if (out.size() > 10000) break;  // never endless
    }
    return out;
  }

  test::TempDir m_dir;
  std::unique_ptr<SqliteStore> m_store;
};

TEST_F(SearchScanTest, GivesEachTableInTurnAsTheOneTableScanDoesInListingOrder) {
  // spare holds no objects, yet its end line must still come between the other two tables.
  const std::vector<std::string> tables = {"groups", "spare", "hosts"};
  // "c1" is in the comments c1, c10 to c19, c100 to c199 and c1000 to c1999, 1111 hosts spread
  // over the table; "h-29" hits one run, h-2900 to h-2999.
  for (const char* text : {"c1", "h-29", "x", "c2999", "nowhere", "h-"}) {
    const auto expected = OneTableAtATime(tables, text);
    EXPECT_EQ(AllAtOnce(tables, text, 1), expected) << text;
    EXPECT_EQ(AllAtOnce(tables, text, 4), expected) << text;
    EXPECT_EQ(AllAtOnce(tables, text, 7), expected) << text;
  }
  // Spelled out by hand, so an error that both scans share would show here.
  EXPECT_EQ(AllAtOnce({"hosts"}, "c2999", 4),
            (std::vector<std::string>{"hosts/h-2999", "hosts end"}));
  // Up passes the tables the other way round: the order asked for.
  EXPECT_EQ(
      AllAtOnce({"hosts", "groups"}, "g3", 4),
      (std::vector<std::string>{"hosts end", "groups/g39", "groups/g38", "groups/g37", "groups/g36",
                                "groups/g35", "groups/g34", "groups/g33", "groups/g32",
                                "groups/g31", "groups/g30", "groups/g3", "groups end"}));
}

TEST_F(SearchScanTest, RefusesBeforeReading) {
  std::unique_ptr<SearchScan> scan;
  EXPECT_EQ(SearchScan::Start(*m_store, test::FixtureSchema(), {"hosts"}, "\xC3\xA9t\xC3\xA9", kAll,
                              4, &scan)
                .code(),
            VORN_E_INVALIDARG);
  EXPECT_FALSE(scan);
}

TEST_F(SearchScanTest, ReadsAPartOfATableFromTheTopDown) {
  PageRequest request;
  request.table = "hosts";
  // lowest is part of the range and below is not: h-0100 to h-0109 are ten names, read in pages of
  // 4, 4 and 2.
  request.lowest = "h-0100";
  request.below = "h-0110";
  request.descending = true;
  request.maxCount = 4;
  std::vector<std::string> names;
  std::string after;
  for (int page = 0; page < 10; ++page) {
    Page out;
    ASSERT_TRUE(m_store->ScanPage(request, &out).ok());
    for (const StoredObject& o : out.objects) names.push_back(o.name);
    if (!out.more) break;
    // request.after is a pointer, and out is gone after each round, so the last name is copied
    // into a string that outlives the loop.
    after = out.lastRead;
    request.after = &after;
  }
  std::vector<std::string> expected;
  for (int i = 109; i >= 100; --i) expected.push_back("h-0" + std::to_string(i));
  EXPECT_EQ(names, expected);
}

TEST(SearchScanCuts, CutNamesIntoIncreasingRangesOfSimilarWidth) {
  // n parts need at most n - 1 cuts: h-0000 to h-8000 in two parts is cut once, halfway at h-4000.
  // A range whose last name lies before its first gives none.
  struct {
    std::string first, last;
    size_t parts;
    std::vector<std::string> cuts;
  } cases[] = {
      {"a", "a", 4, {}},  // one name: nothing to cut
      {"b", "a", 4, {}},    {"h-0000", "h-9999", 1, {}}, {"h-0000", "h-8000", 2, {"h-4000"}},
      {"a", "c", 2, {"b"}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(NameCuts(c.first, c.last, c.parts), c.cuts) << c.first << ".." << c.last;
  // Zero-padded numbers cut into parts that each hold some of them.
  const std::vector<std::string> cuts = NameCuts("h-0000", "h-2999", 8);
  // Must hold before front() and back() are called, which are undefined on an empty vector.
  ASSERT_FALSE(cuts.empty());
  EXPECT_TRUE(std::is_sorted(cuts.begin(), cuts.end()));
  EXPECT_GT(cuts.front(), "h-0000");
  EXPECT_LE(cuts.back(), "h-2999");
  // is_sorted lets equal neighbours pass; two equal cuts would enclose an empty part, so each must
  // be strictly greater than the one before.
  for (size_t i = 1; i < cuts.size(); ++i) EXPECT_LT(cuts[i - 1], cuts[i]);
}

}  // namespace
}  // namespace varnik::server
