/*
 * Checks how LoadSchemaDir turns a folder of JSON files into one schema, and how the loaded schema
 * answers lookups. The first test reads the shared fixture schema through FindClass and FindField;
 * the others load a TempDir that holds just what the test put there. Good input is judged by the
 * resulting classes and tables, faulty input by the status and, for malformed files, by its
 * message.
 */
#include <gtest/gtest.h>

#include "Fixture.h"
#include "core/SchemaLoader.h"

namespace varnik::server {
namespace {

using test::TempDir;

// Keeps the order and any repeats of cls.fields(), so one comparison checks both the inheritance
// order and the single listing of a shared base.
std::vector<std::string> FieldNames(const varnik::v1::ClassDef& cls) {
  std::vector<std::string> names;
  for (const auto& f : cls.fields()) names.push_back(f.name());
  return names;
}

TEST(SchemaLoader, FlattensInheritanceAndKeepsDefaults) {
  const auto& schema = test::FixtureSchema();
  const auto* host = schema.FindClass("host");
  ASSERT_NE(host, nullptr);
  // Bases in declared order, each before the class's own; "base" reached
  // through both bases is listed once.
  EXPECT_EQ(FieldNames(*host),
            (std::vector<std::string>{"comment", "color", "label", "port", "count", "big", "ubig",
                                      "enabled", "nat", "group", "tags", "rules"}));
  EXPECT_EQ(host->table(), "hosts");
  EXPECT_EQ(
      std::vector<std::string>(schema.schema().tables().begin(), schema.schema().tables().end()),
      (std::vector<std::string>{"hosts", "groups", "spare"}));
  // -9000000000 lies below the 32-bit minimum of -2147483648, so it comes back intact only if the
  // loader keeps it in the 64-bit member.
  EXPECT_EQ(schema.FindField(*host, "big")->default_value().number64(), -9000000000LL);
  // An unset protobuf number also reads as 0, so the presence check that follows is what tells a
  // default of 0 from no default, as count has.
  EXPECT_EQ(schema.FindField(*host, "port")->default_value().number(), 0);
  EXPECT_TRUE(schema.FindField(*host, "port")->has_default_value());  // 0 is a default too
  EXPECT_FALSE(schema.FindField(*host, "count")->has_default_value());
  EXPECT_EQ(schema.FindField(*host, "nat")->default_value().owned().class_name(), "nat_settings");
  EXPECT_EQ(schema.FindField(*host, "group")->default_value().reference().table(), "groups");
  EXPECT_EQ(schema.FindField(*host, "tags")->container(), varnik::v1::CONTAINER_UNORDERED);
  EXPECT_EQ(schema.FindField(*host, "color")->valid_values(), "{red,green,blue}");
  EXPECT_EQ(schema.FindClass("nat_settings")->table(), "");
}

TEST(SchemaLoader, BasesMayStandInLaterFiles) {
  TempDir dir;
  // child names a base that its own file does not define, so bases can be resolved only once both
  // files have been read.
  dir.Write("a.json", R"({"classes": [{"name": "child", "bases": ["parent"], "table": "t"}]})");
  dir.Write("b.json", R"({"classes": [{"name": "parent", "fields": [{"name": "f", "type": 6}]}]})");
  varnik::v1::Schema schema;
  ASSERT_TRUE(LoadSchemaDir(dir.path(), &schema).ok());
  EXPECT_EQ(schema.classes(0).fields(0).name(), "f");
  // Neither file has a "tables" key: "t" enters the schema's list through child's own table.
  EXPECT_EQ(schema.tables(0), "t");
}

// fault is looked for inside the message, so the wording around it may change, but the names
// quoted in it must appear.
struct BadSchema {
  const char* json;
  const char* fault;  // part of the expected text
};

TEST(SchemaLoader, RefusesMalformedFilesNamingFileAndFault) {
  // Where a rule has a bound, the case sits just past it: type 10 against 1..9, 2147483648 against
  // the 32-bit maximum of 2147483647. The last case has two unrelated bases that each define f,
  // unlike one shared base reached twice, which loads.
  const BadSchema cases[] = {
      {R"({"classes": [)", "not valid JSON"},
      {R"([])", "top level must be an object"},
      {R"({"classes": [{"name": "a", "bases": ["nope"]}]})", "unknown base class 'nope'"},
      {R"({"classes": [{"name": "a", "bases": ["b"]}, {"name": "b", "bases": ["a"]}]})",
       "inherits from itself"},
      {R"({"classes": [{"name": "a"}, {"name": "a"}]})", "class 'a' defined twice"},
      {R"({"classes": [{"name": "a", "colour": 1}]})", "unknown key \"colour\""},
      {R"({"classes": [{"name": "a", "fields": [{"name": "f", "type": 10}]}]})",
       "field type number 1..9"},
      {R"({"classes": [{"name": "a", "fields": [{"name": "f", "type": 1, "container": "list"}]}]})",
       "none, container or ordered"},
      {R"({"classes": [{"name": "a", "fields": [{"name": "f", "type": 1, "container": "container", "default": "x"}]}]})",
       "takes no default"},
      {R"({"classes": [{"name": "a", "fields": [{"name": "f", "type": 2, "default": 2147483648}]}]})",
       "out of the range of number"},
      {R"({"classes": [{"name": "a", "fields": [{"name": "f", "type": 6, "default": 1}]}]})",
       "expected true or false"},
      {R"({"classes": [{"name": "a", "fields": [{"name": "f", "type": 7, "default": {"class": "zz"}}]}]})",
       "unknown class 'zz'"},
      {R"({"classes": [{"name": "a", "fields": [{"name": "f", "type": 8, "default": {"table": "zz", "name": "n"}}]}]})",
       "unknown table 'zz'"},
      {R"({"classes": [{"name": "a", "fields": [{"name": "f", "type": 1}, {"name": "f", "type": 2}]}]})",
       "given twice"},
      {R"({"classes": [{"name": "p", "fields": [{"name": "f", "type": 1}]},
                       {"name": "q", "fields": [{"name": "f", "type": 1}]},
                       {"name": "c", "bases": ["p", "q"]}]})",
       "field 'f' comes from both 'p' and 'q'"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    // With a valid file next to the faulty one, the message has to pick the right name out of two.
    dir.Write("good.json", R"({"tables": ["t"]})");
    dir.Write("faulty.json", c.json);
    varnik::v1::Schema schema;
    Status s = LoadSchemaDir(dir.path(), &schema);
    EXPECT_FALSE(s.ok()) << c.json;
    EXPECT_NE(s.message().find("faulty.json"), std::string::npos) << s.message();
    EXPECT_NE(s.message().find(c.fault), std::string::npos) << s.message();
  }
}

TEST(SchemaLoader, RefusesAFolderWithoutSchemaFiles) {
  TempDir dir;
  varnik::v1::Schema schema;
  EXPECT_FALSE(LoadSchemaDir(dir.path(), &schema).ok());
  EXPECT_FALSE(LoadSchemaDir(dir.File("missing"), &schema).ok());
}

}  // namespace
}  // namespace varnik::server
