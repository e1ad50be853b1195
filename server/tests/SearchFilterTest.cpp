/*
 * Checks how SearchFilter decides from an object's name, class and serialized body whether a text
 * search could match it. The helper MayMatch builds a filter on the fixture schema and asks it
 * about one object. HeldHost supplies a body with fields set, while an empty body leaves the
 * class's defaults to be searched. The filter may say yes too often but must not miss a match, so
 * a body it cannot read counts as a candidate.
 */
#include <gtest/gtest.h>

#include "Fixture.h"
#include "core/SearchFilter.h"

namespace varnik::server {
namespace {

using test::Field;
using test::Str;
namespace v1 = varnik::v1;

// O, F and V choose where the text is looked for and combine with |. W asks for a whole value
// instead of a part of one, and C for the exact case.
constexpr uint32_t O = SearchFilter::kObjects, F = SearchFilter::kFields, V = SearchFilter::kValues,
                   W = SearchFilter::kWhole, C = SearchFilter::kCase;

bool MayMatch(const std::string& text, uint32_t flags, const std::string& name,
              const std::string& cls, const v1::ObjectBody& body) {
  std::unique_ptr<SearchFilter> filter;
  EXPECT_TRUE(SearchFilter::Make(test::FixtureSchema(), text, flags, &filter).ok());
  return filter && filter->MayMatch(name, cls, body.SerializeAsString());
}

v1::ObjectBody HeldHost() {
  v1::ObjectBody body;
  v1::Value tags;
  *tags.mutable_container()->add_elements() = Str("dmz");
  *tags.mutable_container()->add_elements() = Str("tls");
  *body.add_fields() = Field("tags", tags);
  v1::Value group;
  group.mutable_reference()->set_table("groups");
  group.mutable_reference()->set_name("g1");
  *body.add_fields() = Field("group", group);
  v1::Value port;
  port.set_number(-8080);
  *body.add_fields() = Field("port", port);
  // "static" sits two owned objects deep, in a nat_settings inside a rule, so it is found only by
  // descending through both. Assigning a message copies it: inner must be complete before it goes
  // into rule, and rule before it goes into rules.
  v1::Value rules, rule, inner;
  rule.mutable_owned()->set_class_name("rule");
  *rule.mutable_owned()->add_fields() = Field("action", Str("drop"));
  inner.mutable_owned()->set_class_name("nat_settings");
  *inner.mutable_owned()->add_fields() = Field("method", Str("static"));
  *rule.mutable_owned()->add_fields() = Field("inner", inner);
  *rules.mutable_ordered()->add_elements() = rule;
  *body.add_fields() = Field("rules", rules);
  return body;
}

// Every object the editor's rule matches must be a candidate; the cases
// that must not be one show that the filter filters.
TEST(SearchFilter, GivesWhatTheEditorsRuleCouldMatch) {
  const v1::ObjectBody empty, held = HeldHost();
  // "blue" stands in color's list of valid values and still must not match, as that list is not a
  // value of the object.
  struct {
    const char* what;
    std::string text;
    uint32_t flags;
    std::string name;
    const v1::ObjectBody& body;
    bool candidate;
  } cases[] = {
      {"object name, case ignored", "lph", O, "ALPHA", empty, true},
      {"object name, other text", "beta", O | F | V, "alpha", empty, false},
      {"name not asked for", "alpha", F | V, "alpha", empty, false},
      {"kelvin sign lowers to k", "kilo", O, "\xE2\x84\xAAilo", empty, true},
      {"field name of the class", "enab", F, "a", empty, true},
      {"field name of a default owned class", "addrs", F, "a", empty, true},
      {"field name of a held owned object", "inner", F, "a", held, true},
      {"field name nowhere", "nosuch", F, "a", held, false},
      {"default string", "none", V, "a", empty, true},
      {"default of a default owned object", "hide", V, "a", empty, true},
      {"default boolean", "true", V, "a", empty, true},
      {"zero of an unheld number", "0", V | W, "a", empty, true},
      {"held number, not the default", "-8080", V, "a", held, true},
      {"container element", "tls", V, "a", held, true},
      {"whole refuses part of an element", "tl", V | W, "a", held, false},
      {"reference text", "g1 ('groups' table)", V | W, "a", held, true},
      {"owned element's field", "drop", V, "a", held, true},
      {"nested owned object's field", "static", V, "a", held, true},
      {"case counts", "DROP", V | C, "a", held, false},
      {"a value nowhere", "blue", V, "a", held, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(MayMatch(c.text, c.flags, c.name, "host", c.body), c.candidate) << c.what;
}

TEST(SearchFilter, LeavesUndecidableTextsAndBodiesToTheEditor) {
  std::unique_ptr<SearchFilter> filter;
  // Ignoring case would mean folding the é, which Make refuses to do; with kCase the same text
  // needs no folding and is accepted.
  EXPECT_EQ(SearchFilter::Make(test::FixtureSchema(), "\xC3\xA9t\xC3\xA9", V, &filter).code(),
            VORN_E_INVALIDARG);
  ASSERT_TRUE(SearchFilter::Make(test::FixtureSchema(), "\xC3\xA9t\xC3\xA9", V | C, &filter).ok());
  // An empty body is well formed, so the defaults decide and the answer can be no. The bytes in
  // the last check announce five bytes of content and bring one, so they do not parse.
  EXPECT_FALSE(filter->MayMatch("a", "host", ""));
  // A body that does not read as the server writes it is a candidate.
  EXPECT_TRUE(filter->MayMatch("a", "host", "\x0a\x05\x0a"));
}

}  // namespace
}  // namespace varnik::server
