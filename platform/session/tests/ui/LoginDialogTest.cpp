// The dialog's own behaviour, with an attempt function in place of the
// connection: what it offers, what it checks, how it retries and gives up.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include "CLoginDialog.h"
#include "session/CLogin.h"

namespace {

// One attempt as the dialog passed it on, so that a test can count attempts and see the texts
// after trimming.
struct Call {
  QString server, administrator, password;
};

// Builds shown dialogs whose attempt function reads and writes the fixture's fields. The function
// captures the fixture, not copies, so a test may change m_strRefusal after Make and the next
// attempt uses the new text. A dialog must therefore not outlive the test body.
class LoginDialogTest : public ::testing::Test {
 protected:
  // The attempt refuses until `accept` holds the password it wants.
  std::unique_ptr<CLoginDialog> Make(const CLoginDialogOptions& options) {
    auto dialog = std::make_unique<CLoginDialog>(
        options,
        [this](const QString& server, const QString& administrator, const QString& password,
               QString* message) -> VORNSTATUS {
          // Recorded before the password is judged, so refused attempts count too.
          m_calls.push_back({server, administrator, password});
          // Only the password decides; any server and administrator are accepted.
          if (password == m_strGood) return VORN_S_OK;
          *message = m_strRefusal;
          return VORN_E_ACCESS_DENIED;
        });
    dialog->show();
    return dialog;
  }

  template <class T>
  static T* Field(QDialog* dialog, const char* name) {
    // The name and the type T must both match, so a field that became another kind of widget fails
    // here just as a missing one does.
    T* widget = dialog->findChild<T*>(QLatin1String(name));
    EXPECT_NE(widget, nullptr) << name;
    return widget;
  }
  static void Fill(QDialog* dialog, const QString& server, const QString& administrator,
                   const QString& password) {
    Field<QComboBox>(dialog, CLogin::kServerField)->setEditText(server);
    Field<QLineEdit>(dialog, CLogin::kAdministratorField)->setText(administrator);
    Field<QLineEdit>(dialog, CLogin::kPasswordField)->setText(password);
  }
  static void PressOk(QDialog* dialog) {
    // click() runs the connected slots before it returns, so the attempt is over and the caller
    // can check its outcome on the next line.
    Field<QDialogButtonBox>(dialog, CLogin::kButtons)->button(QDialogButtonBox::Ok)->click();
  }
  static QString Message(QDialog* dialog) {
    auto* label = Field<QLabel>(dialog, CLogin::kMessageLabel);
    // A hidden label counts as no message. isVisible() is also false while the dialog itself is
    // hidden, so this gives an empty text after a successful login.
    return label->isVisible() ? label->text() : QString();
  }

  QString m_strGood = QStringLiteral("right");
  QString m_strRefusal = QStringLiteral("The password is wrong.");
  std::vector<Call> m_calls;
};

TEST_F(LoginDialogTest, OffersTheGivenValuesTheRecentServersAndTheEmbeddedDatabase) {
  CLoginDialogOptions options;
  options.strCaption = QStringLiteral("Varnik");
  options.bitmap = QPixmap(320, 65);
  options.strServer = QStringLiteral("db2:18190");
  options.strAdministrator = QStringLiteral("admin");
  options.recentServers = {QStringLiteral("db2:18190"), QStringLiteral("db1")};
  auto dialog = Make(options);

  EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Varnik"));
  auto* server = Field<QComboBox>(dialog.get(), CLogin::kServerField);
  EXPECT_TRUE(server->isEditable());
  EXPECT_EQ(server->currentText(), QStringLiteral("db2:18190"));
  QStringList items;
  for (int i = 0; i < server->count(); ++i) items << server->itemText(i);
  // "db2:18190" is both the given server and a recent one, yet it is listed once. "*localdb" was
  // in neither and is added at the end.
  EXPECT_EQ(items, (QStringList{"db2:18190", "db1", "*localdb"}));
  EXPECT_EQ(Field<QLineEdit>(dialog.get(), CLogin::kAdministratorField)->text(), "admin");
  EXPECT_EQ(Field<QLineEdit>(dialog.get(), CLogin::kPasswordField)->echoMode(),
            QLineEdit::Password);
  auto* picture = Field<QLabel>(dialog.get(), CLogin::kPictureLabel);
  EXPECT_TRUE(picture->isVisible());
  EXPECT_EQ(picture->pixmap().size(), QSize(320, 65));

  // Nothing remembered: the embedded database is offered.
  auto fresh = Make(CLoginDialogOptions{});
  EXPECT_EQ(Field<QComboBox>(fresh.get(), CLogin::kServerField)->currentText(), "*localdb");
  // The default options carry a null bitmap, so the picture takes no place.
  EXPECT_FALSE(Field<QLabel>(fresh.get(), CLogin::kPictureLabel)->isVisible());
}

TEST_F(LoginDialogTest, RefusedAttemptSaysWhyAndTheNextOneLogsIn) {
  auto dialog = Make(CLoginDialogOptions{});
  // The spaces around both texts must be gone in the recorded call and in the getters checked
  // below.
  Fill(dialog.get(), QStringLiteral(" db1:18190 "), QStringLiteral(" admin "), "wrong");
  PressOk(dialog.get());

  EXPECT_TRUE(dialog->isVisible());
  // Rejected is also the result a dialog starts with, so this shows only that the refusal did not
  // accept it; isVisible() above shows that it is still open.
  EXPECT_EQ(dialog->result(), QDialog::Rejected);
  EXPECT_EQ(Message(dialog.get()), QStringLiteral("The password is wrong."));
  EXPECT_EQ(dialog->GetLastStatus(), VORN_E_ACCESS_DENIED);
  // The password does not stay in the dialog after an attempt.
  EXPECT_TRUE(Field<QLineEdit>(dialog.get(), CLogin::kPasswordField)->text().isEmpty());

  // Only the password is typed again: the server and the name must have survived the refusal.
  Field<QLineEdit>(dialog.get(), CLogin::kPasswordField)->setText("right");
  PressOk(dialog.get());
  EXPECT_FALSE(dialog->isVisible());
  EXPECT_EQ(dialog->result(), QDialog::Accepted);
  EXPECT_EQ(dialog->GetServer(), QStringLiteral("db1:18190"));
  EXPECT_EQ(dialog->GetAdministrator(), QStringLiteral("admin"));
  ASSERT_EQ(m_calls.size(), 2u);
  EXPECT_EQ(m_calls[0].server, QStringLiteral("db1:18190"));
  EXPECT_EQ(m_calls[0].password, QStringLiteral("wrong"));
  EXPECT_EQ(m_calls[1].password, QStringLiteral("right"));
}

// Uses the good password on purpose: if an incomplete form reached the attempt function, it would
// be accepted, the dialog would close and m_calls would not stay empty. Blank texts are tried as
// well as empty ones, since trimming makes them the same.
TEST_F(LoginDialogTest, EmptyFieldsAreNotSentToTheServer) {
  auto dialog = Make(CLoginDialogOptions{});
  for (const auto& [server, administrator] : {std::pair{"", "admin"}, std::pair{"  ", "admin"},
                                              std::pair{"db1", ""}, std::pair{"db1", " "}}) {
    SCOPED_TRACE(std::string(server) + "/" + administrator);
    Fill(dialog.get(), server, administrator, "right");
    PressOk(dialog.get());
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_FALSE(Message(dialog.get()).isEmpty());
  }
  EXPECT_TRUE(m_calls.empty());
}

TEST_F(LoginDialogTest, TypedServerIsNotCompletedFromTheHistory) {
  CLoginDialogOptions options;
  // "*local" is the beginning of the remembered "*localdb", so completion while typing would turn
  // the serverless mode into the embedded database.
  options.recentServers = {QStringLiteral("*localdb"), QStringLiteral("db1:18190")};
  auto dialog = Make(options);
  auto* server = Field<QComboBox>(dialog.get(), CLogin::kServerField);
  // A widget gets the keyboard focus only in the active window.
  QApplication::setActiveWindow(dialog.get());
  server->setFocus();
  server->lineEdit()->clear();
  // Sends real key events one at a time, which setEditText would not, so a completer would get its
  // chance to act.
  QTest::keyClicks(server->lineEdit(), QStringLiteral("*local"));
  EXPECT_EQ(server->currentText(), QStringLiteral("*local"));
  // Inline completion leaves the part it added selected, so a selection would betray it even
  // before the text is used.
  EXPECT_FALSE(server->lineEdit()->hasSelectedText());
  Field<QLineEdit>(dialog.get(), CLogin::kAdministratorField)->setText("admin");
  Field<QLineEdit>(dialog.get(), CLogin::kPasswordField)->setText("right");
  PressOk(dialog.get());
  ASSERT_EQ(m_calls.size(), 1u);
  EXPECT_EQ(m_calls[0].server, QStringLiteral("*local"));
}

TEST_F(LoginDialogTest, LongRefusalLeavesTheFieldsUsable) {
  auto dialog = Make(CLoginDialogOptions{});
  QApplication::processEvents();
  // Taken after the pending events have run, so that it is the width of the dialog as laid out.
  const int widthBefore = dialog->width();
  // A reason as long as a transport's can be, with a long unbroken address.
  m_strRefusal = QStringLiteral("Cannot reach the server ") + QString(120, QLatin1Char('x')) +
                 QStringLiteral(".example:18190: ") +
                 QStringLiteral("the network did not answer; ").repeated(12);
  Fill(dialog.get(), QStringLiteral("db1"), QStringLiteral("admin"), "wrong");
  PressOk(dialog.get());
  QApplication::processEvents();

  // All 496 characters (24 + 120 + 16 + 336) must be kept in the label, not a shortened text.
  EXPECT_EQ(Message(dialog.get()), m_strRefusal);
  const QRect screen = dialog->screen()->availableGeometry();
  EXPECT_LE(dialog->frameGeometry().width(), screen.width());
  EXPECT_LE(dialog->frameGeometry().height(), screen.height());
  // The dialog may grow to 480 but no further, and one that was already wider may not grow at all:
  // 400 before allows 480, 600 before allows 600.
  EXPECT_LE(dialog->width(), std::max(widthBefore, 480));
  for (const char* name : {CLogin::kServerField, CLogin::kAdministratorField,
                           CLogin::kPasswordField, CLogin::kButtons}) {
    SCOPED_TRACE(name);
    // QWidget as the type lets one loop find the combo box, the line edits and the button box.
    // mapTo below gives positions relative to the dialog even for a widget nested inside another
    // one.
    auto* field = Field<QWidget>(dialog.get(), name);
    EXPECT_TRUE(field->isVisible());
    EXPECT_GE(field->height(), field->minimumSizeHint().height());
    EXPECT_TRUE(
        dialog->rect().contains(QRect(field->mapTo(dialog.get(), QPoint()), field->size())));
  }
}

TEST_F(LoginDialogTest, IdleDialogGivesUp) {
  CLoginDialogOptions options;
  options.nTimeout = 50;
  auto dialog = Make(options);
  QTimer guard;  // ends the loop if the dialog never gives up
  guard.setSingleShot(true);
  // Ends with -1 rather than Rejected, so a dialog closed by the guard fails the check on exec()
  // instead of passing for one that gave up.
  QObject::connect(&guard, &QTimer::timeout, dialog.get(), [&] { dialog->done(-1); });
  guard.start(10000);
  EXPECT_EQ(dialog->exec(), QDialog::Rejected);
  EXPECT_TRUE(m_calls.empty());

  // Without a time-out the dialog waits.
  auto patient = Make(CLoginDialogOptions{});
  // Twice the time-out used above, with the event loop running, so a timer of that length would
  // have fired.
  QTest::qWait(100);
  EXPECT_TRUE(patient->isVisible());
}

}  // namespace
