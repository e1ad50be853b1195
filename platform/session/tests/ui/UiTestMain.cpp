// Test entry for the session UI: a QApplication on the offscreen platform,
// with settings and per-user data in a temporary folder of this process, so
// that no test reads or writes the user's own.
#include <gtest/gtest.h>

#include <QApplication>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QTemporaryDir home;
  if (!home.isValid()) return 2;
  qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toUtf8());
  qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toUtf8());
#ifdef VARNIK_TEST_DATA_DIR
  // Where "*localdb" finds the schema for a new database.
  qputenv("VARNIK_DATA_DIR", VARNIK_TEST_DATA_DIR);
#endif
  QStandardPaths::setTestModeEnabled(true);
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                     home.filePath(QStringLiteral("settings")));

  QApplication app(argc, argv);
  QCoreApplication::setOrganizationName(QStringLiteral("VarnikTests"));
  QCoreApplication::setApplicationName(QStringLiteral("session_ui_tests"));
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
