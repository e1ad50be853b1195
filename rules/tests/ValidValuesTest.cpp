/*
 * Pins down how one kind of valid-values text is read in four ways: SplitValidValues cuts it into
 * pieces, while Bounds, WordList and ClassList each make a rule of it. A text that a rule cannot
 * use restricts nothing, so most tables hold such inputs beside the ordinary ones. The tables
 * print the input text when a case fails.
 */
#include <gtest/gtest.h>

#include "rules/ValidValues.h"

namespace varnik::rules {
namespace {

using Items = std::vector<std::string>;

TEST(ValidValues, SplitsAtBracesCommasAndTildesKeepingPiecesAsCut) {
  struct Case {
    const char* text;
    Items items;
  };
  const Case cases[] = {
      {"{red,green,blue}", {"red", "green", "blue"}},
      {"1~100", {"1", "100"}},
      {"{1~100}", {"1", "100"}},
      {"{a,,b}~", {"a", "b"}},
      {"{ x ,NULL}", {" x ", "NULL"}},
      {"", {}},
      {"{}", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(SplitValidValues(c.text), c.items) << c.text;
}

TEST(ValidValues, BoundsApplyOnlyWhenWrittenInDigitsAlone) {
  struct Case {
    const char* text;
    int64_t value;
    bool admitted;
  };
  // Each end stands alone: in {-5~5} the -5 is not all digits, so there is no lower bound and -100
  // passes, while 6 still exceeds the upper 5. A single number such as {10} is a lower bound only.
  // Twenty nines do not fit in 64 bits and bound nothing.
  const Case cases[] = {
      {"{0~32}", 0, true},   {"{0~32}", 32, true},       {"{0~32}", 33, false},
      {"{0~32}", -1, false}, {"{0~32}", 99999, false},   {"1~255", 0, false},
      {"{10}", 9, false},    {"{10}", 1 << 30, true},    {"{-5~5}", -100, true},
      {"{-5~5}", 6, false},  {"{+5~10}", -3, true},      {"{red,green}", -7, true},
      {"", INT64_MIN, true}, {"{1~x}", INT64_MAX, true}, {"{99999999999999999999~1}", 0, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Bounds::FromText(c.text).Admits(c.value), c.admitted) << c.text << " " << c.value;
  // Exact over the whole unsigned range.
  const Bounds high = Bounds::FromText("{9223372036854775808~18446744073709551615}");
  EXPECT_FALSE(high.Admits(uint64_t{9223372036854775807u}));
  EXPECT_TRUE(high.Admits(uint64_t{18446744073709551615u}));
  // Converted to unsigned, -1 would become 18446744073709551615 and pass, so the sign has to be
  // looked at first.
  EXPECT_FALSE(high.Admits(int64_t{-1}));
}

TEST(ValidValues, WordListsAllowOnlyTheirWordsAndNullAllowsTheEmptyText) {
  struct Case {
    const char* text;
    const char* value;
    bool admitted;
  };
  const Case cases[] = {
      {"{static,hide,none}", "hide", true},
      {"{static,hide,none}", "Hide", false},
      {"{static,hide,none}", "masquerade", false},
      {"{static,hide,none}", "", false},
      {"{static,NULL}", "", true},
      {"{static,NULL}", "NULL", false},
      // no list of words: every string
      {"", "anything", true},
      {"{NULL}", "anything", true},
      {"{1~100}", "anything", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(WordList::FromText(c.text).Admits(c.value), c.admitted) << c.text << " " << c.value;
}

TEST(ValidValues, ClassListsNameEachClassOnceAndSayWhetherNoObjectIsAllowed) {
  ClassList list = ClassList::FromText("{a,NULL,b~c,a}");
  // Unlike in SplitValidValues, a tilde does not cut here: b~c stays one name.
  EXPECT_EQ(list.names, (Items{"a", "b~c"}));
  EXPECT_TRUE(list.Restricts());
  EXPECT_TRUE(list.AllowsNull());

  list = ClassList::FromText("{network_group}");
  EXPECT_EQ(list.names, Items{"network_group"});
  EXPECT_FALSE(list.AllowsNull());

  list = ClassList::FromText("{NULL}");
  // No names are left here, as with the empty text below; Restricts() is what tells the two apart.
  EXPECT_TRUE(list.names.empty());
  EXPECT_TRUE(list.Restricts());
  EXPECT_TRUE(list.AllowsNull());

  list = ClassList::FromText("");
  EXPECT_FALSE(list.Restricts());
  EXPECT_TRUE(list.AllowsNull());
}

}  // namespace
}  // namespace varnik::rules
