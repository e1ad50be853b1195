// The whole schema on the engine's write path: valid values, reference
// tables and targets, owned classes and the nesting bound; and objects that
// break the rules but are already stored.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "Fixture.h"
#include "core/DatabaseFile.h"
#include "core/Engine.h"
#include "core/SqliteStore.h"
#include "core/Validator.h"
#include "core/ValueJson.h"

namespace varnik::server {
namespace {

using nlohmann::json;

// Gives each test a database file of its own, an engine over it with the fixture schema, a session
// for alice, and two stored objects, groups/all and hosts/peer, for references to point at. Tests
// go through Write or Update to have the schema rules applied, and put straight into m_store when
// a body has to reach the file without the engine checking it.
class SchemaRulesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(SqliteStore::Open(m_dir.File("db"), SqliteStore::Mode::kCreate, &m_store).ok());
    EngineOptions options;
    options.trustLocalUser = true;
    options.log = false;
    m_engine = std::make_unique<Engine>(*m_store, test::FixtureSchema(), m_clock, options);
    ASSERT_TRUE(m_engine->Login("alice", "", "ws-alice", &m_session).ok());
    // Both targets are written with no fields, so an object without fields has to stay valid under
    // the fixture schema. Otherwise SetUp fails fatally and no test body of this class runs.
    ASSERT_TRUE(Write("groups", "group", "all", json::object(), true).ok());
    ASSERT_TRUE(Write("hosts", "host", "peer", json::object(), true).ok());
  }

  // The object from its fields in the sample form (ValueJson.h).
  static StoredObject Object(const std::string& table, const std::string& cls,
                             const std::string& name, const json& fields) {
    // The conversion has to accept values that the schema rules refuse, such as port 99999 or a
    // missing target. The refusals the tests look for then come from the write and not from here.
    // A failed conversion is reported, but an object is still returned.
    varnik::v1::ObjectRecord rec;
    json object = {{"table", table}, {"name", name}, {"class", cls}, {"fields", fields}};
    Status s = ObjectFromJson(test::FixtureSchema(), object, &rec);
    EXPECT_TRUE(s.ok()) << s.ToString();
    // StoredObject takes the name before the class, while this helper and Write take the class
    // first. Both are strings, so swapping them would still compile.
    return StoredObject{table, name, cls, 0, {}, {}, rec.body()};
  }

  Status Write(const std::string& table, const std::string& cls, const std::string& name,
               const json& fields, bool create) {
    StoredObject stored;
    return m_engine->Update(*m_session, Object(table, cls, name, fields), create, 0, &stored);
  }

  // rules holding a rule whose inner holds a rule ...: depth owned objects.
  static json Nested(int depth) {
    // Nested(1) is the single innermost rule, as the loop does not run. Nested(3) wraps it twice,
    // giving rule{inner: rule{inner: rule}}. The result is a list of one element because the rules
    // field holds a list.
    json inner = {{"class", "rule"}};
    for (int i = 1; i < depth; ++i) inner = {{"class", "rule"}, {"fields", {{"inner", inner}}}};
    return json::array({inner});
  }

  // Members are destroyed in reverse order: the session and engine go before the store, and the
  // directory holding the database file goes last. Keep this order when adding a member.
  test::TempDir m_dir;
  ManualClock m_clock{1'700'000'000};
  std::unique_ptr<SqliteStore> m_store;
  std::unique_ptr<Engine> m_engine;
  std::shared_ptr<Session> m_session;
};

TEST_F(SchemaRulesTest, RefusesWhatTheValidValuesDoNotAllowAndAcceptsWhatTheyDo) {
  struct Case {
    const char* what;
    const char* table;
    const char* cls;
    json fields;
    VORNSTATUS code;
  };
  // Braces follow nlohmann::json's rule: a list made up only of pairs that start with a string
  // becomes an object, anything else an array. A list of references therefore needs one more pair
  // of braces than a single reference does.
  const Case cases[] = {
      {"number within 1~65535", "hosts", "host", {{"port", 65535}}, VORN_S_OK},
      {"number above 1~65535", "hosts", "host", {{"port", 99999}}, VORN_E_OUT_OF_RANGE},
      {"number below 1~65535", "hosts", "host", {{"port", 0}}, VORN_E_OUT_OF_RANGE},
      {"word of {red,green,blue}", "hosts", "host", {{"color", "blue"}}, VORN_S_OK},
      {"word outside the list", "hosts", "host", {{"color", "purple"}}, VORN_E_OUT_OF_RANGE},
      {"word of another case", "hosts", "host", {{"color", "Blue"}}, VORN_E_OUT_OF_RANGE},
      {"reference into a table named",
       "hosts",
       "host",
       {{"group", {{"table", "groups"}, {"name", "all"}}}},
       VORN_S_OK},
      {"reference into a table not named",
       "hosts",
       "host",
       {{"group", {{"table", "hosts"}, {"name", "peer"}}}},
       VORN_E_INVALID_OBJECT},
      {"reference to a missing object",
       "hosts",
       "host",
       {{"group", {{"table", "groups"}, {"name", "missing"}}}},
       VORN_E_NO_OBJECT},
      {"references into the tables of a base's derived classes",
       "groups",
       "group",
       {{"members",
         {{{"table", "hosts"}, {"name", "peer"}}, {{"table", "groups"}, {"name", "all"}}}}},
       VORN_S_OK},
      {"a reference to the object itself",
       "groups",
       "group",
       {{"members", {{{"table", "groups"}, {"name", "new"}}}}},
       VORN_S_OK},
      {"owned object of a class named",
       "hosts",
       "host",
       {{"nat", {{"class", "nat_settings"}}}},
       VORN_S_OK},
      {"owned object of a class not named",
       "hosts",
       "host",
       {{"nat", {{"class", "rule"}}}},
       VORN_E_INVALID_OBJECT},
      {"owned element of a class not named",
       "hosts",
       "host",
       {{"rules", {{{"class", "nat_settings"}}}}},
       VORN_E_INVALID_OBJECT},
      {"owned objects at the nesting bound",
       "hosts",
       "host",
       {{"rules", Nested(kMaxOwnedDepth)}},
       VORN_S_OK},
      {"owned objects over the nesting bound",
       "hosts",
       "host",
       {{"rules", Nested(kMaxOwnedDepth + 1)}},
       VORN_E_INVALID_OBJECT},
  };
  for (const Case& c : cases) {
    // The name must stay "new": the case of an object referring to itself names groups/new, which
    // is not stored yet at the time of the write. Under another name that case would test a
    // missing target instead.
    Status s = Write(c.table, c.cls, "new", c.fields, true);
    EXPECT_EQ(s.code(), c.code) << c.what << ": " << s.ToString();
    StoredObject found;
    Status read = m_engine->GetObject(*m_session, c.table, "new", &found);
    EXPECT_EQ(read.ok(), c.code == VORN_S_OK) << c.what << ": a refused write stores nothing";
    if (read.ok()) {
      // The next case creates the same name again, so an object left behind would change its
      // result; hence the fatal check.
      ASSERT_TRUE(m_engine->Delete(*m_session, c.table, "new").ok());
    }
  }
}

TEST_F(SchemaRulesTest, NullReferenceOnlyWhereTheValidValuesAllowNull) {
  // Asking for the mutable reference marks it as set while its table and name stay unset, which is
  // how a null reference is encoded. A Value with nothing set at all would be something else.
  varnik::v1::Value null;
  null.mutable_reference();
  varnik::v1::ObjectBody host;  // group: {group,NULL}
  *host.add_fields() = test::Field("group", null);
  varnik::v1::Value members;  // {base}: no NULL
  *members.mutable_container()->add_elements() = null;
  varnik::v1::ObjectBody group;
  *group.add_fields() = test::Field("members", members);

  StoredObject stored;
  // The same null is used twice, and only the field's valid values differ. The refusal further
  // down is VORN_E_INVALID_OBJECT, not VORN_E_NO_OBJECT: null counts as a value not allowed there,
  // not as a target that is missing.
  StoredObject h1{"hosts", "h1", "host", 0, {}, {}, host.SerializeAsString()};
  EXPECT_TRUE(m_engine->Update(*m_session, h1, true, 0, &stored).ok());
  StoredObject g1{"groups", "g1", "group", 0, {}, {}, group.SerializeAsString()};
  EXPECT_EQ(m_engine->Update(*m_session, g1, true, 0, &stored).code(), VORN_E_INVALID_OBJECT);
}

TEST_F(SchemaRulesTest, ATargetDeletedSinceKeepsItsReferrerWritableButANewOneMustExist) {
  ASSERT_TRUE(Write("groups", "group", "soon-gone", json::object(), true).ok());
  const json refersToIt = {{"comment", "first"},
                           {"group", {{"table", "groups"}, {"name", "soon-gone"}}}};
  ASSERT_TRUE(Write("hosts", "host", "h1", refersToIt, true).ok());
  // Deleting succeeds although h1 still refers to the group, so a stored object can be left with a
  // reference that leads nowhere.
  ASSERT_TRUE(m_engine->Delete(*m_session, "groups", "soon-gone").ok());

  json edited = refersToIt;
  edited["comment"] = "second";
  EXPECT_TRUE(Write("hosts", "host", "h1", edited, false).ok());
  // The same missing target is refused in an object that did not hold it.
  EXPECT_EQ(Write("hosts", "host", "h2", refersToIt, true).code(), VORN_E_NO_OBJECT);
}

TEST_F(SchemaRulesTest, AMissingTargetTheStoredVersionNamedExcusesNoOther) {
  // With few targets and with many.
  for (int more : {0, 6}) {
    SCOPED_TRACE(std::to_string(more) + " more targets");
    // Each pass has a list object of its own. With more = 0 its first version names all and
    // a-gone; with more = 6 it names all, pad-0 to pad-5 and a-gone, eight targets. The group
    // a-gone is deleted in each pass and so can be created afresh in the next.
    const std::string list = "list-" + std::to_string(more);
    json existing = json::array({"all"});
    for (int i = 0; i < more; ++i) {
      existing.push_back("pad-" + std::to_string(i));
      ASSERT_TRUE(Write("groups", "group", existing.back(), json::object(), true).ok());
    }
    // Captures existing by reference and puts its names first, so each list built here holds every
    // target that does exist, followed by the names passed in.
    auto members = [&](std::initializer_list<const char*> names) {
      json refs = json::array();
      for (const auto& name : existing) refs.push_back({{"table", "groups"}, {"name", name}});
      for (const char* name : names) refs.push_back({{"table", "groups"}, {"name", name}});
      return json{{"members", refs}};
    };
    ASSERT_TRUE(Write("groups", "group", "a-gone", json::object(), true).ok());
    ASSERT_TRUE(Write("groups", "group", list, members({"a-gone"}), true).ok());
    ASSERT_TRUE(m_engine->Delete(*m_session, "groups", "a-gone").ok());

    // The excused target sorts first; the new missing one is still named.
    Status added = Write("groups", "group", list, members({"a-gone", "b-missing"}), false);
    EXPECT_EQ(added.code(), VORN_E_NO_OBJECT);
    // The code alone would not tell which target was refused, as a-gone is missing too and would
    // give the same one.
    EXPECT_NE(added.message().find("'b-missing'"), std::string::npos) << added.message();
    EXPECT_TRUE(Write("groups", "group", list, members({"a-gone"}), false).ok());
  }
}

// The stored version's targets are read from its bytes; bytes that decode
// to the same reference without being its plain encoding must excuse it too.
TEST_F(SchemaRulesTest, AStoredVersionNotPlainlyEncodedStillExcusesItsMissingTarget) {
  ASSERT_TRUE(Write("groups", "group", "gone", json::object(), true).ok());
  // A message field of number n holding bytes (of fewer than 128).
  auto delimited = [](int n, const std::string& bytes) {
    // The tag byte is the field number shifted left by three, plus wire type 2 for
    // length-delimited data, and then comes the length. For example, delimited(1, "group") gives
    // 0x0A, 0x05 and the five letters. From 128 bytes on, the length would need a second byte.
    return std::string(1, static_cast<char>(n << 3 | 2)) + static_cast<char>(bytes.size()) + bytes;
  };
  // Protobuf merges a message field that occurs twice, so the two pieces one after the other
  // decode to the reference groups/gone. Serializing that reference in one go would write the
  // field once, which gives different bytes.
  varnik::v1::Value table, name;  // one Value in two pieces, merged when decoded
  table.mutable_reference()->set_table("groups");
  name.mutable_reference()->set_name("gone");
  const std::string body =  // ObjectBody{fields: FieldValue{field, value}}
      delimited(1, delimited(1, "group") +
                       delimited(2, table.SerializeAsString() + name.SerializeAsString()));
  varnik::v1::ObjectBody decoded;
  // Checks that the handmade bytes really mean this reference. If the field numbers in the message
  // change, the test stops here and not at a misleading result further down.
  ASSERT_TRUE(decoded.ParseFromString(body));
  ASSERT_EQ(decoded.fields(0).value().reference().name(), "gone");
  ASSERT_TRUE(m_store->Put({"hosts", "h1", "host", 0, {}, {}, body}).ok());
  ASSERT_TRUE(m_engine->Delete(*m_session, "groups", "gone").ok());

  const json fields = {{"comment", "edited"}, {"group", {{"table", "groups"}, {"name", "gone"}}}};
  EXPECT_TRUE(Write("hosts", "host", "h1", fields, false).ok());
  // The same fields in a new object are refused, which shows that the target is really gone and
  // that h1 passed only because of its stored version.
  EXPECT_EQ(Write("hosts", "host", "h2", fields, true).code(), VORN_E_NO_OBJECT);
}

TEST_F(SchemaRulesTest, StoredObjectsThatBreakTheRulesStayReadableAndDeletable) {
  const StoredObject bad = Object("hosts", "host", "bad",
                                  {{"port", 99999},
                                   {"color", "purple"},
                                   {"nat", {{"class", "rule"}}},
                                   {"group", {{"table", "groups"}, {"name", "missing"}}},
                                   {"rules", Nested(kMaxOwnedDepth + 3)}});
  std::string canonical;
  // Makes sure the object does break the rules; without this, the reads and the delete below would
  // prove nothing.
  ASSERT_FALSE(
      ValidateEncoded(test::FixtureSchema(), "hosts", "bad", "host", bad.body, &canonical).ok());
  ASSERT_TRUE(m_store->Put(bad).ok());  // as an older server might have stored it

  StoredObject read;
  ASSERT_TRUE(m_engine->GetObject(*m_session, "hosts", "bad", &read).ok());
  // Reading hands back the stored bytes unchanged: nothing is repaired or left out.
  EXPECT_EQ(read.body, bad.body);
  std::unique_ptr<ObjectCursor> cursor;
  ASSERT_TRUE(m_engine->StartQuery(*m_session, "hosts", "port='99999'", &cursor).ok());
  std::vector<std::string> listed;
  bool done = false;
  // One call to Next need not deliver every row, so the loop goes on until done is set.
  while (!done)
    ASSERT_TRUE(cursor
                    ->Next(
                        100, 1 << 20, [&](StoredObject&& o) { listed.push_back(o.name); }, &done)
                    .ok());
  EXPECT_EQ(listed, std::vector<std::string>{"bad"});
  // Rewriting it as it is is refused: the rules hold for every write.
  StoredObject stored;
  // Several rules are broken at once, and this pins which one is reported: the values out of range
  // (port and color), before the wrong class, the missing target or the nesting.
  EXPECT_EQ(m_engine->Update(*m_session, bad, false, 0, &stored).code(), VORN_E_OUT_OF_RANGE);

  ASSERT_TRUE(m_engine->Delete(*m_session, "hosts", "bad").ok());
  EXPECT_EQ(m_engine->GetObject(*m_session, "hosts", "bad", &read).code(), VORN_E_NO_OBJECT);
}

TEST(SchemaRulesInit, ReferencesMayPointAheadButMustReachAnObjectOfTheLoad) {
  test::TempDir dir;
  test::WriteFixtureSchema(dir);
  auto load = [&](const std::string& target) {
    // Clears what the call before left, so that a load sees just the two files written here. On
    // the first call there is nothing to remove, which is not an error.
    std::filesystem::remove_all(dir.File("sample"));
    std::filesystem::create_directory(dir.File("sample"));
    // The referrer comes first, in the first file; its target in the second.
    dir.Write("sample/1.json",
              json{{"objects",
                    {{{"table", "hosts"},
                      {"name", "h1"},
                      {"class", "host"},
                      {"fields", {{"group", {{"table", "groups"}, {"name", target}}}}}}}}}
                  .dump());
    dir.Write(
        "sample/2.json",
        json{{"objects", {{{"table", "groups"}, {"name", "g1"}, {"class", "group"}}}}}.dump());
    // A database name for each target keeps the second load from meeting the file that the first
    // one made.
    const std::string db = dir.File("db-" + target);
    CreateSummary summary;
    return CreateDatabase(db, {dir.path(), dir.File("sample"), {}}, &summary);
  };
  EXPECT_TRUE(load("g1").ok());
  Status missing = load("g2");
  EXPECT_EQ(missing.code(), VORN_E_NO_OBJECT);
  EXPECT_NE(missing.message().find("'g2'"), std::string::npos) << missing.message();
}

}  // namespace
}  // namespace varnik::server
