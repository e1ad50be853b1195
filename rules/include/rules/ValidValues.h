// What a field's valid-values text allows. The text comes in three forms:
// bounds ("1~100" or "{1~100}"), a list of words ("{red,green,blue}"), and,
// for owned objects and references, a list of class names
// ("{host_plain,network_group,NULL}", where "NULL" allows no object). The
// editor checks entered texts and the server checks written values by these
// same readings.
//
// Threads: plain values; no shared state.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace varnik::rules {

// The text cut at each of "{", ",", "}" and "~", empty pieces dropped and
// the rest kept exactly as cut (no trimming): "{1~100}" gives "1", "100".
std::vector<std::string> SplitValidValues(std::string_view text);

// The bounds of a number field: item 0 of the split text is the lowest and
// item 1 the highest value allowed, both inclusive. A bound applies only when
// it is made of digits alone and fits 64 bits, so "{-5~5}" bounds nothing
// below and a list of words bounds nothing.
class Bounds {
 public:
  Bounds() = default;  // bounds nothing
  static Bounds FromItems(const std::vector<std::string>& items);
  static Bounds FromText(std::string_view text) { return FromItems(SplitValidValues(text)); }

  bool Admits(int64_t value) const;
  bool Admits(uint64_t value) const;

 private:
  std::optional<uint64_t> m_lowest;
  std::optional<uint64_t> m_highest;
};

// The words a string field allows. The text is a list of words when it holds
// no "~" and names at least one word other than "NULL"; then only those
// words are allowed (compared exactly), and the empty text too when "NULL"
// is among them. Any other text (empty, bounds) allows every string.
class WordList {
 public:
  WordList() = default;  // allows every string
  static WordList FromText(std::string_view text);

  bool Restricts() const { return !m_words.empty(); }
  bool Admits(std::string_view text) const;
  const std::vector<std::string>& words() const { return m_words; }

 private:
  std::vector<std::string> m_words;
  bool m_allowsEmpty = false;
};

// The class names of an owned-object or reference field: the text cut at
// "{", "," and "}" ("~" is no delimiter here), empty pieces and "NULL"
// dropped, each name once in the order of first occurrence. The names are
// as written; widening them with their derived classes is the caller's.
struct ClassList {
  static ClassList FromText(std::string_view text);

  std::vector<std::string> names;
  bool namesNull = false;  // "NULL" is among the pieces
  // Some piece was given (a name or "NULL"). An empty text restricts
  // nothing: every class is allowed, and no object at all.
  bool Restricts() const { return namesNull || !names.empty(); }
  // May the field hold no object (a null reference)?
  bool AllowsNull() const { return namesNull || !Restricts(); }
};

}  // namespace varnik::rules
