/*
 * Checks the one-line JSON form of objects in both directions against a small schema that the
 * tests share. Valid text goes through ObjectFromLine, AppendObjectLine and ObjectFromLine again,
 * and the two records are compared. Faulty lines are checked for their status code and a telling
 * part of the message, and a record with an undecodable body for leaving the output alone.
 */
#include <gtest/gtest.h>

#include <google/protobuf/util/message_differencer.h>

#include "objectjson/ObjectJson.h"

namespace varnik::objectjson {
namespace {

namespace v1 = varnik::v1;

void AddField(v1::ClassDef* cls, const char* name, int type,
              v1::ContainerKind container = v1::CONTAINER_NONE) {
  auto* f = cls->add_fields();
  f->set_name(name);
  f->set_field_type(type);
  f->set_container(container);
}

// One class with every field type and both container kinds, and the class
// of its owned objects.
const SchemaLookup& Schema() {
  // The lambda runs once, on the first call. The lookup is never deleted, so the reference stays
  // valid until the program ends.
  static const SchemaLookup* lookup = [] {
    v1::Schema schema;
    schema.add_tables("things");
    auto* part = schema.add_classes();
    part->set_name("part");
    AddField(part, "label", 1);
    auto* thing = schema.add_classes();
    thing->set_name("thing");
    thing->set_table("things");
    AddField(thing, "text", 1);
    AddField(thing, "n", 2);
    AddField(thing, "u", 3);
    AddField(thing, "n64", 4);
    AddField(thing, "u64", 5);
    AddField(thing, "flag", 6);
    AddField(thing, "owned", 7);
    AddField(thing, "ref", 8);
    AddField(thing, "link", 9);
    // A container's field type is that of its elements: tags shares type 1 with text, and parts
    // shares type 7 with owned.
    AddField(thing, "tags", 1, v1::CONTAINER_UNORDERED);
    AddField(thing, "parts", 7, v1::CONTAINER_ORDERED);
    return new SchemaLookup(schema);
  }();
  return *lookup;
}

// Uses EXPECT because ASSERT works only in functions returning void; after a failure the test goes
// on with whatever the record holds.
v1::ObjectRecord Read(const std::string& line) {
  v1::ObjectRecord record;
  Outcome outcome = ObjectFromLine(Schema(), line, &record);
  EXPECT_TRUE(outcome.ok()) << outcome.text() << "\n" << line;
  return record;
}

std::string Write(const v1::ObjectRecord& record) {
  std::string line;
  Outcome outcome = AppendObjectLine(record, &line);
  EXPECT_TRUE(outcome.ok()) << outcome.text();
  return line;
}

// Compares the decoded messages, since protobuf does not promise equal bytes for equal messages. A
// body that does not decode makes the result false.
bool SameBody(const v1::ObjectRecord& a, const v1::ObjectRecord& b) {
  v1::ObjectBody x, y;
  return x.ParseFromString(a.body()) && y.ParseFromString(b.body()) &&
         google::protobuf::util::MessageDifferencer::Equals(x, y);
}

TEST(ObjectJson, EveryKindOfValueSurvivesAWriteAndARead) {
  // The strings are raw, so \" and \n in them are JSON escapes for the reader to decode. The
  // numbers sit at the limits of their types, such as -2147483648 for 32 bits signed. "u64" is
  // quoted here but written back as bare digits, so the second read covers that form too.
  const std::string line =
      R"({"table":"things","name":"a \"quoted\"\nname","class":"thing",)"
      R"("modified_time":1700000000,"modifier":"alice","modifier_host":"ws-1",)"
      R"("fields":{"text":"tab\there \u0001 ünï","n":-2147483648,)"
      R"("u":4294967295,"n64":-9223372036854775808,)"
      R"("u64":"18446744073709551615","flag":true,)"
      R"("owned":{"class":"part","name":"p","fields":{"label":"x"}},)"
      R"("ref":{"table":"things","name":"b"},"link":{"table":"","name":""},)"
      R"("tags":["x","y"],)"
      R"("parts":[{"class":"part","name":"","fields":{}},)"
      R"({"class":"part","fields":{"label":"2"}}]}})";
  const v1::ObjectRecord first = Read(line);
  EXPECT_EQ(first.name(), "a \"quoted\"\nname");
  EXPECT_EQ(first.modified_time(), 1700000000);
  EXPECT_EQ(first.modifier(), "alice");
  EXPECT_EQ(first.modifier_host(), "ws-1");

  const std::string written = Write(first);
  ASSERT_EQ(written.back(), '\n');
  // The name contains a newline, so this fails if the writer lets it through unescaped.
  EXPECT_EQ(written.find('\n'), written.size() - 1) << "one object, one line";
  const v1::ObjectRecord second = Read(written);
  EXPECT_EQ(second.table(), first.table());
  EXPECT_EQ(second.name(), first.name());
  EXPECT_EQ(second.class_name(), first.class_name());
  EXPECT_EQ(second.modifier_host(), first.modifier_host());
  EXPECT_TRUE(SameBody(first, second)) << written;
  // Compared with the first written text, not with the input, which may spell the same object
  // differently, as with the quoted "u64".
  EXPECT_EQ(Write(second), written);
}

TEST(ObjectJson, FaultsNameWhatIsWrong) {
  struct Case {
    const char* line;
    VORNSTATUS code;
    const char* text;
  };
  // Each line has one fault, and text need only occur somewhere in the message. Elements count
  // from 0, so in ["x",2] the number is element 1. A -1 for "u" is a number of the wrong range,
  // not of the wrong type, and a reference with an empty name still has its table checked.
  const Case cases[] = {
      {R"({"table":"things","name":"a","class":"thing")", VORN_E_INVALIDARG, "not a JSON text"},
      {R"(["things"])", VORN_E_TYPE_MISMATCH, "an object"},
      {R"({"name":"a","class":"thing"})", VORN_E_INVALID_OBJECT, "\"table\""},
      {R"({"table":"things","name":"a","class":"nope"})", VORN_E_NO_CLASS, "'nope'"},
      {R"({"table":"things","name":"a","class":"thing","fields":{"zz":1}})", VORN_E_NO_FIELD,
       "'zz'"},
      {R"({"table":"things","name":"a","class":"thing","fields":{"n":"1"}})", VORN_E_TYPE_MISMATCH,
       "field 'n'"},
      {R"({"table":"things","name":"a","class":"thing","fields":{"u":-1}})", VORN_E_OUT_OF_RANGE,
       "unumber"},
      {R"({"table":"things","name":"a","class":"thing","fields":{"tags":["x",2]}})",
       VORN_E_TYPE_MISMATCH, "element 1"},
      {R"({"table":"things","name":"a","class":"thing","fields":{"ref":{"table":"t","name":""}}})",
       VORN_E_NO_TABLE, "'t'"},
      {R"({"table":"things","name":"a","class":"thing","modifier":7})", VORN_E_TYPE_MISMATCH,
       "\"modifier\""},
  };
  for (const Case& c : cases) {
    v1::ObjectRecord record;
    Outcome outcome = ObjectFromLine(Schema(), c.line, &record);
    EXPECT_EQ(outcome.code(), c.code) << c.line;
    EXPECT_NE(outcome.text().find(c.text), std::string::npos) << outcome.text();
  }
}

TEST(ObjectJson, ABodyThatDoesNotDecodeWritesNothing) {
  v1::ObjectRecord record;
  record.set_name("broken");
  // Each 0xff byte says that another byte of the number follows, so the first field tag never ends
  // and decoding fails.
  record.set_body("\xff\xff\xff");
  // Starting with text in out shows both a partial append and a clearing of the caller's content.
  std::string out = "kept";
  EXPECT_FALSE(AppendObjectLine(record, &out).ok());
  EXPECT_EQ(out, "kept");
}

}  // namespace
}  // namespace varnik::objectjson
