/*
 * Checks the catalogue that BuildSchemaCatalogue makes from the JSON files in qvml_dir/conf, which
 * maps a class name to a comma-separated list of that class and the classes derived from it.
 * ExpandClassList, GetClassNames and GetReferenceTables widen a valid-values text through that
 * map. The map is shared by the whole process, so each test writes its files, builds, and only
 * then asks; without the build it could see entries from an earlier test.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "database/ClassLists.h"
#include "database/SchemaCatalogue.h"
#include "session/CErrorHandler.h"

namespace fs = std::filesystem;

namespace {

// Runs each test in a fresh working directory, where the catalogue looks for
// qvml_dir/conf/.
class CatalogueFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    m_oldDir = fs::current_path();
    // mkdtemp overwrites the X's in place, so it needs a writable buffer, and pattern holds the
    // real path afterwards.
    std::string pattern = (fs::temp_directory_path() / "catalogue_test_XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    m_dir = pattern;
    fs::current_path(m_dir);
  }
  void TearDown() override {
    // Step out of the folder before deleting it, or the process would be left in a working
    // directory that no longer exists.
    fs::current_path(m_oldDir);
    fs::remove_all(m_dir);
  }

  // One schema file; each class as "Name" or "Name:Base1:Base2".
  void WriteClasses(const std::string& file, std::initializer_list<std::string> classes) {
    nlohmann::json list = nlohmann::json::array();
    for (const std::string& entry : classes) {
      // "D:B:C" splits into the name D and the bases B and C; a lone "A" gets an empty bases
      // array.
      QStringList parts = QString::fromStdString(entry).split(u':');
      nlohmann::json bases = nlohmann::json::array();
      for (qsizetype i = 1; i < parts.size(); ++i) bases.push_back(parts[i].toStdString());
      list.push_back({{"name", parts[0].toStdString()}, {"bases", bases}});
    }
    WriteFile(file, nlohmann::json{{"classes", list}}.dump());
  }
  void WriteFile(const std::string& file, const std::string& text) {
    fs::create_directories("qvml_dir/conf");
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before a build reads it.
    std::ofstream(fs::path("qvml_dir/conf") / file) << text;
  }
  static std::string Entry(const std::string& name) {
    // The marker keeps a class without an entry apart from one whose entry is empty.
    auto it = GetSchemaCatalogue().find(name);
    return it == GetSchemaCatalogue().end() ? "<none>" : it->second;
  }
  static QStringList ClassNames(const QString& validValues) {
    QStringList names;
    GetClassNames(validValues, names);
    return names;
  }

  fs::path m_oldDir;
  fs::path m_dir;
};

TEST_F(CatalogueFolder, DerivedClassesFollowTheirBaseInVisitOrder) {
  WriteClasses("a.json", {"A", "B:A", "C:A"});
  BuildSchemaCatalogue();
  EXPECT_EQ(GetSchemaCatalogue().size(), 3u);
  EXPECT_EQ(Entry("A"), "A,B,C");
  EXPECT_EQ(Entry("B"), "B");
  EXPECT_EQ(ExpandClassList("A"), "A,B,C");
  // NULL passes through the expansion as it is. The rows below show that the *< > marks around a
  // name are dropped, that empty items vanish, and that a name without an entry adds nothing.
  EXPECT_EQ(ExpandClassList("{A,NULL}"), "A,B,C,NULL");
  EXPECT_EQ(ExpandClassList("{*<B>,C}"), "B,C");
  EXPECT_EQ(ExpandClassList("{,A,,}"), "A,B,C");
  EXPECT_EQ(ExpandClassList("{X,Y}"), "");
  EXPECT_EQ(ExpandClassList("{X,NULL,B}"), "NULL,B");
  EXPECT_EQ(ExpandClassList("{a}"), "") << "names are case-sensitive";
}

// C names only B as its base, yet must appear under A as well, though A is declared in another
// file.
TEST_F(CatalogueFolder, ChainReachesEveryAncestorAcrossFiles) {
  WriteClasses("1.json", {"A"});
  WriteClasses("2.json", {"B:A", "C:B"});
  BuildSchemaCatalogue();
  EXPECT_EQ(Entry("A"), "A,B,C");
  EXPECT_EQ(Entry("B"), "B,C");
  EXPECT_EQ(Entry("C"), "C");
}

TEST_F(CatalogueFolder, DiamondRepeatsTheClassButClassNamesListItOnce) {
  WriteClasses("d.json", {"A", "B:A", "C:A", "D:B:C"});
  BuildSchemaCatalogue();
  // D is reached once through B and once through C, so it stands twice in the entry; GetClassNames
  // is what removes the repeat.
  EXPECT_EQ(Entry("A"), "A,B,C,D,D");
  EXPECT_EQ(ClassNames("{A}"), (QStringList{"A", "B", "C", "D"}));
}

TEST_F(CatalogueFolder, ClassNamesSkipNullAndKeepFirstOccurrenceOrder) {
  WriteClasses("a.json", {"a", "b"});
  BuildSchemaCatalogue();
  EXPECT_EQ(ClassNames("{a,NULL,b,a}"), (QStringList{"a", "b"}));
  EXPECT_EQ(ClassNames("{b,a}"), (QStringList{"b", "a"}));
  // The list starts with "b", so only "a" is added; "unknown" has no entry and is dropped.
  QStringList names{"b"};
  GetClassNames("{a,b,unknown}", names);
  EXPECT_EQ(names, (QStringList{"b", "a"})) << "appends, without repeating what was there";
}

TEST_F(CatalogueFolder, MalformedFileIsSkippedAndNamed) {
  WriteClasses("a.json", {"A", "B:A"});
  // The text breaks off inside an object, so parsing fails; the classes of a.json must still load.
  WriteFile("b.json", R"({"classes": [{"name": "Broken", )");
  ::testing::internal::CaptureStderr();
  BuildSchemaCatalogue();
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("b.json"), std::string::npos) << err;
  EXPECT_NE(err.find("not valid JSON"), std::string::npos) << err;
  EXPECT_EQ(Entry("A"), "A,B");
  EXPECT_EQ(Entry("Broken"), "<none>");
}

TEST_F(CatalogueFolder, MissingOrEmptyFolderLeavesTheCatalogueEmpty) {
  WriteClasses("a.json", {"A"});
  BuildSchemaCatalogue();
  ASSERT_EQ(GetSchemaCatalogue().size(), 1u);

  // First an empty folder, then none at all: both must clear the entry for A left by the build
  // above.
  fs::remove_all("qvml_dir/conf");
  fs::create_directories("qvml_dir/conf");
  BuildSchemaCatalogue();
  EXPECT_TRUE(GetSchemaCatalogue().empty()) << "a rebuild replaces the old entries";

  fs::remove_all("qvml_dir");
  ::testing::internal::CaptureStderr();
  BuildSchemaCatalogue();
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << "a missing folder is no fault";
  EXPECT_TRUE(GetSchemaCatalogue().empty());
  EXPECT_EQ(ExpandClassList("{A,NULL}"), "NULL");
  EXPECT_TRUE(ClassNames("{A,NULL,B}").isEmpty());

  // With nothing to widen no class is looked up: no database is needed and
  // no error is reported.
  int reports = 0;
  // The sink refers to a local counter, so it has to be taken out again before the test ends.
  CErrorHandler::SetReportSink([&reports](const QString&) { ++reports; });
  QStringList tables;
  EXPECT_EQ(GetReferenceTables(nullptr, "{A,NULL}", tables), VORN_S_OK);
  CErrorHandler::SetReportSink(nullptr);
  EXPECT_TRUE(tables.isEmpty());
  EXPECT_EQ(reports, 0);
}

}  // namespace
