/*
 * Turns valid-values text into the rules that fields are checked against. Split does the cutting
 * for all three forms; Bounds then reads the first two pieces as numbers, while WordList and
 * ClassList sort the pieces into names and the special "NULL". The results own their strings, so
 * the source text need not outlive them.
 */
#include "rules/ValidValues.h"

#include <algorithm>

#include "rules/DecimalText.h"

namespace varnik::rules {

namespace {

std::vector<std::string> Split(std::string_view text, std::string_view delimiters) {
  std::vector<std::string> pieces;
  size_t start = 0;
  // A trailing delimiter leaves start equal to the size, which yields no piece; the next start is
  // past the end and stops the loop.
  while (start <= text.size()) {
    size_t end = text.find_first_of(delimiters, start);
    if (end == std::string_view::npos) end = text.size();
    if (end > start) pieces.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  return pieces;
}

bool IsAllDigits(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::optional<uint64_t> BoundAt(const std::vector<std::string>& items, size_t index) {
  uint64_t bound = 0;
  // The digit test comes before parsing, so "{-5~5}" gives no lowest bound and a highest of 5: -9
  // is admitted, 6 is refused.
  if (items.size() <= index || !IsAllDigits(items[index]) || !DecimalToUInt64(items[index], &bound))
    return std::nullopt;
  return bound;
}

constexpr std::string_view kNull = "NULL";

}  // namespace

std::vector<std::string> SplitValidValues(std::string_view text) { return Split(text, "{,}~"); }

Bounds Bounds::FromItems(const std::vector<std::string>& items) {
  Bounds bounds;
  bounds.m_lowest = BoundAt(items, 0);
  bounds.m_highest = BoundAt(items, 1);
  return bounds;
}

bool Bounds::Admits(uint64_t value) const {
  if (m_lowest && value < *m_lowest) return false;
  if (m_highest && value > *m_highest) return false;
  return true;
}

bool Bounds::Admits(int64_t value) const {
  // The cast keeps the value only because it is not negative; -1 would become the largest
  // uint64_t.
  if (value >= 0) return Admits(static_cast<uint64_t>(value));
  // Every bound that applies is at least 0: only a lower one can refuse.
  return !m_lowest;
}

WordList WordList::FromText(std::string_view text) {
  WordList list;
  if (text.find('~') != std::string_view::npos) return list;
  for (std::string& piece : Split(text, "{,}")) {
    if (piece == kNull)
      list.m_allowsEmpty = true;
    else
      list.m_words.push_back(std::move(piece));
  }
  return list;
}

bool WordList::Admits(std::string_view text) const {
  // "{NULL}" alone leaves m_words empty, so every string passes and m_allowsEmpty plays no part.
  if (!Restricts()) return true;
  if (text.empty() && m_allowsEmpty) return true;
  return std::find(m_words.begin(), m_words.end(), text) != m_words.end();
}

ClassList ClassList::FromText(std::string_view text) {
  ClassList list;
  for (std::string& piece : Split(text, "{,}")) {
    if (piece == kNull)
      list.namesNull = true;
    else if (std::find(list.names.begin(), list.names.end(), piece) == list.names.end())
      list.names.push_back(std::move(piece));
  }
  return list;
}

}  // namespace varnik::rules
