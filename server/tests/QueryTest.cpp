#include <gtest/gtest.h>

#include "Fixture.h"
#include "core/Query.h"

namespace varnik::server {
namespace {

using test::Field;
using test::Str;

TEST(Pattern, StarMatchesAnyRun) {
  struct {
    std::vector<std::string> pieces;
    const char* text;
    bool match;
  } cases[] = {
      {{"web"}, "web", true},         {{"web"}, "web1", false},
      {{"web", ""}, "web-01", true},  {{"", "01"}, "web-01", true},
      {{"", ""}, "", true},           {{"a", "b", "c"}, "abc", true},
      {{"a", "b", "c"}, "ac", false}, {{"ab", "ba"}, "aba", false},
      {{"a", "a", "a"}, "aaa", true}, {{"a", "a", "a"}, "aa", false},
      {{"x", "y", "y"}, "xyy", true},
  };
  for (const auto& c : cases) EXPECT_EQ(Pattern(c.pieces).Matches(c.text), c.match) << c.text;
}

struct Subject {
  std::string name = "alpha";
  std::string cls = "host";
  varnik::v1::ObjectBody body;
};

Subject Sample() {
  Subject s;
  *s.body.add_fields() = Field("color", Str("red"));
  *s.body.add_fields() = Field("comment", Str("it's *50% off*"));
  varnik::v1::Value tags;
  *tags.mutable_container()->add_elements() = Str("dmz");
  *tags.mutable_container()->add_elements() = Str("web");
  *s.body.add_fields() = Field("tags", tags);
  varnik::v1::Value port;
  port.set_number(-5);
  *s.body.add_fields() = Field("port", port);
  varnik::v1::Value rules;
  auto* rule = rules.mutable_ordered()->add_elements()->mutable_owned();
  rule->set_class_name("rule");
  rule->set_name("r1");
  *rule->add_fields() = Field("action", Str("drop"));
  *s.body.add_fields() = Field("rules", rules);
  return s;
}

bool Evaluate(const std::string& text, const Subject& s) {
  std::unique_ptr<Query> q;
  Status st = Query::Parse(text, &q);
  EXPECT_TRUE(st.ok()) << text << ": " << st.message();
  return q && q->Matches(test::FixtureSchema(), s.name, s.cls, &s.body);
}

TEST(Query, EvaluatesAgainstNamesClassesAndFields) {
  const Subject s = Sample();
  struct {
    const char* query;
    bool match;
  } cases[] = {
      {"name='a*' && !(color='red')", false},
      {"name='a*' && !(color='blue')", true},
      {"name = 'al*' || class = 'x'", true},
      {"class='host' && name!='beta'", true},
      {"!name='alpha'", false},
      {"name='x' || name='y' && class='host'", false},  // && binds tighter
      {"(name='x' || name='alpha') && class='host'", true},
      {"tags='web'", true},    // any element
      {"tags!='dmz'", false},  // no element may match
      {"tags='*'", true},
      {"port='-5'", true},
      {"enabled='true'", true},       // schema default
      {"nat.method='hide'", true},    // default owned object, default field
      {"rules.action='drop'", true},  // owned objects in an ordered container
      {"rules.name='r1' && rules.class='rule'", true},
      {"count='*'", false},    // no value, no default
      {"members='*'", false},  // not a field of this class
      {R"(comment='it\'s \*50% off\*')", true},
      {R"(comment="it's *")", true},
      {R"(comment='*\*')", true},
      {R"(comment='*\\*')", false},
      {"big='-9000000000'", true},
      {"group='all'", true},  // a reference by its object's name
  };
  for (const auto& c : cases) EXPECT_EQ(Evaluate(c.query, s), c.match) << c.query;
}

TEST(Query, MalformedTextGivesPosition) {
  struct {
    const char* query;
    const char* where;
  } cases[] = {
      {"name=", "position 6 (the end): expected a quoted pattern"},
      {"name='a", "position 6 (near \"'a\"): the pattern opened here has no closing quote"},
      {"name='a' &&", "position 12 (the end)"},
      {"name='a' & x='b'", "position 10 (near \"& x='b'\"): expected '&&', '||' or the end"},
      {"(name='a'", "expected ')' to close the '(' at position 1"},
      {"name=='a'", "position 6"},
      {"name ~ 'a'", "position 6 (near \"~ 'a'\"): expected '=' or '!=' after 'name'"},
      {"='a'", "position 1"},
      {"a.='x'", "expected a field name after '.'"},
      {R"(name='\q')", "position 7 (near \"\\q'\"): unknown escape"},
      // The quoted part is cut between characters: 5 of the 6 two-byte ones fit.
      {"name='a' x\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9",
       "position 10 (near \"x\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\")"},
      {"name='\xC3'", "not valid UTF-8"},
      {"", ""},
  };
  for (const auto& c : cases) {
    std::unique_ptr<Query> q;
    Status s = Query::Parse(c.query, &q);
    EXPECT_EQ(s.code(), VORN_E_QUERY_SYNTAX) << c.query;
    EXPECT_NE(s.message().find(c.where), std::string::npos) << c.query << " -> " << s.message();
  }
  std::unique_ptr<Query> q;
  EXPECT_EQ(Query::Parse(std::string(1000, '(') + "name='a'" + std::string(1000, ')'), &q).code(),
            VORN_E_QUERY_SYNTAX);
}

TEST(Query, NamePrefixOnlyWhenEveryMatchHasIt) {
  struct {
    const char* query;
    const char* prefix;
    bool fields;
  } cases[] = {
      {"name='web*'", "web", false},
      {"name='web-01'", "web-01", false},
      {"name='*web'", "", false},
      {"name='ab*' && color='red'", "ab", true},
      {"name='abc*' || name='abd*'", "ab", false},
      {"name='abc*' || class='x'", "", false},
      {"!(name='abc*')", "", false},
      {"name!='abc*'", "", false},
      {R"(name='a\*b*')", "a*b", false},
  };
  for (const auto& c : cases) {
    std::unique_ptr<Query> q;
    ASSERT_TRUE(Query::Parse(c.query, &q).ok()) << c.query;
    EXPECT_EQ(q->NamePrefix(), c.prefix) << c.query;
    EXPECT_EQ(q->NeedsFields(), c.fields) << c.query;
  }
}

}  // namespace
}  // namespace varnik::server
