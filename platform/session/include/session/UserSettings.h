// The user's settings, kept through QSettings under the organisation and
// application names that the program set on its QCoreApplication.
//
// Keys are written with backslashes, "Software\Tessaly\Management
// Clients\5.3\Varnik"; each backslash-separated part becomes one QSettings
// group, so the program's settings live in the group path
// "Software/Tessaly/Management Clients/5.3/Varnik".
//
// Threads: QSettings is reentrant; these functions may be called from any
// thread, but the program calls them on the UI thread.
#pragma once

#include <QString>
#include <cstdint>

#include "vorn/VORNStatus.h"

// The key of the program's own settings.
inline constexpr const char* kVarnikSettingsKey =
    "Software\\Tessaly\\Management Clients\\5.3\\Varnik";

// The QSettings group path of a backslash-separated key: empty parts are
// dropped ("A\\\\B\\" gives "A/B").
QString UserSettingsGroup(const QString& key);

// Reads the 32-bit unsigned setting valueName under key into *pValue.
// Returns VORN_S_OK when a stored value was read; VORN_E_NOT_FOUND when
// there is none and VORN_E_TYPE_MISMATCH when the stored value is not a
// whole number from 0 to 4294967295; in both cases *pValue is nDefault.
// REQUIRES: pValue not null.
VORNSTATUS GetUserSettingDWORD(const QString& key, const QString& valueName, uint32_t* pValue,
                               uint32_t nDefault);
