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

// The decoded evaluation, checked against the one on the encoded bytes.
bool Evaluate(const std::string& text, const Subject& s, const std::string& encoded) {
  std::unique_ptr<Query> q;
  Status st = Query::Parse(text, &q);
  EXPECT_TRUE(st.ok()) << text << ": " << st.message();
  if (!q) return false;
  const bool decoded = q->Matches(test::FixtureSchema(), s.name, s.cls, &s.body);
  EXPECT_EQ(q->MatchesEncoded(test::FixtureSchema(), s.name, s.cls, encoded), decoded) << text;
  return decoded;
}

bool Evaluate(const std::string& text, const Subject& s) {
  return Evaluate(text, s, s.body.SerializeAsString());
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

// Encodings protobuf reads but the server's encoder never writes: the byte
// evaluation must give what the decoded body gives.
TEST(Query, EncodedFormsOutsideThePlainOneMatchAsDecoded) {
  auto bytes = [](std::initializer_list<int> b) { return std::string(b.begin(), b.end()); };
  const std::string sample = Sample().body.SerializeAsString();
  // FieldValue "port" (0a 04 'port'), then its value as given.
  auto port = [&](std::string value) {
    std::string fv = bytes({0x0a, 4, 'p', 'o', 'r', 't'}) + value;
    return bytes({0x0a, static_cast<int>(fv.size())}) + fv;
  };
  const std::string seven = bytes({0x18, 14}), nine = bytes({0x18, 18});  // sint32 7 and 9
  const struct {
    const char* what;
    std::string encoded;
  } cases[] = {
      {"the plain form", port(bytes({0x12, 2}) + seven)},
      {"a field twice: the first counts", sample + port(bytes({0x12, 2}) + seven)},
      {"a field number no body has, first", bytes({0x10, 1}) + sample},
      {"a value's kind twice: the last wins", port(bytes({0x12, 4}) + seven + nine)},
      {"a FieldValue's value twice: merged",
       port(bytes({0x12, 2}) + seven + bytes({0x12, 2}) + nine)},
      {"a FieldValue's value before its name",
       bytes({0x0a, 10, 0x12, 2}) + seven + bytes({0x0a, 4, 'p', 'o', 'r', 't'})},
      {"a FieldValue without a value", port("")},
      {"a number sent as a string", port(bytes({0x12, 3, 0x0a, 1, '7'}))},
      {"cut short", bytes({0x0a, 0x7f, 0x0a})},
  };
  for (const auto& c : cases) {
    Subject t = Sample();
    const bool parsed = t.body.ParseFromString(c.encoded);
    for (const char* query : {"port='7'", "port='9'", "port='0'", "port=''", "color='red'",
                              "tags='web'", "rules.action='drop'", "enabled='true'"}) {
      std::unique_ptr<Query> q;
      ASSERT_TRUE(Query::Parse(query, &q).ok());
      const bool decoded = parsed && q->Matches(test::FixtureSchema(), t.name, t.cls, &t.body);
      EXPECT_EQ(q->MatchesEncoded(test::FixtureSchema(), t.name, t.cls, c.encoded), decoded)
          << c.what << ": " << query;
    }
  }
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
