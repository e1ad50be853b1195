// The parts of the value model that need field handles and class lookups,
// on the embedded server over a small fixture schema.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <typeinfo>

#include "database/CFieldData.h"
#include "database/ClassLists.h"
#include "database/SchemaCatalogue.h"
#include "server/EmbeddedServer.h"
#include "session/CErrorHandler.h"
#include "session/CFwClientConnection.h"
#include "session/QVErrorMessage.h"

namespace fs = std::filesystem;

namespace {

// The bases form a chain, node to host to router, and node has no table of its own. Class host has
// one field for each type number from 1 to 9, plus a container. The 64-bit defaults lie at the
// ends of their ranges and are written as strings.
constexpr const char* kSchema = R"({
  "tables": ["hosts", "routers"],
  "classes": [
    {"name": "node", "fields": []},
    {"name": "host", "bases": ["node"], "table": "hosts", "fields": [
      {"name": "comments", "type": 1, "default": "none yet", "description": "Free text"},
      {"name": "port", "type": 2, "valid_values": "{1~100}", "default": 0},
      {"name": "count", "type": 3, "default": 7},
      {"name": "big", "type": 4, "default": "-9223372036854775808"},
      {"name": "ubig", "type": 5, "default": "18446744073709551615"},
      {"name": "enabled", "type": 6, "default": false},
      {"name": "nat", "type": 7, "valid_values": "{nat_settings,NULL}",
       "default": {"class": "nat_settings"}},
      {"name": "peer", "type": 8, "valid_values": "{host,NULL}",
       "default": {"table": "hosts", "name": "gw"}},
      {"name": "link", "type": 9, "valid_values": "{node}"},
      {"name": "tags", "type": 1, "container": "container"}
    ]},
    {"name": "router", "bases": ["host"], "table": "routers", "fields": []},
    {"name": "nat_settings", "fields": [{"name": "method", "type": 1}]}
  ]
})";

// One database for the whole suite; the local catalogue reads the same
// schema plus a class that the server does not know.
class ServerFields : public ::testing::Test {
 protected:
  // The working directory must change before anything is built, because the catalogue is found by
  // a relative path.
  static void SetUpTestSuite() {
    s_oldDir = fs::current_path();
    std::string pattern = (fs::temp_directory_path() / "server_fields_XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    s_dir = pattern;
    fs::current_path(s_dir);
    fs::create_directories("qvml_dir/conf");
    std::ofstream("qvml_dir/conf/a.json") << kSchema;
    // Only the local catalogue learns of ghost: widening a class list accepts the name, but
    // looking it up on the server fails.
    std::ofstream("qvml_dir/conf/z.json") << R"({"classes": [{"name": "ghost"}]})";
    fs::create_directories("server_schema");
    std::ofstream("server_schema/a.json") << kSchema;

    // Create the database file from the fixture schema, then let the
    // connection open it as its local database.
    const std::string db = (s_dir / "fixture.sqlite").string();
    {
      // The enclosing scope destroys this server before Connect opens the same file, so the two do
      // not hold the database at the same time.
      std::unique_ptr<varnik::server::EmbeddedServer> server;
      std::string message;
      varnik::server::EmbeddedOptions options{db, (s_dir / "server_schema").string(), ""};
      ASSERT_EQ(varnik::server::EmbeddedServer::Open(options, &server, &message), VORN_S_OK)
          << message;
    }
    CFwClientConnection* connection = CFwClientConnection::GetFwClientConnection();
    connection->SetLocalDatabasePath(db);
    std::string message;
    ASSERT_EQ(connection->Connect(CFwClientConnection::kEmbeddedServer, "admin", "", &message),
              VORN_S_OK)
        << message;
    BuildSchemaCatalogue();
  }
  static void TearDownTestSuite() {
    // Disconnect comes first because the connection uses the database file inside the folder that
    // is removed below.
    CFwClientConnection::GetFwClientConnection()->Disconnect();
    fs::current_path(s_oldDir);
    fs::remove_all(s_dir);
  }
  void SetUp() override {
    // The database handle belongs to the connection and is not released here; the class handle is
    // fetched for each test and released in TearDown.
    m_hDb = CFwClientConnection::GetFwClientConnection()->GetVORNDatabase();
    ASSERT_NE(m_hDb, nullptr);
    ASSERT_EQ(VORNDbGetClassByName(m_hDb, "host", &m_hClass), VORN_S_OK);
  }
  void TearDown() override { VORNHandleRelease(m_hClass); }

  // The caller must release the returned handle or give it to a record. A failed lookup is
  // reported with EXPECT, since ASSERT cannot be used in a function that returns a value, and the
  // result is then null.
  HVORNFLD Field(const char* name) {
    HVORNFLD field = nullptr;
    EXPECT_EQ(VORNClassGetField(m_hClass, name, &field), VORN_S_OK) << name;
    return field;
  }

  static inline fs::path s_oldDir;
  static inline fs::path s_dir;
  HVORNDB m_hDb = nullptr;
  HVORNCLASS m_hClass = nullptr;
};

TEST_F(ServerFields, RecordKindAndDefaultTextFollowTheFieldsOwnType) {
  struct Case {
    const char* field;
    const std::type_info& kind;
    const char* defaultText;
  };
  // Owned and reference fields use the plain CFieldData, while scalars have a class of their own.
  // The peer row gets its text because the real field is at hand; FormatDefaultValue without a
  // field shows nothing for a reference.
  const Case cases[] = {
      {"comments", typeid(CStringFieldData), "none yet"},
      {"port", typeid(CNumberFieldData), ""},  // a default of 0 shows nothing
      {"count", typeid(CUNumberFieldData), "7"},
      {"big", typeid(CNumber64FieldData), "-9223372036854775808"},
      {"ubig", typeid(CUNumber64FieldData), "18446744073709551615"},
      {"enabled", typeid(CBooleanFieldData), ""},  // false: empty, never "false"
      {"nat", typeid(CFieldData), ""},
      {"peer", typeid(CFieldData), "gw ('hosts' table)"},
      {"link", typeid(CFieldData), ""},
      {"tags", typeid(CStringFieldData), ""},  // a container takes its elements' kind
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    HVORNFLD field = Field(c.field);
    auto record = CreateFieldData(field);
    // Applied to the object rather than the pointer, typeid gives the class that was really
    // created, not the declared one.
    EXPECT_EQ(typeid(*record), c.kind);
    EXPECT_EQ(GetDefaultValueText(field), c.defaultText);
    // Once handed over, the handle must not be released here as well; it stays valid until the
    // record goes out of scope at the end of the pass.
    record->m_hField = field;  // the record releases it
  }
}

TEST_F(ServerFields, FieldRecordValidatesAgainstTheFieldsOwnBounds) {
  HVORNFLD port = Field("port");
  auto record = CreateFieldData(port);
  record->m_hField = port;
  const char* text = nullptr;
  ASSERT_EQ(VORNFldGetValidValues(record->m_hField, &text), VORN_S_OK);
  // The text has to be stored before ParseValidValues runs, and parsed before IsValidValue is
  // asked. With "{1~100}" both ends belong to the range, so 100 passes while 0 and 101 fail, even
  // though the field's own default is 0.
  record->m_strValidValues = QString::fromUtf8(text);
  record->ParseValidValues();
  EXPECT_FALSE(record->IsValidValue("0"));
  EXPECT_TRUE(record->IsValidValue("100"));
  EXPECT_FALSE(record->IsValidValue("101"));
}

TEST_F(ServerFields, OwnedObjectRowTakesTheObjectsNameUnlessItHasOne) {
  HVORNOBJ obj = nullptr;
  ASSERT_EQ(VORNDbSyncCreateObj(m_hDb, "host", &obj), VORN_S_OK);
  HVORNFLD nat = Field("nat");
  tagVORN_FIELD_VALUE value{};
  // The new object already holds an owned object here, because the schema gives nat a default of
  // class nat_settings.
  ASSERT_EQ(VORNObjGetFieldValue(obj, nat, &value), VORN_S_OK);
  ASSERT_EQ(value.type, VORN_VT_OWNED);
  ASSERT_NE(value.u.obj, nullptr);
  ASSERT_EQ(VORNObjSetName(value.u.obj, "outbound"), VORN_S_OK);

  // The first pass has no name, so the record takes "outbound" from the object; the second keeps
  // its own "nat".
  for (const char* ownName : {"", "nat"}) {
    CFieldData record;
    record.m_strName = ownName;
    // The record gets its own copy, so the original can serve both passes and is released
    // separately after the loop.
    ASSERT_EQ(VORNCopyFieldValue(&value, &record.m_value), VORN_S_OK);
    record.FormatValue();
    EXPECT_EQ(record.m_strType, "owned object");
    EXPECT_EQ(record.m_strValue, "");
    EXPECT_EQ(record.m_strName, *ownName ? ownName : "outbound");
  }
  VORNReleaseFieldValue(&value);
  VORNHandleRelease(nat);
  VORNHandleRelease(obj);
}

TEST_F(ServerFields, ReferenceTablesOfTheWidenedClassesEachOnce) {
  QStringList tables;
  // {node} widens to node, host and router. A class without a table is passed over and is not an
  // error, which leaves hosts and routers.
  EXPECT_EQ(GetReferenceTables(m_hDb, "{node}", tables), VORN_S_OK);  // node has no table
  EXPECT_EQ(tables, (QStringList{"hosts", "routers"}));
  tables = QStringList{"routers"};
  // {host,NULL} widens to host and router. The list already has "routers", so only "hosts" is
  // appended, and NULL adds no table.
  GetReferenceTables("{host,NULL}", tables);  // the connection's database
  EXPECT_EQ(tables, (QStringList{"routers", "hosts"}));
}

TEST_F(ServerFields, FailedClassLookupEndsTheListAndIsReturned) {
  QStringList reports;
  CErrorHandler::SetReportSink([&reports](const QString& text) { reports.append(text); });
  QStringList tables;
  // The lookups run in list order: router adds its table, ghost fails and stops the walk, and host
  // is not reached. What was gathered before the failure stays in the list.
  EXPECT_EQ(GetReferenceTables(m_hDb, "{router,ghost,host}", tables), VORN_E_NO_CLASS);
  // The sink refers to the local list, so it is removed before that list goes away.
  CErrorHandler::SetReportSink(nullptr);
  EXPECT_EQ(tables, (QStringList{"routers"})) << "host comes after the failure";
  EXPECT_TRUE(reports.isEmpty()) << "the caller reports it";
}

}  // namespace
