/*
 * Turns index text into a number: empty gives 0 and "12" gives 12, while "-1" or "2147483648", one
 * past INT32_MAX, fails and leaves 0.
 */
#include "editing/IndexText.h"

#include <algorithm>

bool ReadIndexText(const QString& text, int32_t* index) {
  *index = 0;
  if (text.isEmpty()) return true;
  const bool bDigits =
      std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
  bool bOk = false;
  const qulonglong value = text.toULongLong(&bOk);  // digits only: no sign, no blanks
  if (!bDigits || !bOk || value > static_cast<qulonglong>(INT32_MAX)) return false;
  *index = static_cast<int32_t>(value);
  return true;
}
