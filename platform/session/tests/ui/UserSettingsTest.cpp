/*
 * Checks how GetUserSettingDWORD turns a stored setting into an unsigned 32-bit number and a
 * status. Store writes under the spelled-out group and Read goes through kVarnikSettingsKey, so
 * the tests also hold that both name the same place. The settings are cleared around each test, so
 * no value leaks into the next.
 */
#include <gtest/gtest.h>

#include <QSettings>

#include "session/UserSettings.h"

namespace {

const QString kGroup = QStringLiteral("Software/Tessaly/Management Clients/5.3/Varnik");
constexpr uint32_t kDefault = 300000;

class UserSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override { QSettings().clear(); }
  void TearDown() override { QSettings().clear(); }

  static void Store(const QVariant& value) {
    QSettings settings;
    settings.beginGroup(kGroup);
    settings.setValue(QStringLiteral("ServerTimeout"), value);
  }
  static VORNSTATUS Read(uint32_t* value) {
    *value = 7;  // neither the default nor any stored value below
    return GetUserSettingDWORD(QString::fromLatin1(kVarnikSettingsKey),
                               QStringLiteral("ServerTimeout"), value, kDefault);
  }
};

TEST_F(UserSettingsTest, MissingSettingGivesTheDefault) {
  uint32_t value;
  // A missing setting has its own status, apart from one that is there but unusable; both give the
  // default.
  EXPECT_EQ(Read(&value), VORN_E_NOT_FOUND);
  EXPECT_EQ(value, kDefault);
}

// Stored under the key path as QSettings groups, as the program keeps it.
TEST_F(UserSettingsTest, StoredValuesAreReadOrRefused) {
  struct Case {
    QVariant stored;
    VORNSTATUS status;
    uint32_t value;
  };
  // 4294967295 is the largest 32-bit value, so one more is refused. -1 is refused as text and as a
  // number instead of wrapping round to 4294967295.
  const Case cases[] = {
      {QStringLiteral("1234"), VORN_S_OK, 1234},
      {1234, VORN_S_OK, 1234},
      {QStringLiteral("0"), VORN_S_OK, 0},
      {QStringLiteral("4294967295"), VORN_S_OK, 4294967295u},
      {QStringLiteral("4294967296"), VORN_E_TYPE_MISMATCH, kDefault},
      {QStringLiteral("-1"), VORN_E_TYPE_MISMATCH, kDefault},
      {-1, VORN_E_TYPE_MISMATCH, kDefault},
      {QStringLiteral("12abc"), VORN_E_TYPE_MISMATCH, kDefault},
      {QStringLiteral(""), VORN_E_TYPE_MISMATCH, kDefault},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored.toString().toStdString());
    Store(c.stored);
    uint32_t value;
    EXPECT_EQ(Read(&value), c.status);
    EXPECT_EQ(value, c.value);
  }
}

}  // namespace
