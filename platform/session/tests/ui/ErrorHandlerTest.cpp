/*
 * Checks how CErrorHandler joins a message with a detail or a status code's text, and where Report
 * sends the result. The text tests build a handler and compare GetFullErrorString with the
 * expected string. The report tests set a sink or an owner window through static setters, call
 * Report, and set it back to null while the local objects it refers to still exist. The message
 * box test has to register its step before Report, because that step reads the open box and clicks
 * Ok.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QMessageBox>
#include <QWidget>

#include "ModalDriver.h"
#include "session/CErrorHandler.h"
#include "session/QVErrorMessage.h"

namespace {

TEST(ErrorHandlerTest, MessageAndDetailAreCombined) {
  struct Case {
    const char* message;
    const char* detail;
    const char* full;
  };
  const Case cases[] = {
      {"Cannot load database table. %s.", "No such table",
       "Cannot load database table. No such table."},
      // Neither text is a format: only the first "%s" takes the detail.
      {"Cannot save %s: %s", "x", "Cannot save x: %s"},
      {"Cannot save %s.", "50%s %1 done", "Cannot save 50%s %1 done."},
      {"100% sure: %s", "yes", "100% sure: yes"},
      // No place for the detail: it follows as a second paragraph.
      {"Cannot save the object.", "Locked", "Cannot save the object.\n\nLocked"},
      {"Cannot save the object.", "", "Cannot save the object."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    const CErrorHandler error(QString::fromUtf8(c.message), QString::fromUtf8(c.detail), 1,
                              eErrError);
    EXPECT_EQ(error.GetFullErrorString(), QString::fromUtf8(c.full));
  }
}

TEST(ErrorHandlerTest, StatusCodeTextFollowsTheMessage) {
  // VORN_S_OK adds nothing, not even the blank line.
  const CErrorHandler without(QStringLiteral("The query failed."), VORN_S_OK, 0, eErrError);
  EXPECT_EQ(without.GetFullErrorString(), QStringLiteral("The query failed."));

  const CErrorHandler with(QStringLiteral("The query failed."), VORN_E_QUERY_SYNTAX, 0, eErrError);
  const QString codeText = QString::fromStdString(QVGetErrorMessage(VORN_E_QUERY_SYNTAX));
  // With an empty code text the next comparison would pass without showing that any text was
  // appended.
  ASSERT_FALSE(codeText.isEmpty());
  EXPECT_EQ(with.GetFullErrorString(), QStringLiteral("The query failed.\n\n") + codeText);
  EXPECT_EQ(with.GetFlag(), 0);
  EXPECT_EQ(with.GetSeverity(), eErrError);
}

TEST(ErrorHandlerTest, ReportGoesToTheSinkWhenOneIsSet) {
  QStringList reports;
  CErrorHandler::SetReportSink([&](const QString& text) { reports << text; });
  CErrorHandler(QStringLiteral("Cannot delete %s."), QStringLiteral("A"), 1, eErrError).Report(0);
  // The sink holds a reference to the local list, so it must be gone before the list is.
  CErrorHandler::SetReportSink(nullptr);
  EXPECT_EQ(reports, QStringList{QStringLiteral("Cannot delete A.")});
}

TEST(ErrorHandlerTest, ReportIsAModalMessageOwnedByTheReportOwner) {
  QWidget mainWindow;
  mainWindow.show();
  CErrorHandler::SetReportOwner(&mainWindow);

  session_ui_test::ModalDriver driver;
  QString title, text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QWidget* owner = nullptr;
  QMessageBox::StandardButtons buttons;
  driver.WhenModal([&](QWidget* modal) {
    auto* box = qobject_cast<QMessageBox*>(modal);
    ASSERT_NE(box, nullptr);
    title = box->windowTitle();
    text = box->text();
    icon = box->icon();
    owner = box->parentWidget();
    buttons = box->standardButtons();
    // The values are copied out above because the click ends the box.
    box->button(QMessageBox::Ok)->click();
  });
  CErrorHandler(QStringLiteral("Cannot refresh %s."), QStringLiteral("B"), 1, eErrError).Report(0);
  CErrorHandler::SetReportOwner(nullptr);

  // If no modal box appeared, the copies below would still hold their starting values.
  ASSERT_TRUE(driver.Ran());
  EXPECT_EQ(title, QStringLiteral("Varnik"));
  EXPECT_EQ(text, QStringLiteral("Cannot refresh B."));
  EXPECT_EQ(icon, QMessageBox::Critical);
  EXPECT_EQ(owner, &mainWindow);
  EXPECT_EQ(buttons, QMessageBox::Ok);
}

}  // namespace
