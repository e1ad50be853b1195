// A write's body read in place: only bytes that decoding and encoding again
// would give back unchanged are taken as canonical, and a body is checked
// the same, with the same refusals, whichever way it is read.
#include <gtest/gtest.h>

#include <random>

#include "Fixture.h"
#include "core/CanonicalBody.h"
#include "core/Validator.h"

namespace varnik::server {
namespace {

using test::Field;
using test::Str;
namespace v1 = varnik::v1;

// A host with every kind of value, defaults inside the oneof included.
v1::ObjectBody EveryKind() {
  v1::ObjectBody body;
  auto add = [&body](const std::string& name, const v1::Value& v) {
    *body.add_fields() = Field(name, v);
  };
  add("comment", Str("über"));
  add("color", Str("red"));
  add("label", Str(""));
  v1::Value v;
  v.set_number(80);
  add("port", v);
  v.set_unumber(0);
  add("count", v);
  v.set_number64(-9000000000);
  add("big", v);
  v.set_unumber64(UINT64_MAX);
  add("ubig", v);
  v.set_boolean(false);
  add("enabled", v);
  v1::Value nat;
  nat.mutable_owned()->set_class_name("nat_settings");
  auto* addrs = nat.mutable_owned()->add_fields();
  addrs->set_field("addrs");
  addrs->mutable_value()->mutable_container()->add_elements()->set_str("10.0.0.1");
  addrs->mutable_value()->mutable_container()->add_elements()->set_str("");
  add("nat", nat);
  v1::Value group;
  group.mutable_reference()->set_table("groups");
  group.mutable_reference()->set_name("all");
  add("group", group);
  v1::Value tags;
  tags.mutable_container();
  add("tags", tags);
  v1::Value rules;
  auto* rule = rules.mutable_ordered()->add_elements()->mutable_owned();
  rule->set_name("r1");
  rule->set_class_name("rule");
  rule->add_fields()->set_field("inner");
  rule->mutable_fields(0)->mutable_value()->mutable_owned()->set_class_name("rule");
  add("rules", rules);
  return body;
}

// Bytes of one length-delimited field: tag, length, payload.
std::string Len(char tag, const std::string& payload) {
  return std::string(1, tag) + static_cast<char>(payload.size()) + payload;
}

TEST(CanonicalBody, EncodedMessagesAreCanonical) {
  v1::ObjectBody nullRef;
  nullRef.add_fields()->set_field("group");
  nullRef.mutable_fields(0)->mutable_value()->mutable_reference();
  v1::ObjectBody noValue;
  noValue.add_fields()->set_field("port");
  for (const v1::ObjectBody& body : {EveryKind(), nullRef, noValue, v1::ObjectBody()})
    EXPECT_TRUE(IsCanonicalBody(body.SerializeAsString())) << body.ShortDebugString();
}

TEST(CanonicalBody, OtherEncodingsOfABodyAreNot) {
  const std::string value = Len(0x12, Len(0x0A, "x"));  // FieldValue.value = str "x"
  const std::string name = Len(0x0A, "comment");
  const struct {
    const char* what;
    std::string body;
  } cases[] = {
      {"value before name", Len(0x0A, value + name)},
      {"name twice", Len(0x0A, name + name + value)},
      {"empty name written", Len(0x0A, Len(0x0A, "") + value)},
      {"unknown field", Len(0x0A, name + value + "\x18\x01")},
      {"two kinds in one value", Len(0x0A, name + Len(0x12, Len(0x0A, "x") + "\x18\x02"))},
      {"boolean 2", Len(0x0A, Len(0x0A, "enabled") + Len(0x12, std::string("\x10\x02", 2)))},
      {"number past 32 bits",
       Len(0x0A, Len(0x0A, "port") + Len(0x12, std::string("\x18\x80\x80\x80\x80\x10", 6)))},
      {"varint longer than needed",
       Len(0x0A, Len(0x0A, "port") + Len(0x12, std::string("\x18\x82\x00", 3)))},
      {"tag longer than needed",
       Len(0x0A, std::string("\x8A\x00", 2) + static_cast<char>(7) + "comment" + value)},
      {"length longer than needed", std::string("\x0A", 1) +
                                        static_cast<char>(0x80 | (name.size() + value.size())) +
                                        std::string(1, '\0') + name + value},
      {"owned class before its name",
       Len(0x0A,
           Len(0x0A, "nat") + Len(0x12, Len(0x3A, Len(0x12, "nat_settings") + Len(0x0A, "n"))))},
  };
  for (const auto& c : cases) {
    v1::ObjectBody decoded;
    ASSERT_TRUE(decoded.ParseFromString(c.body)) << c.what;
    decoded.DiscardUnknownFields();
    ASSERT_NE(decoded.SerializeAsString(), c.body) << c.what << ": the case is canonical";
    EXPECT_FALSE(IsCanonicalBody(c.body)) << c.what;
  }
  // Not UTF-8: decoding refuses it, so the check leaves it to decoding.
  const std::string notUtf8 = Len(0x0A, name + Len(0x12, Len(0x0A, "\xC3")));
  EXPECT_FALSE(IsCanonicalBody(notUtf8));
  std::string stored;
  EXPECT_EQ(ValidateEncoded(test::FixtureSchema(), "hosts", "h1", "host", notUtf8, &stored).code(),
            VORN_E_INVALID_OBJECT);
}

struct Checked {
  Status status;
  std::string stored;
  ReferenceTargets targets;
};

// What ValidateEncoded gives, and what decoding the body first gives.
Checked InPlace(const std::string& bytes) {
  Checked c;
  c.status =
      ValidateEncoded(test::FixtureSchema(), "hosts", "h1", "host", bytes, &c.stored, &c.targets);
  return c;
}

Checked Decoded(const std::string& bytes) {
  Checked c;
  v1::ObjectBody body;
  if (!body.ParseFromString(bytes)) {
    c.status = Status(VORN_E_INVALID_OBJECT, "object 'h1': the field data cannot be decoded");
    return c;
  }
  c.status = ValidateObject(test::FixtureSchema(), "hosts", "h1", "host", body, &c.targets);
  body.DiscardUnknownFields();
  if (c.status.ok()) body.SerializeToString(&c.stored);
  return c;
}

// Bodies near a valid one, changed a byte or a few at a time: whatever is
// taken as canonical decodes and encodes back to itself, and every body is
// accepted or refused as decoding it would.
TEST(CanonicalBody, BodiesAreCheckedAsDecodingChecksThem) {
  const std::string valid = EveryKind().SerializeAsString();
  ASSERT_TRUE(InPlace(valid).status.ok()) << InPlace(valid).status.message();
  std::mt19937 random(20270103);
  int canonicalSeen = 0, refusedSeen = 0;
  for (int round = 0; round < 4000; ++round) {
    std::string bytes = valid;
    const int changes = 1 + static_cast<int>(random() % 3);
    for (int k = 0; k < changes && !bytes.empty(); ++k) {
      const size_t at = random() % bytes.size();
      switch (random() % 4) {
        case 0:
          bytes[at] = static_cast<char>(random());
          break;
        case 1:
          bytes.insert(bytes.begin() + at, static_cast<char>(random()));
          break;
        case 2:
          bytes.erase(at, 1 + random() % 3);
          break;
        default:
          bytes[at] = static_cast<char>(bytes[at] ^ (1 << (random() % 8)));
      }
    }
    if (IsCanonicalBody(bytes)) {
      ++canonicalSeen;
      v1::ObjectBody decoded;
      ASSERT_TRUE(decoded.ParseFromString(bytes)) << round;
      ASSERT_EQ(decoded.SerializeAsString(), bytes) << round;
    }
    const Checked inPlace = InPlace(bytes), decoded = Decoded(bytes);
    refusedSeen += !decoded.status.ok();
    ASSERT_EQ(inPlace.status.code(), decoded.status.code()) << round;
    ASSERT_EQ(inPlace.status.message(), decoded.status.message()) << round;
    if (!decoded.status.ok()) continue;
    ASSERT_EQ(inPlace.stored, decoded.stored) << round;
    ASSERT_EQ(inPlace.targets, decoded.targets) << round;
  }
  // Both ways of reading, and refusals, had their share.
  EXPECT_GT(canonicalSeen, 100);
  EXPECT_GT(refusedSeen, 100);
}

}  // namespace
}  // namespace varnik::server
