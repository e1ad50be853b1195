// Validation of written objects: the JSON import (sample form) and the wire
// form go through the same checks.
#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <numeric>
#include <set>
#include <vector>

#include "Fixture.h"
#include "core/Validator.h"
#include "core/ValueJson.h"

namespace varnik::server {
namespace {

using nlohmann::json;
using test::Field;
using test::Str;

// Imports a host object with the given fields and validates it.
Status ImportHost(const std::string& fieldsJson, const std::string& table = "hosts",
                  const std::string& cls = "host") {
  // The object is always named h1, so callers vary only the fields, table and class. The name
  // matters to a caller that compares messages, since validation puts it into them.
  const auto& schema = test::FixtureSchema();
  json object = {
      {"table", table}, {"name", "h1"}, {"class", cls}, {"fields", json::parse(fieldsJson)}};
  varnik::v1::ObjectRecord rec;
  // A refusal by the import returns here, before validation runs. A code expected by the tests
  // below may therefore come from either stage, and a caller cannot tell which one gave it.
  VARNIK_RETURN_IF_ERROR(ObjectFromJson(schema, object, &rec));
  // Receives the re-encoded body, which is dropped here; only the status counts for these tests.
  std::string canonical;
  return ValidateEncoded(schema, rec.table(), rec.name(), rec.class_name(), rec.body(), &canonical);
}

// One row: the JSON text of the object's "fields" member, and the status that importing and
// validating it must give.
struct JsonCase {
  const char* fields;
  VORNSTATUS code;
};

TEST(Validation, JsonValuesMustFitTypeAndRange) {
  // The refused numbers lie one step past a limit: port past signed 32 bits (2147483648 is 2^31),
  // count past unsigned 32 bits (4294967296 is 2^32), big and ubig past their 64-bit ranges. The
  // 64-bit values are written as strings. A well-formed number that doesn't fit is out of range,
  // while "12x" or 1.5 is a type mismatch. The empty row shows that no field of a host is
  // required.
  const JsonCase cases[] = {
      {R"({})", VORN_S_OK},
      {R"({"comment": "x", "port": 65535, "count": 4294967295,
           "big": "-9223372036854775808", "ubig": "18446744073709551615", "enabled": false,
           "nat": {"class": "nat_settings", "name": "n", "fields": {"addrs": ["a", "b"]}},
           "group": {"table": "groups", "name": "all"}, "tags": [],
           "rules": [{"class": "rule", "fields": {"inner": {"class": "nat_settings"}}}]})",
       VORN_S_OK},
      {R"({"port": 2147483648})", VORN_E_OUT_OF_RANGE},
      {R"({"port": -2147483649})", VORN_E_OUT_OF_RANGE},
      {R"({"count": -1})", VORN_E_OUT_OF_RANGE},
      {R"({"count": 4294967296})", VORN_E_OUT_OF_RANGE},
      {R"({"big": "9223372036854775808"})", VORN_E_OUT_OF_RANGE},
      {R"({"ubig": "18446744073709551616"})", VORN_E_OUT_OF_RANGE},
      {R"({"ubig": "-1"})", VORN_E_OUT_OF_RANGE},
      {R"({"port": "80"})", VORN_E_TYPE_MISMATCH},
      {R"({"port": 1.5})", VORN_E_TYPE_MISMATCH},
      {R"({"big": "12x"})", VORN_E_TYPE_MISMATCH},
      {R"({"enabled": "true"})", VORN_E_TYPE_MISMATCH},
      {R"({"tags": "dmz"})", VORN_E_TYPE_MISMATCH},
      {R"({"tags": [1]})", VORN_E_TYPE_MISMATCH},
      {R"({"nope": 1})", VORN_E_NO_FIELD},
      {R"({"group": {"table": "nowhere", "name": "x"}})", VORN_E_NO_TABLE},
      {R"({"nat": {"class": "unknown_class"}})", VORN_E_NO_CLASS},
      {R"({"nat": {"class": "nat_settings", "fields": {"port": 1}}})", VORN_E_NO_FIELD},
      {R"({"rules": [{"class": "rule", "fields": {"inner": {"class": "rule", "fields": {"x": 1}}}}]})",
       VORN_E_NO_FIELD},
  };
  for (const auto& c : cases) {
    // The operands streamed after EXPECT_EQ are evaluated only when it fails, so the second import
    // runs just to fetch the message for a failing row.
    EXPECT_EQ(ImportHost(c.fields).code(), c.code)
        << c.fields << ": " << ImportHost(c.fields).message();
  }
}

TEST(Validation, ObjectMustBeOfAKnownClassStoredInItsTable) {
  // Class and table both exist here, but a host isn't stored in groups. That gives a different
  // code from the unknown table and the unknown class below.
  EXPECT_EQ(ImportHost("{}", "groups").code(), VORN_E_INVALID_OBJECT);
  EXPECT_EQ(ImportHost("{}", "nowhere").code(), VORN_E_NO_TABLE);
  EXPECT_EQ(ImportHost("{}", "hosts", "no_class").code(), VORN_E_NO_CLASS);
  // A class without a table has no top-level objects.
  EXPECT_EQ(ImportHost("{}", "hosts", "nat_settings").code(), VORN_E_INVALID_OBJECT);
}

// Wire bodies, built as a client would send them, checked decoded and
// encoded (read in place): both refuse alike.
Status CheckBody(const varnik::v1::ObjectBody& body, const std::string& name = "h1") {
  // The decoded form takes the message itself, the encoded one its serialized bytes. Both get the
  // same table, name and class, so a difference in the result can only come from how the body is
  // read.
  const Status decoded = ValidateObject(test::FixtureSchema(), "hosts", name, "host", body);
  std::string stored;
  const Status encoded = ValidateEncoded(test::FixtureSchema(), "hosts", name, "host",
                                         body.SerializeAsString(), &stored);
  // These expectations don't stop the test, so the caller still gets a status. Returning the
  // decoded one is enough, because a differing encoded one has already been reported here.
  EXPECT_EQ(encoded.code(), decoded.code()) << body.ShortDebugString();
  EXPECT_EQ(encoded.message(), decoded.message()) << body.ShortDebugString();
  return decoded;
}

TEST(Validation, WireValuesMustFitFieldKind) {
  varnik::v1::Value number64, ordered, container, owned, nullRef, halfRef;
  // The number 5 would fit port by its size; the row is refused because the value is of the 64-bit
  // kind, not converted.
  number64.set_number64(5);
  ordered.mutable_ordered()->add_elements()->set_str("x");
  container.mutable_container()->add_elements()->set_str("x");
  owned.mutable_owned()->set_class_name("nat_settings");
  // Calling the mutable accessor marks the reference as present while its table and name stay
  // empty. This is how a null reference is sent, and it is accepted; the half-filled one below,
  // with a table but no name, is not.
  nullRef.mutable_reference();
  halfRef.mutable_reference()->set_table("groups");
  struct {
    varnik::v1::FieldValue field;
    VORNSTATUS code;
  } cases[] = {
      {Field("tags", container), VORN_S_OK},
      {Field("nat", owned), VORN_S_OK},
      {Field("group", nullRef), VORN_S_OK},
      {Field("port", number64), VORN_E_TYPE_MISMATCH},
      {Field("tags", ordered), VORN_E_TYPE_MISMATCH},  // unordered field, ordered value
      {Field("comment", container), VORN_E_TYPE_MISMATCH},
      {Field("rules", owned), VORN_E_TYPE_MISMATCH},  // an ordered field takes a container
      {Field("group", halfRef), VORN_E_NO_NAME},
      {Field("port", varnik::v1::Value()), VORN_E_TYPE_MISMATCH},  // no value at all
  };
  for (const auto& c : cases) {
    // A fresh body for each row, so that fields of earlier rows can't add up and be refused as
    // duplicates.
    varnik::v1::ObjectBody body;
    *body.add_fields() = c.field;
    EXPECT_EQ(CheckBody(body).code(), c.code) << c.field.ShortDebugString();
  }
}

TEST(Validation, RefusesDuplicatesEmptyNamesDeepNestingAndSize) {
  // The two values differ on purpose: the second is refused, rather than replacing the first.
  varnik::v1::ObjectBody twice;
  *twice.add_fields() = Field("comment", Str("a"));
  *twice.add_fields() = Field("comment", Str("b"));
  EXPECT_EQ(CheckBody(twice).code(), VORN_E_INVALID_OBJECT);
  varnik::v1::Value nat;
  nat.mutable_owned()->set_class_name("nat_settings");
  *nat.mutable_owned()->add_fields() = Field("method", Str("a"));
  *nat.mutable_owned()->add_fields() = Field("method", Str("b"));
  varnik::v1::ObjectBody twiceInside;
  *twiceInside.add_fields() = Field("nat", nat);
  // The message is compared, not just the code, because it must lead from the object through the
  // outer field to the inner one that is repeated.
  EXPECT_EQ(CheckBody(twiceInside).message(),
            "object 'h1': field 'nat': field 'method' given twice");
  // An empty body is valid in itself, so only the empty name can cause this refusal.
  EXPECT_EQ(CheckBody(varnik::v1::ObjectBody(), "").code(), VORN_E_NO_NAME);

  // rule.inner takes an owned object of any class: rules inside rules.
  varnik::v1::Value deep;
  // The nest is built from the inside out: each pass puts the rule so far into the inner field of
  // a new one. Starting from one rule, kMaxOwnedDepth + 2 passes give kMaxOwnedDepth + 3 rules;
  // with a limit of 8 that would be 11.
  deep.mutable_owned()->set_class_name("rule");
  for (int i = 0; i < kMaxOwnedDepth + 2; ++i) {
    varnik::v1::Value outer;
    outer.mutable_owned()->set_class_name("rule");
    *outer.mutable_owned()->add_fields() = Field("inner", deep);
    deep = outer;
  }
  // The nest goes in as an element of an ordered list, since rules is an ordered field and would
  // refuse a bare owned value with another code.
  varnik::v1::Value rules;
  *rules.mutable_ordered()->add_elements() = deep;
  varnik::v1::ObjectBody nested;
  *nested.add_fields() = Field("rules", rules);
  EXPECT_EQ(CheckBody(nested).code(), VORN_E_INVALID_OBJECT);

  std::string canonical;
  const auto& schema = test::FixtureSchema();
  // The text alone fills kMaxBodyBytes, so the field name and the tags and lengths around it push
  // the encoded body over the limit.
  varnik::v1::ObjectBody big;
  *big.add_fields() = Field("comment", Str(std::string(kMaxBodyBytes, 'x')));
  EXPECT_EQ(
      ValidateEncoded(schema, "hosts", "h", "host", big.SerializeAsString(), &canonical).code(),
      VORN_E_TOO_LARGE);
  // Each of these bytes has its continuation bit set, so the first varint never ends and the body
  // can't be parsed. Such bytes count as an invalid object.
  EXPECT_EQ(ValidateEncoded(schema, "hosts", "h", "host", "\xff\xff\xff", &canonical).code(),
            VORN_E_INVALID_OBJECT);
}

// "f007": the wide class's field names sort as their numbers do.
std::string WideField(int i) {
  const std::string digits = std::to_string(i);
  // Pads to three digits: 7 gives "f007" and 299 gives "f299". The min keeps the unsigned
  // subtraction from wrapping for longer numbers, so 1000 would give "f1000".
  return "f" + std::string(3 - std::min<size_t>(3, digits.size()), '0') + digits;
}

// A field given twice is told wherever it stands, in a class of more fields
// than the check keeps on the stack, and fields in any order are found.
TEST(Validation, TellsAFieldGivenTwiceInClassesOfAnySize) {
  constexpr int kFields = 300;
  varnik::v1::Schema wide;
  wide.add_tables("wide");
  auto* cls = wide.add_classes();
  cls->set_name("wide");
  cls->set_table("wide");
  // Runs from f299 down to f000, so a field's position in the class is never its place by name; a
  // lookup that mixed up the two would miss or confuse fields.
  for (int i = kFields - 1; i >= 0; --i) {  // defined out of name order
    auto* field = cls->add_fields();
    field->set_name(WideField(i));
    field->set_field_type(1);
  }
  const SchemaIndex schema(wide);
  std::vector<int> inOrder(kFields);
  std::iota(inOrder.begin(), inOrder.end(), 0);
  const std::vector<int> backwards(inOrder.rbegin(), inOrder.rend());
  // 301 entries, with f299 at both of the last two places, so the repeat shows only after every
  // field of the class has been seen.
  std::vector<int> lastAgain = inOrder;
  lastAgain.push_back(kFields - 1);
  struct {
    // The repeats stand side by side (5, 5), apart (10, 11, 200, 10) and around a lower number (3,
    // 2, 3), so a check that compares only neighbours, or relies on rising order, would fail.
    std::vector<int> fields;  // -1: a name the class lacks
    VORNSTATUS code;
    const char* message;
  } cases[] = {
      {inOrder, VORN_S_OK, ""},
      {backwards, VORN_S_OK, ""},
      {lastAgain, VORN_E_INVALID_OBJECT, "object 'w': field 'f299' given twice"},
      {{5, 5}, VORN_E_INVALID_OBJECT, "object 'w': field 'f005' given twice"},
      {{10, 11, 200, 10}, VORN_E_INVALID_OBJECT, "object 'w': field 'f010' given twice"},
      {{3, 2, 3}, VORN_E_INVALID_OBJECT, "object 'w': field 'f003' given twice"},
      {{1, -1}, VORN_E_NO_FIELD, "object 'w': class 'wide' has no field 'g'"},
  };
  for (const auto& c : cases) {
    varnik::v1::ObjectBody body;
    // The name "g" sorts after every "f" name, so the lookup for the missing field runs past the
    // end of the names.
    for (int i : c.fields) *body.add_fields() = Field(i < 0 ? "g" : WideField(i), Str("x"));
    SCOPED_TRACE(::testing::PrintToString(c.fields));
    const Status decoded = ValidateObject(schema, "wide", "w", "wide", body);
    std::string stored;
    const Status encoded =
        ValidateEncoded(schema, "wide", "w", "wide", body.SerializeAsString(), &stored);
    for (const Status& s : {decoded, encoded}) {
      EXPECT_EQ(s.code(), c.code);
      EXPECT_EQ(s.message(), c.message);
    }
  }
}

// Every message inside m, m itself first (mutable, in one fixed order).
void Messages(google::protobuf::Message* m, std::vector<google::protobuf::Message*>* out) {
  out->push_back(m);
  const auto* reflection = m->GetReflection();
  std::vector<const google::protobuf::FieldDescriptor*> fields;
  // ListFields gives only the fields that are set, ordered by field number. Two messages with
  // equal content are thus walked alike, and the same index in both lists means the same place.
  reflection->ListFields(*m, &fields);
  for (const auto* f : fields) {
    if (f->cpp_type() != google::protobuf::FieldDescriptor::CPPTYPE_MESSAGE) continue;
    if (!f->is_repeated()) {
      // The field is known to be set, so this returns the existing message and doesn't add an
      // empty one. The collected pointers lead into m and hold only as long as it lives unchanged.
      Messages(reflection->MutableMessage(m, f), out);
      continue;
    }
    for (int i = 0; i < reflection->FieldSize(*m, f); ++i)
      Messages(reflection->MutableRepeatedMessage(m, f, i), out);
  }
}

TEST(Validation, CanonicalFormDropsUnknownDataAtEveryDepth) {
  const auto& schema = test::FixtureSchema();
  json object = {{"table", "hosts"},
                 {"name", "h1"},
                 {"class", "host"},
                 {"fields", json::parse(R"({"comment": "x",
                     "nat": {"class": "nat_settings", "name": "n", "fields": {"addrs": ["a"]}},
                     "group": {"table": "groups", "name": "all"},
                     "rules": [{"class": "rule", "fields": {"inner": {"class": "rule"}}}]})")}};
  varnik::v1::ObjectRecord rec;
  ASSERT_TRUE(ObjectFromJson(schema, object, &rec).ok());
  // Parsing and serializing once more gives the reference bytes for the comparisons below; the
  // check that follows makes sure that a body without unknown data comes back unchanged.
  varnik::v1::ObjectBody known;
  ASSERT_TRUE(known.ParseFromString(rec.body()));
  const std::string expected = known.SerializeAsString();
  std::string canonical;
  ASSERT_TRUE(ValidateEncoded(schema, "hosts", "h1", "host", expected, &canonical).ok());
  EXPECT_EQ(canonical, expected);

  std::vector<google::protobuf::Message*> places;
  Messages(&known, &places);
  std::set<std::string> kinds;
  for (size_t i = 0; i < places.size(); ++i) {
    // A new copy for each place, so that exactly one message at a time carries unknown data and a
    // failure points to its kind.
    varnik::v1::ObjectBody withUnknown = known;
    std::vector<google::protobuf::Message*> copies;
    Messages(&withUnknown, &copies);
    ASSERT_EQ(copies.size(), places.size());
    auto* place = copies[i];
    kinds.insert(place->GetDescriptor()->name());
    place->GetReflection()->MutableUnknownFields(place)->AddVarint(1000, 7);
    const std::string encoded = withUnknown.SerializeAsString();
    // Makes sure the unknown field really reached the bytes. Without this, the comparison below
    // would also hold if nothing had been added.
    ASSERT_NE(encoded, expected);
    // Unknown data is no reason to refuse a body: it must be accepted, and only the canonical form
    // leaves the data out.
    ASSERT_TRUE(ValidateEncoded(schema, "hosts", "h1", "host", encoded, &canonical).ok());
    EXPECT_EQ(canonical, expected) << "unknown data in a " << place->GetDescriptor()->name();
  }
  // Every kind of message a body is made of had its turn.
  EXPECT_EQ(kinds, (std::set<std::string>{"ObjectBody", "FieldValue", "Value", "OwnedObject",
                                          "Reference", "Container"}));
}

}  // namespace
}  // namespace varnik::server
