// Export, import and check over real databases: the shipped sample data
// (every field type and container kind) and the small fixture schema.
#include <gtest/gtest.h>

#include <google/protobuf/util/message_differencer.h>

#include <map>
#include <sstream>

#include "Fixture.h"
#include "core/DatabaseCheck.h"
#include "core/DatabaseFile.h"
#include "core/ObjectTransfer.h"
#include "core/SqliteStore.h"

namespace varnik::server {
namespace {

namespace pb = varnik::v1;

CreateOptions Options(const std::string& schemaDir, const std::string& sampleDir) {
  CreateOptions options;
  options.schemaDir = schemaDir;
  options.sampleDir = sampleDir;
  return options;
}

// Kept as a pair because export and import take both the store and the schema index that belongs
// to it.
struct Db {
  std::unique_ptr<SqliteStore> store;
  std::unique_ptr<SchemaIndex> schema;
};

// The schema is read back from the database and not from the schema files, so the index describes
// what that database really holds. Checks here are EXPECT, since gtest's ASSERT macros work only
// in functions that return void.
Db OpenDb(const std::string& path) {
  Db db;
  Status s = SqliteStore::Open(path, SqliteStore::Mode::kOpenExisting, &db.store);
  EXPECT_TRUE(s.ok()) << s.ToString();
  pb::Schema schema;
  EXPECT_TRUE(db.store->LoadSchema(&schema).ok());
  db.schema = std::make_unique<SchemaIndex>(schema);
  return db;
}

// table/name -> (class, decoded body) of every object.
std::map<std::string, std::pair<std::string, pb::ObjectBody>> Objects(const Db& db) {
  std::map<std::string, std::pair<std::string, pb::ObjectBody>> out;
  for (const std::string& table : db.schema->schema().tables()) {
    PageRequest request;
    request.table = table;
    // Just one page is asked for, so the three limits are raised to 1u << 30 (1073741824) to let
    // it hold a whole table. Objects beyond a limit would be missing from the map and from the
    // comparison.
    request.maxCount = request.maxBytes = request.maxRows = 1u << 30;
    Page page;
    EXPECT_TRUE(db.store->ScanPage(request, &page).ok());
    for (const StoredObject& o : page.objects) {
      pb::ObjectBody body;
      EXPECT_TRUE(body.ParseFromString(o.body));
      out[o.table + "/" + o.name] = {o.className, body};
    }
  }
  return out;
}

// Expects success, so tests of a refused export call ExportObjects themselves. The count goes
// through a local, which lets callers leave it out.
std::string Export(const Db& db, const ExportOptions& options = {}, uint64_t* count = nullptr) {
  std::ostringstream out;
  uint64_t n = 0;
  Status s = ExportObjects(*db.store, *db.schema, options, out, &n);
  EXPECT_TRUE(s.ok()) << s.ToString();
  if (count) *count = n;
  return out.str();
}

// Hands the status back unchecked, because some callers expect the import to fail. Without a
// summary from the caller the counts go to a local and are dropped.
Status Import(const Db& db, const std::string& text, bool replace = false,
              ImportSummary* summary = nullptr) {
  std::istringstream in(text);
  ImportSummary local;
  return ImportObjects(*db.store, *db.schema, in, {replace}, summary ? summary : &local);
}

// gtest builds a new fixture object for each test, so each test starts with its own directory and
// its databases can't meet those of another test.
class TransferTest : public ::testing::Test {
 protected:
  // A database of the fixture schema holding the given sample objects.
  std::string FixtureDb(const std::string& name, const std::string& objects) {
    // The objects end in a directory of their own, name/objects.json, which is passed as the
    // sample directory, while the schema stays in dir itself. The directory must exist before the
    // rename, which does not create missing parents.
    dir.Write(name + ".json", "{\"objects\": [" + objects + "]}");
    std::filesystem::create_directory(dir.File(name));
    std::filesystem::rename(dir.File(name + ".json"), dir.File(name + "/objects.json"));
    CreateSummary summary;
    Status s =
        CreateDatabase(dir.File(name + ".sqlite"), Options(dir.path(), dir.File(name)), &summary);
    EXPECT_TRUE(s.ok()) << s.ToString();
    return dir.File(name + ".sqlite");
  }
  // Runs before the test body, since FixtureDb passes dir.path() as the schema directory and needs
  // the schema files there.
  void SetUp() override { test::WriteFixtureSchema(dir); }

  test::TempDir dir;
};

TEST_F(TransferTest, ExportThenImportIntoANewDatabaseGivesTheSameObjects) {
  const std::string data = VARNIK_DATA_SRC;
  CreateSummary summary;
  ASSERT_TRUE(
      CreateDatabase(dir.File("a.sqlite"), Options(data + "/schema", data + "/sample"), &summary)
          .ok());
  ASSERT_TRUE(CreateDatabase(dir.File("b.sqlite"), Options(data + "/schema", ""), &summary).ok());
  Db a = OpenDb(dir.File("a.sqlite"));
  Db b = OpenDb(dir.File("b.sqlite"));

  uint64_t count = 0;
  const std::string text = Export(a, {}, &count);
  ImportSummary imported;
  Status s = Import(b, text, false, &imported);
  ASSERT_TRUE(s.ok()) << s.ToString();
  // The import runs without replace, so equal counts mean that each exported object was new in the
  // target.
  EXPECT_EQ(imported.created, count);
  // Guards against an export that finds next to nothing, for which the comparison below would hold
  // without proving much.
  EXPECT_GT(count, 200u);

  const auto before = Objects(a), after = Objects(b);
  // Equal sizes, together with finding each key of one map in the other, show that both databases
  // hold the same set of names. Without this check, extra objects in the target would go unseen.
  ASSERT_EQ(before.size(), after.size());
  for (const auto& [key, object] : before) {
    auto it = after.find(key);
    ASSERT_NE(it, after.end()) << key;
    EXPECT_EQ(it->second.first, object.first) << key;
    // Compares decoded messages and not bytes, since protobuf does not promise a single byte form
    // for equal messages.
    EXPECT_TRUE(
        google::protobuf::util::MessageDifferencer::Equals(it->second.second, object.second))
        << key;
  }
}

TEST_F(TransferTest, ExportTakesTablesAndAQuery) {
  Db db = OpenDb(FixtureDb("q", R"({"table":"hosts","name":"h1","class":"host"},
                                   {"table":"hosts","name":"h2","class":"host"},
                                   {"table":"groups","name":"g1","class":"group"})"));
  uint64_t count = 0;
  Export(db, {{"groups"}, ""}, &count);
  EXPECT_EQ(count, 1u);
  // An empty table list sets no limit on tables: the query alone picks h2 out of the three
  // objects.
  const std::string text = Export(db, {{}, "name='h2'"}, &count);
  EXPECT_EQ(count, 1u);
  EXPECT_NE(text.find("\"name\":\"h2\""), std::string::npos) << text;

  std::ostringstream out;
  // Called directly, because Export would report the expected failure as a test failure. One call
  // names an unknown table, the other has a query that stops after '='.
  EXPECT_EQ(ExportObjects(*db.store, *db.schema, {{"nope"}, ""}, out, &count).code(),
            VORN_E_NO_TABLE);
  EXPECT_EQ(ExportObjects(*db.store, *db.schema, {{}, "name="}, out, &count).code(),
            VORN_E_QUERY_SYNTAX);
}

TEST_F(TransferTest, AnImportWithOneBadLineChangesNothing) {
  Db db = OpenDb(FixtureDb("bad", R"({"table":"hosts","name":"old","class":"host"})"));
  // The group refers to n1, which is created by a line of the same text, so references have to be
  // looked up among the import's own writes as well as in the database.
  const std::string good =
      R"({"table":"hosts","name":"n1","class":"host","fields":{"port":80}})"
      "\n"
      "\n"  // blank lines are skipped, and still counted
      R"({"table":"groups","name":"g","class":"group","fields":{"members":[{"table":"hosts","name":"n1"}]}})"
      "\n";
  struct Case {
    const char* line;
    VORNSTATUS code;
  };
  // The two OBJECT_EXISTS cases differ: n1 clashes with a line earlier in the same text, old with
  // an object stored beforehand. The last case refers to a group that neither the text nor the
  // database has.
  const Case cases[] = {
      {R"({"table":"hosts","name":"n2","class":"host")", VORN_E_INVALIDARG},
      {R"({"table":"hosts","name":"n2","class":"host","fields":{"port":70000}})",
       VORN_E_OUT_OF_RANGE},
      {R"({"table":"hosts","name":"n2","class":"host","fields":{"nope":1}})", VORN_E_NO_FIELD},
      {R"({"table":"groups","name":"n2","class":"host"})", VORN_E_INVALID_OBJECT},
      {R"({"table":"hosts","name":"n1","class":"host"})", VORN_E_OBJECT_EXISTS},
      {R"({"table":"hosts","name":"old","class":"host"})", VORN_E_OBJECT_EXISTS},
      {R"({"table":"hosts","name":"n2","class":"host","fields":{"group":{"table":"groups","name":"gone"}}})",
       VORN_E_NO_OBJECT},
  };
  const std::string before = Export(db);
  for (const Case& c : cases) {
    // The bad line comes last, after two objects that are fine on their own. An import that
    // committed line by line would leave n1 and g behind, and the export compared below would
    // differ.
    Status s = Import(db, good + c.line + "\n");
    EXPECT_EQ(s.code(), c.code) << c.line << "\n" << s.ToString();
    EXPECT_EQ(s.message().rfind("line 4: ", 0), 0u) << s.message();
    EXPECT_EQ(Export(db), before) << c.line;
  }
  ImportSummary summary;
  // Without replace, a leftover n1 or g from the failed runs would be refused here as existing.
  // Two created objects confirm that the good lines are valid and that nothing was left.
  ASSERT_TRUE(Import(db, good, false, &summary).ok());
  EXPECT_EQ(summary.created, 2u);
}

TEST_F(TransferTest, ReplaceWritesOverObjectsThatExist) {
  Db db = OpenDb(FixtureDb("r", R"({"table":"hosts","name":"h","class":"host"})"));
  ImportSummary summary;
  // h is in the database and i is not, so one import counts one object replaced and one created.
  // The text has no newline at its end, and its last line still counts.
  const std::string text = R"({"table":"hosts","name":"h","class":"host","fields":{"port":8}})"
                           "\n"
                           R"({"table":"hosts","name":"i","class":"host"})";
  ASSERT_TRUE(Import(db, text, true, &summary).ok());
  EXPECT_EQ(summary.created, 1u);
  EXPECT_EQ(summary.replaced, 1u);
  EXPECT_NE(Export(db).find(R"("fields":{"port":8})"), std::string::npos);
}

TEST_F(TransferTest, CheckReportsObjectsThatBreakTheRulesAndLeavesThem) {
  const std::string path = FixtureDb("c", R"({"table":"hosts","name":"h","class":"host"},
                                             {"table":"groups","name":"g","class":"group",
                                              "fields":{"members":[{"table":"hosts","name":"h"}]}})");
  Db db = OpenDb(path);
  std::vector<std::string> lines;
  CheckSummary summary;
  auto report = [&](const std::string& line) { lines.push_back(line); };
  // A first run on sound data must report nothing, so that the two problems found later can come
  // only from the changes made below.
  ASSERT_TRUE(CheckDatabase(*db.store, report, &summary).ok());
  EXPECT_EQ(summary.objects, 2u);
  EXPECT_EQ(summary.problems, 0u);
  EXPECT_TRUE(lines.empty());

  // Written around the server's checks: a port out of its bounds, and the
  // target of the group's member gone.
  pb::ObjectBody body;
  *body.add_fields() = test::Field("port", [] {
    pb::Value v;
    v.set_number(70000);
    return v;
  }());
  // Put on the store takes the encoded body without looking at the field bounds, which is how a
  // port of 70000 gets in.
  ASSERT_TRUE(db.store->Put({"hosts", "bad", "host", 0, "", "", body.SerializeAsString()}).ok());
  bool found = false;
  ASSERT_TRUE(db.store->Delete("hosts", "h", &found).ok());
  ASSERT_TRUE(CheckDatabase(*db.store, report, &summary).ok());
  EXPECT_EQ(summary.problems, 2u);
  // The list was empty after the first run, so it holds the lines of the second run alone. The
  // problem in hosts is expected ahead of the one in groups.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[0].find("object 'bad'"), std::string::npos) << lines[0];
  EXPECT_NE(lines[1].find("object 'g'"), std::string::npos) << lines[1];
  EXPECT_NE(lines[1].find("missing object 'h'"), std::string::npos) << lines[1];
  StoredObject kept;
  // The check reports and does not repair: the bad object must still be stored afterwards.
  ASSERT_TRUE(db.store->Get("hosts", "bad", &kept, &found).ok());
  EXPECT_TRUE(found);
}

}  // namespace
}  // namespace varnik::server
