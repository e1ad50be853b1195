#include "editing/IndexText.h"

#include "database/DecimalText.h"

bool ReadIndexText(const QString& text, int32_t* index) {
  *index = 0;
  if (text.isEmpty()) return true;
  int64_t value = 0;
  if (text.startsWith(QLatin1Char('-')) || !DecimalToInt64(text.toStdString(), &value) ||
      value > INT32_MAX)
    return false;
  *index = static_cast<int32_t>(value);
  return true;
}
