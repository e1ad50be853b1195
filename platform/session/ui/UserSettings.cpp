#include "session/UserSettings.h"

#include <QSettings>
#include <QStringList>
#include <limits>

QString UserSettingsGroup(const QString& key) {
  return key.split(QLatin1Char('\\'), Qt::SkipEmptyParts).join(QLatin1Char('/'));
}

VORNSTATUS GetUserSettingDWORD(const QString& key, const QString& valueName, uint32_t* pValue,
                               uint32_t nDefault) {
  *pValue = nDefault;
  QSettings settings;
  settings.beginGroup(UserSettingsGroup(key));
  const QVariant stored = settings.value(valueName);
  if (!stored.isValid()) return VORN_E_NOT_FOUND;
  // Through a wider type, so that a negative or too large stored number is
  // refused instead of wrapping into range.
  bool ok = false;
  const qlonglong number = stored.toString().trimmed().toLongLong(&ok);
  if (!ok || number < 0 || number > std::numeric_limits<uint32_t>::max()) {
    return VORN_E_TYPE_MISMATCH;
  }
  *pValue = static_cast<uint32_t>(number);
  return VORN_S_OK;
}
