/*
 * Converts between QDateTime and the day count that saved queries hold, and sets up a new query. A
 * count with a status other than valid, or one that is not finite, converts to an invalid
 * QDateTime.
 */
#include "queries/CQueryData.h"

#include <cmath>

namespace {

const QDate kEpoch(1899, 12, 30);
constexpr double kMsPerDay = 86400000.0;
// Beyond this the day count no longer names a date that QDate holds well.
constexpr double kMaxDays = 3000000.0;

}  // namespace

COleDateTime COleDateTime::FromDateTime(const QDateTime& dateTime) {
  COleDateTime result;
  if (!dateTime.isValid()) {
    result.m_nStatus = kInvalid;
    return result;
  }
  const QDateTime local = dateTime.toLocalTime();
  const double days = static_cast<double>(kEpoch.daysTo(local.date()));
  // 31 December 1899 at 06:00 gives 1.25; 29 December 1899 at 06:00 gives -1.25, not -0.75.
  const double fraction = local.time().msecsSinceStartOfDay() / kMsPerDay;
  // Before the epoch the fraction still counts forward from midnight.
  result.m_dDays = days >= 0 ? days + fraction : days - fraction;
  return result;
}

QDateTime COleDateTime::ToDateTime() const {
  if (m_nStatus != kValid || !std::isfinite(m_dDays) || std::fabs(m_dDays) > kMaxDays) return {};
  const double whole = std::trunc(m_dDays);
  const double fraction = std::fabs(m_dDays - whole);
  int msecs = static_cast<int>(std::llround(fraction * kMsPerDay));
  qint64 day = static_cast<qint64>(whole);
  if (msecs >= 86400000) {
    msecs -= 86400000;
    day += whole >= 0 ? 1 : -1;
  }
  return QDateTime(kEpoch.addDays(day), QTime::fromMSecsSinceStartOfDay(msecs));
}

// Copying the first date gives both the same instant; it must stay declared before the second.
CQueryData::CQueryData(const QString& name)
    : m_strName(name),
      m_dtModifiedBefore(COleDateTime::CurrentDateTime()),
      m_dtModifiedAfter(m_dtModifiedBefore) {}
