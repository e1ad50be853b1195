// The search flags and the comparison rule every search text is matched
// with: without 0x8000 (case) both texts are compared in lower case; with
// 0x4000 (whole) the candidate must equal the search text, otherwise it must
// contain it. An empty candidate never contains a non-empty text.
#pragma once

#include <QString>

enum ESearchFlag : int {
  kSearchTables = 0x0001,
  kSearchObjects = 0x0002,
  kSearchFields = 0x0004,
  kSearchValues = 0x0008,
  kSearchUp = 0x2000,
  kSearchWhole = 0x4000,
  kSearchCase = 0x8000,
};

class CSearchText {
 public:
  // text as the user typed it; lower-cased here once unless case counts.
  CSearchText(const QString& text, int flags)
      : m_strText(flags & kSearchCase ? text : text.toLower()), m_nFlags(flags) {}

  bool Matches(const QString& candidate) const {
    const QString compared = m_nFlags & kSearchCase ? candidate : candidate.toLower();
    if (m_nFlags & kSearchWhole) return compared == m_strText;
    return !m_strText.isEmpty() && compared.contains(m_strText);
  }
  // The text compared with (lower case unless case counts).
  const QString& Text() const { return m_strText; }
  int Flags() const { return m_nFlags; }
  bool Has(int flag) const { return (m_nFlags & flag) != 0; }

 private:
  QString m_strText;
  int m_nFlags;
};
