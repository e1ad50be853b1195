/*
 * Exercises the schema reader against real files in a temporary folder. The fixture makes a new
 * folder for each test, the test writes JSON text into it, and the text then passes through
 * listing, reading of single files and, for whole sets, joining. Form within one file is checked
 * while reading, rules between files while joining. A file's position in the sorted list
 * identifies it from then on.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "schemareader/SchemaFile.h"
#include "schemareader/SchemaSet.h"

namespace varnik::schemareader {
namespace {

namespace fs = std::filesystem;

class SchemaReader : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the six X characters in place, so the pattern must be a writable string;
    // afterwards it holds the name of the folder that was made.
    std::string pattern = (fs::temp_directory_path() / "schemareader_test_XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    m_dir = pattern;
  }
  void TearDown() override { fs::remove_all(m_dir); }

  // Truncates a file of the same name, which lets the case loops reuse one name. The stream is a
  // temporary, closed at the end of its statement, so the text is written out before the path is
  // used.
  fs::path Write(const std::string& name, const std::string& text) {
    std::ofstream(m_dir / name) << text;
    return m_dir / name;
  }
  // Reads every file of the folder; fails the test on a fault of one file.
  std::vector<SchemaFile> ReadAll() {
    std::vector<fs::path> paths;
    std::string fault;
    EXPECT_TRUE(ListSchemaFiles(m_dir, &paths, &fault)) << fault;
    // Sized before reading so that files[i] belongs to paths[i]; a file that fails keeps its place
    // and later indices do not shift.
    std::vector<SchemaFile> files(paths.size());
    for (size_t i = 0; i < paths.size(); ++i)
      EXPECT_TRUE(ReadSchemaFile(paths[i], &files[i], &fault)) << fault;
    return files;
  }
  // The class must exist: FindClass gives -1 for an unknown one, which the cast would turn into a
  // huge index.
  static std::vector<std::string> FieldNames(const SchemaSet& set, const std::string& cls) {
    std::vector<std::string> names;
    for (const auto& ref : set.fields(static_cast<size_t>(set.FindClass(cls))))
      names.push_back(set.field(ref).name);
    return names;
  }

  fs::path m_dir;
};

TEST_F(SchemaReader, JoinsFilesResolvingInheritanceAcrossThem) {
  // A diamond: "top" is reached through both "left" and "right"; "leaf"'s
  // bases stand in a later file.
  Write("a.json", R"({"tables": ["spare", "leaves"], "classes": [
      {"name": "leaf", "bases": ["left", "right"], "table": "leaves",
       "fields": [{"name": "own", "type": 7, "default": {"class": "top"}}]}]})");
  Write("b.json", R"({"classes": [
      {"name": "top", "fields": [{"name": "t", "type": 1, "container": "ordered"}]},
      {"name": "left", "bases": ["top"], "table": "sides",
       "fields": [{"name": "l", "type": 2, "valid_values": "1~9", "description": "d"}]},
      {"name": "right", "bases": ["top"], "fields": [{"name": "r", "type": 6}]}]})");
  Write("notes.txt", "not a schema file");
  SetFault fault;
  auto set = SchemaSet::Join(ReadAll(), &fault);
  ASSERT_TRUE(set) << fault.text;

  ASSERT_EQ(set->classCount(), 4u);
  EXPECT_EQ(set->cls(0).name, "leaf");
  // Classes are numbered in file order: leaf is 0, top 1, left 2 and right 3, so class 3 comes
  // from file 1, b.json.
  EXPECT_EQ(set->fileOf(3), 1u);
  EXPECT_EQ(set->FindClass("nope"), -1);
  // Listed names come first; leaves is not added again for the class leaf, while sides enters only
  // through the class left.
  EXPECT_EQ(set->tables(), (std::vector<std::string>{"spare", "leaves", "sides"}));
  // Bases go depth first: left brings t from top and then its own l, right adds only r because top
  // was already taken, and own comes last.
  EXPECT_EQ(FieldNames(*set, "leaf"), (std::vector<std::string>{"t", "l", "r", "own"}));
  EXPECT_EQ(FieldNames(*set, "right"), (std::vector<std::string>{"t", "r"}));

  const FieldRecord& l = set->field(set->fields(2)[1]);
  EXPECT_EQ(l.type, 2);
  EXPECT_EQ(l.validValues, "1~9");
  EXPECT_EQ(l.description, "d");
  EXPECT_FALSE(l.hasDefault);
  EXPECT_EQ(set->field(set->fields(1)[0]).container, Container::kOrdered);
  // cls() holds just the fields the class declares, so own is at 0 here but at 3 in fields(0).
  const FieldRecord& own = set->cls(0).fields[0];
  EXPECT_TRUE(own.hasDefault);
  EXPECT_EQ(own.defaultValue, nlohmann::json({{"class", "top"}}));
}

// Expected faults are matched as substrings, so a message may carry more context. An empty file
// counts as bad JSON, whereas a missing one has its own fault, compared in full at the end.
TEST_F(SchemaReader, RefusesAFileThatBreaksTheFormat) {
  const struct {
    const char* text;
    const char* fault;
  } cases[] = {
      {R"({"classes": [)", "not valid JSON"},
      {"", "not valid JSON"},
      {R"([1, 2])", "the top level must be an object"},
      {R"({"classes": {"name": "a"}})", "\"classes\" must be an array"},
      {R"({"tables": [""]})", "a table name must be a non-empty string"},
      {R"({"classes": ["a"]})", "class 0 is not an object"},
      {R"({"classes": [{"table": "t"}]})", "class 0 has no name"},
      {R"({"classes": [{"name": "a", "colour": 1}]})", "class 'a': unknown key \"colour\""},
      {R"({"classes": [{"name": "a", "bases": [7]}]})", "a base must be a class name"},
      {R"({"classes": [{"name": "a", "table": 3}]})", "\"table\" must be a string"},
      {R"({"classes": [{"name": "a"}, {"name": "a"}]})", "class 'a' defined twice"},
      {R"({"classes": [{"name": "a", "fields": [{"name": "f", "type": 0}]}]})",
       "field 'f': \"type\" must be a field type number 1..9"},
      {R"({"classes": [{"name": "a", "fields": [{"name": "f", "type": 1, "container": ""}]}]})",
       "none, container or ordered"},
      {R"({"classes": [{"name": "a", "fields": [{"name": "f", "type": 1, "container": "container", "default": "x"}]}]})",
       "a container takes no default"},
      {R"({"classes": [{"name": "a", "fields": [{"name": "f", "type": 1}, {"name": "f", "type": 2}]}]})",
       "field 'f' given twice"},
  };
  for (const auto& c : cases) {
    SchemaFile file;
    std::string fault;
    EXPECT_FALSE(ReadSchemaFile(Write("x.json", c.text), &file, &fault)) << c.text;
    EXPECT_NE(fault.find(c.fault), std::string::npos) << c.text << "\n" << fault;
  }
  SchemaFile file;
  std::string fault;
  EXPECT_FALSE(ReadSchemaFile(m_dir / "absent.json", &file, &fault));
  EXPECT_EQ(fault, "cannot be read");
}

// Join reports the file by its index in the vector it was given: a.json is 0, b.json is 1. For the
// two-class cycle the expected text names no class, so a report about either c or d passes.
TEST_F(SchemaReader, RefusesASetThatBreaksTheRulesAcrossFilesNamingTheFile) {
  const struct {
    const char* second;  // b.json; a.json declares "base" with field "f"
    const char* fault;
    size_t file;  // the file to blame
  } cases[] = {
      {R"({"classes": [{"name": "base"}]})", "class 'base' defined twice (first in a.json)", 1},
      {R"({"classes": [{"name": "c", "bases": ["ghost"]}]})",
       "class 'c': unknown base class 'ghost'", 1},
      {R"({"classes": [{"name": "c", "bases": ["c"]}]})", "class 'c' inherits from itself", 1},
      {R"({"classes": [{"name": "c", "bases": ["d"]}, {"name": "d", "bases": ["c"]}]})",
       "inherits from itself", 1},
      {R"({"classes": [{"name": "c", "bases": ["base"], "fields": [{"name": "f", "type": 1}]}]})",
       "class 'c': field 'f' comes from both 'base' and 'c'", 1},
      {R"({"classes": [{"name": "o", "fields": [{"name": "f", "type": 1}]},
                       {"name": "c", "bases": ["base", "o"]}]})",
       "field 'f' comes from both 'base' and 'o'", 1},
  };
  Write("a.json", R"({"classes": [{"name": "base", "fields": [{"name": "f", "type": 6}]}]})");
  for (const auto& c : cases) {
    Write("b.json", c.second);
    SetFault fault;
    EXPECT_FALSE(SchemaSet::Join(ReadAll(), &fault)) << c.second;
    EXPECT_NE(fault.text.find(c.fault), std::string::npos) << c.second << "\n" << fault.text;
    EXPECT_EQ(fault.file, c.file) << c.second;
  }
}

TEST_F(SchemaReader, ListsOnlySchemaFilesInNameOrder) {
  // Written in reverse so that creation order does not match name order.
  Write("b.json", "{}");
  Write("a.json", "{}");
  Write("c.txt", "{}");
  // A folder with the right extension must be left out too, so two paths remain.
  fs::create_directory(m_dir / "d.json");
  std::vector<fs::path> paths;
  std::string fault;
  ASSERT_TRUE(ListSchemaFiles(m_dir, &paths, &fault));
  ASSERT_EQ(paths.size(), 2u);
  EXPECT_EQ(paths[0].filename(), "a.json");
  EXPECT_EQ(paths[1].filename(), "b.json");
  EXPECT_FALSE(ListSchemaFiles(m_dir / "absent", &paths, &fault));
  EXPECT_NE(fault.find("cannot read the folder"), std::string::npos);
}

}  // namespace
}  // namespace varnik::schemareader
