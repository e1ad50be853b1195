// Client copies to and from the JSON exchange form, without a server.
#include <grpcpp/create_channel.h>
#include <gtest/gtest.h>

#include <string>

#include "TestSchema.h"
#include "vorn/VORNClient.h"
#include "vorn_internal/Database.h"

namespace {

using varnik::vorn::testing::MakeTestSchema;

// Turns JSON lines into client object copies and back, and checks what a copy takes over, what it
// leaves out and how a faulty line is reported. Each test gets its own database handle, made from
// the test schema on a channel to a local port; gRPC connects a channel lazily, so creating it
// works with no server there. VORNDbObjFromJson makes the copies, and the helpers then read them
// back through the C interface. Error text is kept on the database handle, which is why LastText
// needs no object.
class JsonForm : public ::testing::Test {
 protected:
  void SetUp() override {
    auto channel = grpc::CreateChannel("127.0.0.1:1", grpc::InsecureChannelCredentials());
    m_db = varnik::vorn::CreateDatabase(channel, "token", MakeTestSchema(), {2, 2});
  }
  void TearDown() override { VORNHandleRelease(m_db); }

  // The text belongs to the library's allocator, so it is copied into a std::string before
  // VORNFreeString. A null text becomes an empty string.
  std::string Json(HVORNOBJ obj) {
    char* text = nullptr;
    EXPECT_EQ(VORNObjGetJson(obj, &text), VORN_S_OK);
    std::string out = text ? text : "";
    VORNFreeString(text);
    return out;
  }
  std::string LastText() {
    char* text = nullptr;
    VORNDbGetExtendedErrorMessage(m_db, 0, &text);
    std::string out = text ? text : "";
    VORNFreeString(text);
    return out;
  }
  // Reads u.n without looking at the value's type, so it fits only fields of the 32-bit number
  // type. The number is copied out before the value is released.
  int32_t Number(HVORNOBJ obj, const char* field) {
    HVORNCLASS cls = nullptr;
    HVORNFLD fld = nullptr;
    tagVORN_FIELD_VALUE value{};
    VORNObjGetClass(obj, &cls);
    VORNClassGetField(cls, field, &fld);
    EXPECT_EQ(VORNObjGetFieldValue(obj, fld, &value), VORN_S_OK);
    const int32_t n = value.u.n;
    VORNReleaseFieldValue(&value);
    VORNHandleRelease(fld);
    VORNHandleRelease(cls);
    return n;
  }

  HVORNDB m_db = nullptr;
};

TEST_F(JsonForm, ALineBecomesANewCopyAndTheCopyTheSameLine) {
  // One line covers a number, a list of strings, an embedded object with an empty name and a
  // reference given by table and name.
  const char* line =
      R"({"table":"hosts","name":"web","class":"host","modifier":"elsewhere",)"
      R"("fields":{"count":7,"tags":["a","b"],"ports":[{"class":"port_spec","name":"",)"
      R"("fields":{"port":443}}],"gateway":{"table":"hosts","name":"gw-2"}}})";
  HVORNOBJ obj = nullptr;
  ASSERT_EQ(VORNDbObjFromJson(m_db, line, &obj), VORN_S_OK) << LastText();
  const char* name = nullptr;
  ASSERT_EQ(VORNObjGetName(obj, &name), VORN_S_OK);
  EXPECT_STREQ(name, "web");
  EXPECT_EQ(Number(obj, "count"), 7);
  uint64_t version = 0;
  EXPECT_EQ(VORNObjGetVersion(obj, &version), VORN_E_NO_VALUE) << "a new copy, never written";
  const char* modifier = nullptr;
  EXPECT_EQ(VORNObjGetLastModifier(obj, &modifier), VORN_E_NO_VALUE) << "the server sets it";

  // The second text is compared with the first, not with the input line, because the input names a
  // modifier that the copy does not take.
  const std::string written = Json(obj);
  HVORNOBJ again = nullptr;
  ASSERT_EQ(VORNDbObjFromJson(m_db, written.c_str(), &again), VORN_S_OK) << LastText();
  EXPECT_EQ(Json(again), written);
  EXPECT_NE(written.find(R"("ports":[{"class":"port_spec","name":"","fields":{"port":443}}])"),
            std::string::npos)
      << written;
  VORNHandleRelease(again);
  VORNHandleRelease(obj);
}

TEST_F(JsonForm, SetReplacesTheFieldsOfTheSameObjectOnly) {
  HVORNOBJ obj = nullptr;
  ASSERT_EQ(VORNDbObjFromJson(m_db,
                              R"({"table":"hosts","name":"a","class":"host",)"
                              R"("fields":{"count":1}})",
                              &obj),
            VORN_S_OK);
  EXPECT_EQ(VORNObjSetFromJson(obj, R"({"table":"hosts","name":"a","class":"host",)"
                                    R"("fields":{"count":2}})"),
            VORN_S_OK);
  EXPECT_EQ(Number(obj, "count"), 2);
  // Table and class match the copy; the different name alone brings the refusal.
  EXPECT_EQ(VORNObjSetFromJson(obj, R"({"table":"hosts","name":"b","class":"host"})"),
            VORN_E_INVALID_OBJECT);
  EXPECT_NE(LastText().find("'b'"), std::string::npos) << LastText();
  EXPECT_EQ(Number(obj, "count"), 2) << "a refused line changes nothing";
  VORNHandleRelease(obj);
}

TEST_F(JsonForm, FaultsGiveTheirCodeAndText) {
  struct Case {
    const char* line;
    VORNSTATUS code;
    const char* text;
  };
  const Case cases[] = {
      {"{", VORN_E_INVALIDARG, "not a JSON text"},
      {R"({"table":"hosts","name":"a","class":"nope"})", VORN_E_NO_CLASS, "'nope'"},
      {R"({"table":"empty_table","name":"a","class":"host"})", VORN_E_INVALID_OBJECT,
       "not stored in table 'empty_table'"},
      {R"({"table":"hosts","name":"a","class":"host","fields":{"count":"x"}})",
       VORN_E_TYPE_MISMATCH, "field 'count'"},
  };
  for (const Case& c : cases) {
    HVORNOBJ obj = nullptr;
    EXPECT_EQ(VORNDbObjFromJson(m_db, c.line, &obj), c.code) << c.line;
    // The out handle stays null on failure, so the loop has nothing to release.
    EXPECT_EQ(obj, nullptr);
    EXPECT_NE(LastText().find(c.text), std::string::npos) << LastText();
  }
}

}  // namespace
