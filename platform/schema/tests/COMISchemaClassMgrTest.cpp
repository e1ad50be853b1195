/*
 * Loads schema folders through COMISchemaClassMgr::NewMgr and checks class order, bases and
 * reported faults. The fixture gives a test an empty temporary folder and a factory that gathers
 * faults in memory, so that both what was loaded and what was dropped can be asserted. References
 * are counted by hand: AddRef and GetBaseClass are each paired with a Release. The last test uses
 * the plain factory, to check its counting and its output.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "schema/COMISchemaClassMgr.h"
#include "schema/CServerFactory.h"

namespace fs = std::filesystem;

namespace {

// Collects the faults instead of writing them to standard error.
class CollectingFactory : public CServerFactory {
 public:
  // Drops the folder part, because the temporary folder has another name on each run; expected
  // texts can then start with the bare file name.
  void ReportFault(const std::string& file, const std::string& fault) override {
    faults.push_back(fs::path(file).filename().string() + ": " + fault);
  }
  // One entry per fault, in the order of reporting. It grows over several loads, so a test that
  // loads repeatedly must clear it in between.
  std::vector<std::string> faults;
};

class SchemaFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "schema_test_XXXXXX").string();
    // mkdtemp replaces the six X in place, so it needs a writable buffer, and pattern names the
    // real folder only after this call.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    m_dir = pattern;
    m_pFactory = new CollectingFactory;
    // A new factory starts at zero references; this first one belongs to the fixture and is given
    // back in TearDown.
    m_pFactory->AddRef();
  }
  void TearDown() override {
    m_pFactory->Release();
    fs::remove_all(m_dir);
  }

  void Write(const std::string& name, const std::string& text) {
    // The temporary stream closes at the end of the statement, so the text is in the file before
    // Load reads it.
    std::ofstream(m_dir / name) << text;
  }
  // With a null name the whole folder is read, otherwise just the named file.
  std::unique_ptr<COMISchemaClassMgr> Load(const char* name = nullptr) {
    return COMISchemaClassMgr::NewMgr(m_pFactory, m_dir.c_str(), name);
  }
  static std::vector<std::string> Names(const COMISchemaClassMgr& mgr) {
    std::vector<std::string> names;
    for (auto it = mgr.begin(); it != mgr.end(); ++it) {
      // Covers both iterator operators. It must be EXPECT, since a failing ASSERT returns without
      // a value and does not compile in a function that returns one.
      EXPECT_EQ(it->first, (*it).second->GetName());
      names.push_back(it->first);
    }
    return names;
  }
  static std::vector<std::string> Bases(COMISchemaClass* cls) {
    std::vector<std::string> names;
    for (int i = 0; i < cls->GetBaseClassCount(); ++i) {
      COMISchemaClass* base = cls->GetBaseClass(i);
      // The name is copied into a std::string before Release, as the returned pointer need not
      // stay valid without the reference.
      names.push_back(base->GetName());
      base->Release();
    }
    return names;
  }

  fs::path m_dir;
  CollectingFactory* m_pFactory = nullptr;
};

TEST_F(SchemaFolder, ReadsClassesInFileAndDeclaredOrderWithTheirBases) {
  // Written first, yet its class is expected last: files count in name order, and classes keep
  // their declared order within a file, giving Y, A from a.json and then Z. The bases of Z are
  // found across files.
  Write("b.json", R"({"classes": [{"name": "Z", "bases": ["A", "Y"], "table": "zs"}]})");
  Write("a.json", R"({"tables": ["t"], "classes": [{"name": "Y"}, {"name": "A", "bases": []}]})");
  Write("notes.txt", "not a schema file");
  auto mgr = Load();
  ASSERT_TRUE(mgr);
  EXPECT_EQ(Names(*mgr), (std::vector<std::string>{"Y", "A", "Z"}));
  EXPECT_EQ(mgr->size(), 3u);
  EXPECT_TRUE(m_pFactory->faults.empty());

  // Borrowed from the manager, so there is no Release here, unlike for a pointer from
  // GetBaseClass.
  COMISchemaClass* z = (mgr->begin() + 2)->second;
  EXPECT_EQ(Bases(z), (std::vector<std::string>{"A", "Y"}));
  EXPECT_EQ(z->GetTableName(), "zs");
  // Z has two bases, so 0 and 1 are the valid indexes; one past the end and a negative one both
  // give null.
  EXPECT_EQ(z->GetBaseClass(2), nullptr);
  EXPECT_EQ(z->GetBaseClass(-1), nullptr);
}

TEST_F(SchemaFolder, HeldClassOutlivesItsManager) {
  Write("a.json", R"({"classes": [{"name": "A"}, {"name": "B", "bases": ["A"]}]})");
  auto mgr = Load();
  ASSERT_EQ(mgr->size(), 2u);
  COMISchemaClass* b = (mgr->begin() + 1)->second;
  // Must come before mgr.reset(), while the manager still keeps the class alive.
  b->AddRef();
  mgr.reset();
  EXPECT_STREQ(b->GetName(), "B");
  // Holding B has to be enough to reach A too, although nothing here holds a reference to A.
  EXPECT_EQ(Bases(b), (std::vector<std::string>{"A"}));
  b->Release();
}

TEST_F(SchemaFolder, SkipsAFaultyFileAndNamesItsFault) {
  struct Case {
    const char* text;
    const char* fault;
  };
  // Each fault is only a part of the expected message, so the X and Y cycle need not fix which
  // class is named. The last text is valid by itself and fails only because a_good.json already
  // defines Good.
  const Case cases[] = {
      {R"({"classes": [{"name": "X"})", "not valid JSON"},
      {"", "not valid JSON"},
      {R"([1, 2])", "the top level must be an object"},
      {R"({"classes": {"name": "X"}})", "\"classes\" must be an array"},
      {R"({"classes": [{"table": "t"}]})", "class 0 has no name"},
      {R"({"classes": [{"name": ""}]})", "class 0 has no name"},
      {R"({"classes": ["X"]})", "class 0 is not an object"},
      {R"({"classes": [{"name": "X", "bases": "Good"}]})", "\"bases\" must be an array"},
      {R"({"classes": [{"name": "X", "bases": [7]}]})", "a base must be a class name"},
      {R"({"classes": [{"name": "X", "table": 3}]})", "\"table\" must be a string"},
      {R"({"classes": [{"name": "X"}, {"name": "X"}]})", "class 'X' defined twice"},
      {R"({"classes": [{"name": "X", "bases": ["Missing"]}]})",
       "class 'X': unknown base class 'Missing'"},
      {R"({"classes": [{"name": "X", "bases": ["Y"]}, {"name": "Y", "bases": ["X"]}]})",
       "inherits from itself"},
      {R"({"classes": [{"name": "X", "bases": ["X"]}]})", "class 'X' inherits from itself"},
      {R"({"classes": [{"name": "X", "fields": [{"name": "f", "type": 12}]}]})",
       "field type number 1..9"},
      {R"({"classes": [{"name": "Good"}]})", "class 'Good' defined twice (first in a_good.json)"},
  };
  // Sorts before b_bad.json, so it is the earlier file and keeps its class when the name is
  // repeated.
  Write("a_good.json", R"({"classes": [{"name": "Good"}]})");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Opening the stream truncates the file, so each case replaces the one before.
    Write("b_bad.json", c.text);
    m_pFactory->faults.clear();
    auto mgr = Load();
    ASSERT_TRUE(mgr);
    EXPECT_EQ(Names(*mgr), (std::vector<std::string>{"Good"}));
    // One fault per file, even where two classes lie on the same cycle. ASSERT stops here, because
    // faults[0] does not exist in an empty vector.
    ASSERT_EQ(m_pFactory->faults.size(), 1u);
    // rfind with position 0 tries only the start of the text, which makes this a prefix test.
    EXPECT_EQ(m_pFactory->faults[0].rfind("b_bad.json: ", 0), 0u) << m_pFactory->faults[0];
    EXPECT_NE(m_pFactory->faults[0].find(c.fault), std::string::npos) << m_pFactory->faults[0];
  }
}

TEST_F(SchemaFolder, DroppedFileTakesItsDependentsAlong) {
  // The repeated Base drops this file, which leaves Derived in b.json without a declared base and
  // drops that one as well; c.json needs neither and stays.
  Write("a.json", R"({"classes": [{"name": "Base"}, {"name": "Base"}]})");
  Write("b.json", R"({"classes": [{"name": "Derived", "bases": ["Base"]}]})");
  Write("c.json", R"({"classes": [{"name": "Other"}]})");
  auto mgr = Load();
  EXPECT_EQ(Names(*mgr), (std::vector<std::string>{"Other"}));
  ASSERT_EQ(m_pFactory->faults.size(), 2u);
  EXPECT_EQ(m_pFactory->faults[0].rfind("a.json: ", 0), 0u);
  EXPECT_EQ(m_pFactory->faults[1].rfind("b.json: ", 0), 0u);
}

TEST_F(SchemaFolder, MissingFolderGivesAnEmptyManager) {
  // An unreadable folder is a reported fault with an empty manager; a null result is for invalid
  // arguments.
  auto mgr = COMISchemaClassMgr::NewMgr(m_pFactory, (m_dir / "absent").c_str());
  ASSERT_TRUE(mgr);
  EXPECT_EQ(mgr->size(), 0u);
  EXPECT_TRUE(mgr->begin() == mgr->end());
  ASSERT_EQ(m_pFactory->faults.size(), 1u);
  EXPECT_NE(m_pFactory->faults[0].find("cannot read the folder"), std::string::npos);
}

TEST_F(SchemaFolder, NameReadsOneFileAndInvalidArgumentsGiveNull) {
  Write("a.json", R"({"classes": [{"name": "A"}]})");
  Write("b.json", R"({"classes": [{"name": "B"}]})");
  auto mgr = Load("b.json");
  EXPECT_EQ(Names(*mgr), (std::vector<std::string>{"B"}));

  int db = 0;
  // Each of these three calls has just one unacceptable argument, so a failure shows which check
  // is gone.
  EXPECT_EQ(COMISchemaClassMgr::NewMgr(m_pFactory, m_dir.c_str(), nullptr, &db), nullptr);
  EXPECT_EQ(COMISchemaClassMgr::NewMgr(nullptr, m_dir.c_str()), nullptr);
  EXPECT_EQ(COMISchemaClassMgr::NewMgr(m_pFactory, nullptr), nullptr);
}

TEST(ServerFactory, CountsReferencesAndWritesFaultsToStandardError) {
  auto* factory = new CServerFactory;
  EXPECT_EQ(factory->AddRef(), 1);
  EXPECT_EQ(factory->AddRef(), 2);
  ::testing::internal::CaptureStderr();
  factory->ReportFault("x.json", "not valid JSON");
  // Fetching the text also ends the capture.
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "x.json: not valid JSON\n");
  EXPECT_EQ(factory->Release(), 1);
  EXPECT_EQ(factory->Release(), 0);
}

}  // namespace
