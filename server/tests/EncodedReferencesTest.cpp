/*
 * Checks that references read straight from an object body's encoded bytes match those found by
 * decoding it, and that the collection holding the decoded ones sorts and compares properly. The
 * byte reader also tells whether the bytes were plain; when they were not, its targets are not to
 * be relied on and decoding has to do the work. Bodies come from the protobuf serializer where it
 * can write them, and from hand-built bytes where a case needs a form it would not write.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "Fixture.h"
#include "core/EncodedReferences.h"
#include "core/ReferenceTargets.h"
#include "core/Validator.h"

namespace varnik::server {
namespace {

using test::Field;
using test::Str;
namespace v1 = varnik::v1;

// Two empty texts make the null reference.
v1::Value Ref(const std::string& table, const std::string& name) {
  v1::Value v;
  v.mutable_reference()->set_table(table);
  v.mutable_reference()->set_name(name);
  return v;
}

v1::Value Owning(const std::string& cls, const v1::FieldValue& field) {
  v1::Value v;
  v.mutable_owned()->set_name("inside");
  v.mutable_owned()->set_class_name(cls);
  *v.mutable_owned()->add_fields() = field;
  return v;
}

// Returns strings of its own, so the result outlives the bytes; the first test passes a temporary.
std::vector<std::pair<std::string, std::string>> Read(const std::string& bytes, bool* plain) {
  std::vector<EncodedTarget> views;
  *plain = CollectEncodedTargets(bytes, &views);
  return {views.begin(), views.end()};
}

// References at every depth come out as decoding finds them, and null ones
// not at all.
TEST(EncodedReferences, ReadsEveryReferenceThatDecodingFinds) {
  v1::ObjectBody body;
  *body.add_fields() = Field("group", Ref("groups", "top"));
  *body.add_fields() = Field("comment", Str("groups/not-a-reference"));
  v1::Value number;
  number.set_number64(-5);
  *body.add_fields() = Field("size", number);
  v1::Value members;
  *members.mutable_container()->add_elements() = Ref("groups", "in-container");
  *members.mutable_container()->add_elements() = Ref("", "");  // null
  *members.mutable_container()->add_elements() = Owning("rule", Field("to", Ref("hosts", "deep")));
  *body.add_fields() = Field("members", members);
  v1::Value rules;
  *rules.mutable_ordered()->add_elements() =
      Owning("rule", Field("inner", Owning("rule", Field("to", Ref("hosts", "deeper")))));
  *body.add_fields() = Field("rules", rules);
  *body.add_fields() = Field("empty", v1::Value());

  bool plain = false;
  // The reader promises no order, so its result is sorted before the comparison. The decoded side
  // is not sorted here, so the comparison also needs CollectReferenceTargets to leave its targets
  // in order.
  auto read = Read(body.SerializeAsString(), &plain);
  ASSERT_TRUE(plain);
  ReferenceTargets decoded;
  CollectReferenceTargets(body, &decoded);
  std::sort(read.begin(), read.end());
  EXPECT_EQ(read,
            (std::vector<std::pair<std::string, std::string>>(decoded.begin(), decoded.end())));
  // The four are top, in-container, deep and deeper. The count catches both sides missing the same
  // one, which equality alone would let through.
  EXPECT_EQ(read.size(), 4u);
}

// In order by table, then name, each once, however they were added; a
// table and name are kept apart though their texts are stored end to end.
TEST(ReferenceTargets, SortedEachOnceWithTablesAndNamesApart) {
  using Target = std::pair<std::string, std::string>;
  auto sorted = [](std::initializer_list<Target> added) {
    ReferenceTargets targets;
    for (const auto& [table, name] : added) targets.Add(table, name);
    targets.Sort();
    return targets;
  };
  // Six go in and five come out, as hosts/b is there twice. The pairs ab/c and a/bc both read
  // "abc" end to end, so they stay distinct only if the boundary is kept.
  const ReferenceTargets targets = sorted(
      {{"hosts", "b"}, {"groups", "z"}, {"hosts", "a"}, {"ab", "c"}, {"hosts", "b"}, {"a", "bc"}});
  const std::vector<Target> expected = {
      {"a", "bc"}, {"ab", "c"}, {"groups", "z"}, {"hosts", "a"}, {"hosts", "b"}};
  EXPECT_EQ(std::vector<Target>(targets.begin(), targets.end()), expected);
  EXPECT_EQ(targets.size(), expected.size());

  // Equality must not depend on the order of adding. In the second comparison a/bc stands twice in
  // place of ab/c, which leaves four targets against five.
  EXPECT_EQ(targets,
            sorted({{"a", "bc"}, {"hosts", "b"}, {"groups", "z"}, {"hosts", "a"}, {"ab", "c"}}));
  EXPECT_FALSE(targets ==
               sorted({{"a", "bc"}, {"hosts", "b"}, {"groups", "z"}, {"hosts", "a"}, {"a", "bc"}}));

  // Added to after sorting, and sorted again: the targets of both.
  ReferenceTargets more = targets;
  // One new target and one already there, so the size grows by one; the empty table sorts before
  // all others.
  more.Add("", "x");
  more.Add("hosts", "a");
  more.Sort();
  ASSERT_EQ(more.size(), expected.size() + 1);
  EXPECT_EQ(*more.begin(), ReferenceTarget("", "x"));
}

// Field n of a message, holding bytes: its tag and length, then the bytes.
std::string Delimited(int n, const std::string& bytes) {
  // Wire type 2 means length-delimited. The tag is written as a single byte, which holds for field
  // numbers up to 15 only.
  std::string out(1, static_cast<char>(n << 3 | 2));
  // The length is a varint, lowest seven bits first, with the high bit set while more follow: 300
  // gives 0xAC, then 0x02. The test at the loop's end lets a length of 0 still write its one byte.
  for (size_t size = bytes.size();; size >>= 7) {
    out += static_cast<char>((size & 0x7F) | (size > 0x7F ? 0x80 : 0));
    if (size <= 0x7F) break;
  }
  return out + bytes;
}

// ObjectBody{fields: FieldValue{field: "group", value}} and more after it.
std::string Body(const std::string& value, const std::string& more = "") {
  // The extra bytes land inside the same FieldValue, behind its value, not behind the whole body.
  return Delimited(1, Delimited(1, "group") + Delimited(2, value) + more);
}

// Bytes that decoding would merge, replace or keep as unknown are left to it.
TEST(EncodedReferences, LeavesWhatIsNotPlainToDecoding) {
  const std::string ref = Delimited(1, "groups") + Delimited(2, "g");
  v1::Value nested = Ref("hosts", "bottom");
  // Runs kMaxOwnedDepth + 1 times, one level more than the bound.
  for (int i = 0; i <= kMaxOwnedDepth; ++i) nested = Owning("rule", Field("inner", nested));
  v1::ObjectBody deep;
  *deep.add_fields() = Field("rules", nested);
  // Where decoding succeeds, a later kind replaces an earlier one and a later table wins, so a
  // reader reporting each reference as it meets it could be wrong. The truncated body keeps 12 of
  // 24 bytes: its header promises 22 more and 10 are left, so decoding fails too.
  const struct {
    const char* what;
    std::string bytes;
    bool decodes;
  } cases[] = {
      {"a value of two kinds", Body(Delimited(8, ref) + Delimited(1, "text")), true},
      {"a reference with its table twice", Body(Delimited(8, Delimited(1, "x") + ref)), true},
      {"an unknown field", Body(Delimited(8, ref), "\x18\x01"), true},
      {"owned objects nested past the bound", deep.SerializeAsString(), true},
      {"a truncated body", Body(Delimited(8, ref)).substr(0, 12), false},
  };
  bool plain = false;
  // Shows that the hand-built form is plain by itself, so each case below is turned down for its
  // own twist.
  Read(Body(Delimited(8, ref)), &plain);
  EXPECT_TRUE(plain) << "the plain form of the cases";
  for (const auto& c : cases) {
    v1::ObjectBody decoded;
    EXPECT_EQ(decoded.ParseFromString(c.bytes), c.decodes) << c.what;
    Read(c.bytes, &plain);
    EXPECT_FALSE(plain) << c.what;
  }
}

}  // namespace
}  // namespace varnik::server
