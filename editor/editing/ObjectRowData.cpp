/*
 * Fills a row's record from an object handle by asking the client interface for its name, class
 * and time, and later swaps the handles the record owns. A getter that fails leaves an empty text
 * or 0, so callers get no error. A new object or a header read again also drops the read copy.
 */
#include "editing/ObjectRowData.h"

#include <ctime>

static QString ObjectClassName(HVORNOBJ object) {
  HVORNCLASS cls = nullptr;
  QString name;
  const char* text = nullptr;
  if (VORNObjGetClass(object, &cls) >= 0 && VORNClassGetName(cls, &text) >= 0 && text)
    name = QString::fromUtf8(text);
  // The name is copied into the QString before the class handle goes.
  VORNHandleRelease(cls);
  return name;
}

int64_t ReadModificationTime(HVORNOBJ object) {
  int64_t seconds = 0;
  return VORNObjGetLastModificationTime(object, &seconds) >= 0 ? seconds : 0;
}

uint64_t ObjectRowData::Version() const {
  uint64_t version = 0;
  return VORNObjGetVersion(m_hObject, &version) >= 0 ? version : 0;
}

void ObjectRowData::RereadHeader() {
  m_strObjClass = ObjectClassName(m_hObject);
  m_tModified = ReadModificationTime(m_hObject);
  ReplaceReadCopy(nullptr);
}

void ObjectRowData::ReplaceObject(HVORNOBJ object) {
  // The old reference goes first, so object must carry a reference of its own. The class text
  // stays as it was until RereadHeader.
  VORNHandleRelease(m_hObject);
  m_hObject = object;
  m_tModified = ReadModificationTime(object);
  ReplaceReadCopy(nullptr);
}

void ObjectRowData::ReplaceReadCopy(HVORNOBJ readCopy) {
  VORNHandleRelease(m_hReadCopy);
  m_hReadCopy = readCopy;
}

std::unique_ptr<ObjectRowData> MakeObjectRowData(HVORNOBJ object, bool bNew) {
  auto record = std::make_unique<ObjectRowData>();
  const char* name = nullptr;
  if (VORNObjGetName(object, &name) >= 0 && name) record->m_strObjName = QString::fromUtf8(name);
  record->m_strObjClass = ObjectClassName(object);
  record->m_tModified = ReadModificationTime(object);
  record->m_hObject = object;
  record->m_bNew = bNew ? 1 : 0;
  return record;
}

QString ModificationTimeText(int64_t seconds) {
  // 0 means no time, so it must not show as a date in 1970.
  if (seconds == 0) return {};
  // English names whatever the locale, as the classic form has them.
  static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const time_t t = static_cast<time_t>(seconds);
  struct tm local {};
  if (!localtime_r(&t, &local)) return {};
  char text[64];
  // The day is padded with a space to keep 24 characters for a four-digit year. tm_year counts
  // from 1900, so 102 prints as 2002.
  snprintf(text, sizeof text, "%s %s %2d %02d:%02d:%02d %d", kDays[local.tm_wday],
           kMonths[local.tm_mon], local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
           local.tm_year + 1900);
  return QString::fromLatin1(text);
}
