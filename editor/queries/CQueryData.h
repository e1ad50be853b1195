// A saved query: a name and the criteria of a simple query (table, object
// name pattern) or an advanced one (a query text), with the filters on the
// last modification. Owned by the saved-query list (CSavedQueries).
#pragma once

#include <QDateTime>
#include <QString>
#include <cstdint>

// A date and time as the saved-queries file holds it: days since midnight
// of 30 December 1899 (local time), the fraction being the time of day, and
// a status (0 valid, 1 invalid, 2 null).
struct COleDateTime {
  enum { kValid = 0, kInvalid = 1, kNull = 2 };
  int32_t m_nStatus = kValid;
  double m_dDays = 0.0;

  static COleDateTime FromDateTime(const QDateTime& dateTime);
  static COleDateTime CurrentDateTime() { return FromDateTime(QDateTime::currentDateTime()); }
  // Local time; invalid when the status is not valid or the count is out of range.
  QDateTime ToDateTime() const;
  bool operator==(const COleDateTime& other) const {
    return m_nStatus == other.m_nStatus && m_dDays == other.m_dDays;
  }
};

class CQueryData {
 public:
  // A new query (both dates now); a record to be read gets its fields from
  // the file.
  explicit CQueryData(const QString& name = {});

  QString m_strName;
  QString m_strTableName;
  QString m_strObjectName;
  QString m_strAdministrator;
  QString m_strGuiClient;
  int32_t m_bModifiedBefore = 0;
  int32_t m_bModifiedAfter = 0;
  COleDateTime m_dtModifiedBefore;
  COleDateTime m_dtModifiedAfter;
  QString m_strQuery;
  QString m_strFound;  // the count of the last run; never stored
};
