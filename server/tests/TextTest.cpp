/*
 * Checks the UTF-8 helpers against tables of byte strings: validity and repair, cutting at a byte
 * limit, and the shortened form of names. The sample characters take 2, 3 and 4 bytes, so a limit
 * can fall inside characters of different lengths. Limits count bytes, not characters.
 */
#include <gtest/gtest.h>

#include "core/Text.h"

namespace varnik::server {
namespace {

const std::string kE = "\xC3\xA9";             // é, 2 bytes
const std::string kEuro = "\xE2\x82\xAC";      // €, 3 bytes
const std::string kClef = "\xF0\x9D\x84\x9E";  // 𝄞, 4 bytes

// Repair puts one '?' for each refused byte, not one for each broken character, so the text keeps
// its length in bytes.
TEST(Text, ValidUtf8RefusesBrokenOverlongAndSurrogateForms) {
  struct {
    std::string text;
    bool valid;
    std::string repaired;
  } cases[] = {
      {"plain", true, "plain"},
      {kE + kEuro + kClef, true, kE + kEuro + kClef},
      {"a\xC3", false, "a?"},                    // cut after the lead byte
      {kEuro.substr(0, 2) + "b", false, "??b"},  // cut 3-byte character
      {"\xC0\xAF", false, "??"},                 // overlong '/'
      {"\xED\xA0\x80", false, "???"},            // surrogate
      {"\xF4\x90\x80\x80", false, "????"},       // above U+10FFFF
      {"\x80x", false, "?x"},                    // stray continuation byte
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsValidUtf8(c.text), c.valid) << c.repaired;
    EXPECT_EQ(ValidUtf8(c.text), c.repaired);
  }
}

TEST(Text, CutsOnlyBetweenCharacters) {
  // With max 5, x and é end at byte 3 and € would end at byte 6, so the cut falls back to 3 bytes.
  const std::string text = "x" + kE + kEuro + kClef;  // 1 + 2 + 3 + 4 bytes
  struct {
    size_t max;
    std::string cut;
  } cases[] = {
      {0, ""},
      {1, "x"},
      {2, "x"},
      {3, "x" + kE},
      {5, "x" + kE},
      {6, "x" + kE + kEuro},
      {9, "x" + kE + kEuro},
      {10, text},
      {50, text},
  };
  for (const auto& c : cases) EXPECT_EQ(CutAtCharBoundary(text, c.max), c.cut) << c.max;
}

TEST(Text, BoundedNamesEndInDotsAndStayValid) {
  EXPECT_EQ(Bounded("short"), "short");
  EXPECT_EQ(Bounded(std::string(kMaxQuotedBytes, 'n')), std::string(kMaxQuotedBytes, 'n'));
  // The dots come on top of the limit: the result is kMaxQuotedBytes + 3 bytes long.
  EXPECT_EQ(Bounded(std::string(1 << 20, 'n')), std::string(kMaxQuotedBytes, 'n') + "...");
  // 199 ASCII bytes and then a 2-byte character: the character is dropped whole.
  const std::string straddling = std::string(kMaxQuotedBytes - 1, 'n') + kE + "tail";
  EXPECT_EQ(Bounded(straddling), std::string(kMaxQuotedBytes - 1, 'n') + "...");
  // The limit of 10 covers "bad?" and six n's.
  EXPECT_EQ(Bounded("bad\xFF" + std::string(300, 'n'), 10), "bad?nnnnnn...");
  EXPECT_EQ(Bounded(kClef + kClef, 5), kClef + "...");
}

}  // namespace
}  // namespace varnik::server
