// A query over several tables read at once gives what the one-table-after-
// another scan gives, in the same order.
#include <gtest/gtest.h>

#include "Fixture.h"
#include "core/ObjectCursor.h"
#include "core/SqliteStore.h"

namespace varnik::server {
namespace {

using test::Field;
using test::Str;

class ParallelScanTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(SqliteStore::Open(m_dir.File("db"), SqliteStore::Mode::kCreate, &m_store).ok());
    std::vector<StoredObject> objects;
    // More than a page in each table, and in groups more than a table may
    // hold ahead of the reader (its worker must wait and go on).
    for (int i = 0; i < 1300; ++i) {
      const std::string n = std::to_string(i);
      objects.push_back(Object("hosts", "host", "h-" + n, "c" + n, 10));
      objects.push_back(Object("groups", "group", "g-" + n, "c" + n, 5000));
    }
    ASSERT_TRUE(m_store->PutAll(objects).ok());
  }

  static StoredObject Object(const std::string& table, const std::string& cls,
                             const std::string& name, const std::string& comment, size_t pad) {
    varnik::v1::ObjectBody body;
    *body.add_fields() = Field("comment", Str(comment));
    *body.add_fields() = Field("label", Str(std::string(pad, 'x')));
    return StoredObject{table, name, cls, 0, {}, {}, body.SerializeAsString()};
  }

  // "table/name" of every object the query gives, in batches of 7.
  std::vector<std::string> Run(const std::string& query, size_t threads) {
    std::unique_ptr<Query> parsed;
    if (!query.empty()) {
      EXPECT_TRUE(Query::Parse(query, &parsed).ok()) << query;
    }
    ObjectCursor cursor(*m_store, test::FixtureSchema(), {"hosts", "groups", "spare"},
                        std::move(parsed), threads);
    std::vector<std::string> out;
    for (bool done = false; !done;) {
      size_t batch = 0;
      Status s = cursor.Next(
          7, 1 << 20, [&](StoredObject&& o) { out.push_back(o.table + "/" + o.name), ++batch; },
          &done);
      EXPECT_TRUE(s.ok()) << s.message();
      EXPECT_LE(batch, 7u);
      if (batch == 0 && !done) ADD_FAILURE() << "an empty batch before the end";
      if (batch == 0) break;
    }
    return out;
  }

  test::TempDir m_dir;
  std::unique_ptr<SqliteStore> m_store;
};

TEST_F(ParallelScanTest, GivesWhatTheSequentialScanGivesInItsOrder) {
  for (const char* query : {"comment='c12*'", "name='g-1*' || comment='*99'", "label='*'",
                            "comment='none'", "name='h-7' || name='g-7'", ""}) {
    const auto sequential = Run(query, 1);
    EXPECT_EQ(Run(query, 4), sequential) << query;
    EXPECT_EQ(Run(query, 2), sequential) << query;
  }
  EXPECT_EQ(Run("label='*'", 4).size(), 2600u);
  EXPECT_EQ(Run("comment='c1299'", 4), (std::vector<std::string>{"hosts/h-1299", "groups/g-1299"}));
}

TEST_F(ParallelScanTest, EndsItsWorkersWhenLeftHalfRead) {
  std::unique_ptr<Query> parsed;
  ASSERT_TRUE(Query::Parse("label='*'", &parsed).ok());
  ObjectCursor cursor(*m_store, test::FixtureSchema(), {"hosts", "groups"}, std::move(parsed), 4);
  bool done = false;
  int seen = 0;
  ASSERT_TRUE(cursor
                  .Next(
                      3, 1 << 20, [&](StoredObject&&) { ++seen; }, &done)
                  .ok());
  EXPECT_EQ(seen, 3);
  EXPECT_FALSE(done);
}  // the cursor goes here, its workers mid-table (CTest's time-out catches a hang)

}  // namespace
}  // namespace varnik::server
