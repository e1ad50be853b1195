#include <gtest/gtest.h>

#include "Fixture.h"
#include "core/SqliteStore.h"

namespace varnik::server {
namespace {

using test::TempDir;

StoredObject Obj(const std::string& table, const std::string& name, const std::string& body = "b") {
  return StoredObject{table, name, "host", 42, "alice", "ws1", body};
}

// Every name of the listing, read in pages of two, each continuing after
// the last name of the one before.
std::vector<std::string> Names(Store& store, const std::string& table, const std::string& prefix) {
  std::vector<std::string> names;
  std::vector<StoredObject> page;
  do {
    const std::string* after = names.empty() ? nullptr : &names.back();
    Status s = store.ScanPage(table, prefix, after, 2, &page);
    EXPECT_TRUE(s.ok()) << s.message();
    if (!s.ok() || names.size() > 100) break;
    for (const auto& o : page) names.push_back(o.name);
  } while (page.size() == 2);
  return names;
}

TEST(SqliteStore, KeepsObjectsAccountsAndSchemaAcrossReopen) {
  TempDir dir;
  const std::string path = dir.File("db.sqlite");
  varnik::v1::Schema schema;
  schema.add_tables("hosts");
  {
    std::unique_ptr<SqliteStore> store;
    ASSERT_TRUE(SqliteStore::Open(path, SqliteStore::Mode::kCreate, &store).ok());
    ASSERT_TRUE(store->SaveSchema(schema).ok());
    ASSERT_TRUE(store->Put(Obj("hosts", "web-01", std::string("\0\x01\xff", 3))).ok());
    ASSERT_TRUE(store->PutAll({Obj("hosts", "web-02"), Obj("groups", "web-03")}).ok());
    ASSERT_TRUE(store->PutAccount({"alice", "$argon2id$x", true}).ok());
  }
  std::unique_ptr<SqliteStore> store;
  ASSERT_TRUE(SqliteStore::Open(path, SqliteStore::Mode::kOpenExisting, &store).ok());
  varnik::v1::Schema loaded;
  ASSERT_TRUE(store->LoadSchema(&loaded).ok());
  EXPECT_EQ(loaded.tables(0), "hosts");
  StoredObject o;
  bool found = false;
  ASSERT_TRUE(store->Get("hosts", "web-01", &o, &found).ok());
  ASSERT_TRUE(found);
  EXPECT_EQ(o.body, std::string("\0\x01\xff", 3));
  EXPECT_EQ(o.modifiedTime, 42);
  EXPECT_EQ(o.modifier, "alice");
  EXPECT_EQ(o.modifierHost, "ws1");
  EXPECT_EQ(Names(*store, "hosts", ""), (std::vector<std::string>{"web-01", "web-02"}));
  Account a;
  ASSERT_TRUE(store->GetAccount("alice", &a, &found).ok());
  EXPECT_TRUE(found && a.readOnly && a.passwordHash == "$argon2id$x");
  ASSERT_TRUE(store->Delete("hosts", "web-01", &found).ok());
  EXPECT_TRUE(found);
  ASSERT_TRUE(store->Delete("hosts", "web-01", &found).ok());
  EXPECT_FALSE(found);
  ASSERT_TRUE(store->Get("hosts", "web-01", &o, &found).ok());
  EXPECT_FALSE(found);
}

TEST(SqliteStore, ScanReadsOnlyTheNamePrefix) {
  TempDir dir;
  std::unique_ptr<SqliteStore> store;
  ASSERT_TRUE(SqliteStore::Open(dir.File("db"), SqliteStore::Mode::kCreate, &store).ok());
  const std::string ff = "a\xff";
  ASSERT_TRUE(
      store
          ->PutAll({Obj("t", "a"), Obj("t", "ab"), Obj("t", "abc"), Obj("t", "ac"), Obj("t", ff),
                    Obj("t", ff + "\xff" + "z"), Obj("t", "b"), Obj("u", "ab")})
          .ok());
  EXPECT_EQ(Names(*store, "t", "ab"), (std::vector<std::string>{"ab", "abc"}));
  EXPECT_EQ(Names(*store, "t", ff), (std::vector<std::string>{ff, ff + "\xff" + "z"}));
  EXPECT_EQ(Names(*store, "t", "a*"), std::vector<std::string>{});  // no pattern: a literal
  EXPECT_EQ(Names(*store, "t", "").size(), 7u);
  EXPECT_EQ(PrefixUpperBound("ab"), "ac");
  EXPECT_EQ(PrefixUpperBound("\xff\xff"), "");
}

TEST(SqliteStore, OpenModesRefuseTheWrongFile) {
  TempDir dir;
  std::unique_ptr<SqliteStore> store;
  EXPECT_EQ(SqliteStore::Open(dir.File("none"), SqliteStore::Mode::kOpenExisting, &store).code(),
            VORN_E_NOT_FOUND);
  dir.Write("other", "not a database at all, just text that is long enough............");
  EXPECT_FALSE(SqliteStore::Open(dir.File("other"), SqliteStore::Mode::kOpenExisting, &store).ok());
  EXPECT_EQ(SqliteStore::Open(dir.File("other"), SqliteStore::Mode::kCreate, &store).code(),
            VORN_E_OBJECT_EXISTS);
}

}  // namespace
}  // namespace varnik::server
