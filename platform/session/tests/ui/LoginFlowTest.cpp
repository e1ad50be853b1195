// DoLogin end to end: the dialog driven through its widgets, logging the
// process's connection in to a varnik-server on 127.0.0.1 and to the
// embedded database.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>

#include "ModalDriver.h"
#include "server/testing/TestServer.h"
#include "session/CFwClientConnection.h"
#include "session/CLogin.h"

namespace {

using varnik::server::testing::TestServer;
using varnik::server::testing::TestServerOptions;

// Unusual texts, so that finding one in a refusal or in a stored setting can only mean that the
// password got there.
const QString kPassword = QStringLiteral("Tq7-pass");
const QString kBadPassword = QStringLiteral("Xz4-nope");

// A port on 127.0.0.1 that nothing listens on (bound, read, closed).
int UnusedPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  // The port stays 0 from the initialisation, which makes bind choose a free one; getsockname then
  // tells which.
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  int port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
    // Stays 0 when bind or getsockname fails.
    port = ntohs(address.sin_port);
  }
  ::close(fd);
  return port;
}

// The dialog as a test sees it while DoLogin waits.
struct LoginDialog {
  // Borrowed from the running DoLogin; use it only inside the step.
  QWidget* dialog;

  template <class T>
  T* Get(const char* name) const {
    T* widget = dialog->findChild<T*>(QLatin1String(name));
    EXPECT_NE(widget, nullptr) << name;
    return widget;
  }
  QComboBox* Server() const { return Get<QComboBox>(CLogin::kServerField); }
  QLineEdit* Administrator() const { return Get<QLineEdit>(CLogin::kAdministratorField); }
  QLineEdit* Password() const { return Get<QLineEdit>(CLogin::kPasswordField); }
  QString Message() const {
    auto* label = Get<QLabel>(CLogin::kMessageLabel);
    return label->isVisible() ? label->text() : QString();
  }
  void Fill(const QString& server, const QString& administrator, const QString& password) const {
    Server()->setEditText(server);
    Administrator()->setText(administrator);
    Password()->setText(password);
  }
  void Press(QDialogButtonBox::StandardButton button) const {
    // Returns when the click has been handled, so after Ok the attempt is finished and Message()
    // already holds its refusal.
    Get<QDialogButtonBox>(CLogin::kButtons)->button(button)->click();
  }
};

// The texts and outputs of one DoLogin call, as the editor holds them.
struct LoginArgs {
  QString server, administrator, databaseFile;
  // 12345 here and 7 for readOnly are values a login does not produce, so a test can tell an
  // output that was written from one left alone.
  int status = 12345;
  CFwClientConnection* connection = nullptr;
  int readOnly = 7;
};

// Runs the tests against one server shared by the suite, while the settings and the connection are
// reset around each test. Both belong to the whole process, so without the reset a remembered
// server or an open login would carry over into the next test.
class LoginFlowTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    TestServerOptions options;
    options.schemaDir = VARNIK_TEST_DATA_DIR "/schema";
    // The last value marks the account as read-only: "admin" may write, "reader" may not.
    options.accounts = {{"admin", kPassword.toStdString(), false},
                        {"reader", kPassword.toStdString(), true}};
    std::string error;
    // The static pointer takes over ownership here; TearDownTestSuite deletes the server.
    s_server = TestServer::Start(options, &error).release();
    ASSERT_NE(s_server, nullptr) << error;
  }
  static void TearDownTestSuite() {
    delete s_server;
    s_server = nullptr;
  }
  void SetUp() override {
    // Keeps a test from using a server that did not start.
    ASSERT_NE(s_server, nullptr);
    ASSERT_TRUE(m_dir.isValid());
    // Clears what earlier tests made the login remember, so each test starts like a first run.
    QSettings().clear();
  }
  void TearDown() override { CFwClientConnection::GetFwClientConnection()->Disconnect(); }

  static QString Address() { return QString::fromStdString(s_server->Address()); }

  // Runs DoLogin with the step answering its dialog; fails the test when
  // the dialog never showed.
  int Login(LoginArgs& args, std::function<void(const LoginDialog&)> step) {
    // The step has to be registered before DoLogin, which does not return until its dialog is
    // closed. The step must therefore finish the dialog itself, by an accepted Ok or by Cancel.
    session_ui_test::ModalDriver driver;
    driver.WhenModal([step](QWidget* modal) {
      EXPECT_EQ(modal->objectName(), QLatin1String(CLogin::kDialogName));
      step(LoginDialog{modal});
    });
    // A step that leaves the dialog open is ended by this time-out, after 300000 ms or five
    // minutes, and Login then returns 0.
    CLogin login(300000, QStringLiteral("Varnik"), QPixmap(), QString(), QIcon());
    const int result =
        login.DoLogin(args.server, args.administrator, args.databaseFile, &args.status,
                      args.connection, &args.readOnly, 1, 0, 0, 1, 0, nullptr, 0, 1);
    EXPECT_TRUE(driver.Ran());
    return result;
  }

  static TestServer* s_server;
  QTemporaryDir m_dir;
};

TestServer* LoginFlowTest::s_server = nullptr;

TEST_F(LoginFlowTest, WrongPasswordIsExplainedAndTheRightOneLogsIn) {
  LoginArgs args;
  QString refusal;
  bool stayedOpen = false, passwordCleared = false;
  // Both attempts fit in one step because each Press returns with its attempt done, so the state
  // between them can be copied out and checked after the login.
  const int result = Login(args, [&](const LoginDialog& dialog) {
    dialog.Fill(Address(), QStringLiteral("admin"), kBadPassword);
    dialog.Press(QDialogButtonBox::Ok);
    refusal = dialog.Message();
    stayedOpen = dialog.dialog->isVisible();
    passwordCleared = dialog.Password()->text().isEmpty();
    dialog.Password()->setText(kPassword);
    dialog.Press(QDialogButtonBox::Ok);
  });

  EXPECT_FALSE(refusal.isEmpty());
  // The reason shown to the user must not repeat the password that was typed.
  EXPECT_FALSE(refusal.contains(kBadPassword));
  EXPECT_TRUE(stayedOpen);
  EXPECT_TRUE(passwordCleared);
  ASSERT_EQ(result, 1);
  EXPECT_EQ(args.server, Address());
  EXPECT_EQ(args.administrator, QStringLiteral("admin"));
  EXPECT_EQ(args.status, VORN_S_OK);
  EXPECT_EQ(args.readOnly, 0);
  // The argument went in as null, which stands for the process's connection, and must come back
  // filled in.
  EXPECT_EQ(args.connection, CFwClientConnection::GetFwClientConnection());
  EXPECT_TRUE(args.connection->IsConnected());
  EXPECT_NE(args.connection->GetVORNDatabase(), nullptr);
}

TEST_F(LoginFlowTest, GivingUpAfterAnUnreachableServerReturnsZero) {
  LoginArgs args;
  args.server = QStringLiteral("before");
  args.administrator = QStringLiteral("who");
  // The text is kept because the expected refusal below contains the same address.
  const QString nowhere = QStringLiteral("127.0.0.1:%1").arg(UnusedPort());
  QString refusal;
  const int result = Login(args, [&](const LoginDialog& dialog) {
    dialog.Fill(nowhere, QStringLiteral("admin"), kPassword);
    dialog.Press(QDialogButtonBox::Ok);
    refusal = dialog.Message();
    dialog.Press(QDialogButtonBox::Cancel);
  });

  EXPECT_EQ(result, 0);
  EXPECT_EQ(
      refusal.toStdString(),
      QStringLiteral("Cannot reach the server %1: connection refused").arg(nowhere).toStdString());
  // Cancelling keeps the code of the refused attempt. Failure codes are negative, so neither
  // VORN_S_OK nor the starting 12345 would pass.
  EXPECT_LT(args.status, 0);
  EXPECT_EQ(args.server, QStringLiteral("before"));
  EXPECT_EQ(args.administrator, QStringLiteral("who"));
  // Still the starting value: giving up writes neither this nor the two texts above.
  EXPECT_EQ(args.readOnly, 7);
  EXPECT_FALSE(CFwClientConnection::GetFwClientConnection()->IsConnected());
  // An address that never answered is not remembered.
  EXPECT_TRUE(QSettings().allKeys().isEmpty());
}

TEST_F(LoginFlowTest, NextLoginOffersTheRememberedServerAndNameButNoPassword) {
  LoginArgs first;
  ASSERT_EQ(Login(first,
                  [&](const LoginDialog& dialog) {
                    dialog.Fill(Address(), QStringLiteral("admin"), kPassword);
                    dialog.Press(QDialogButtonBox::Ok);
                  }),
            1);
  // The second dialog starts logged out, as in a new process. Its arguments are fresh too, so the
  // values it offers have to come from the settings.
  CFwClientConnection::GetFwClientConnection()->Disconnect();

  // A new run: the editor's texts start empty.
  LoginArgs next;
  QString offeredServer, offeredName, offeredPassword;
  QStringList items;
  Login(next, [&](const LoginDialog& dialog) {
    offeredServer = dialog.Server()->currentText();
    offeredName = dialog.Administrator()->text();
    offeredPassword = dialog.Password()->text();
    for (int i = 0; i < dialog.Server()->count(); ++i) items << dialog.Server()->itemText(i);
    dialog.Press(QDialogButtonBox::Cancel);
  });
  EXPECT_EQ(offeredServer, Address());
  EXPECT_EQ(offeredName, QStringLiteral("admin"));
  EXPECT_TRUE(offeredPassword.isEmpty());
  // The remembered server comes before the embedded database, and each is listed once.
  EXPECT_EQ(items, (QStringList{Address(), QStringLiteral("*localdb")}));

  QSettings settings;
  for (const QString& key : settings.allKeys()) {
    EXPECT_FALSE(settings.value(key).toString().contains(kPassword)) << key.toStdString();
    // toString() is empty for a list of several entries, such as recent servers, so the entries
    // are also joined and searched.
    EXPECT_FALSE(settings.value(key).toStringList().join(' ').contains(kPassword));
  }
}

TEST_F(LoginFlowTest, ReadOnlyAccountIsReportedReadOnly) {
  LoginArgs args;
  ASSERT_EQ(Login(args,
                  [&](const LoginDialog& dialog) {
                    dialog.Fill(Address(), QStringLiteral("reader"), kPassword);
                    dialog.Press(QDialogButtonBox::Ok);
                  }),
            1);
  // The server's own answer about the account, written over the starting 7.
  EXPECT_EQ(args.readOnly, 1);
}

TEST_F(LoginFlowTest, EmbeddedDatabaseLogsInOnTheGivenFile) {
  LoginArgs args;
  // A file in the test's temporary directory keeps the login away from the user's own database. It
  // does not exist yet, so finding it afterwards shows that the login created it.
  args.databaseFile = m_dir.filePath(QStringLiteral("local.sqlite"));
  ASSERT_EQ(Login(args,
                  [&](const LoginDialog& dialog) {
                    // The embedded database is opened here with an empty password, so that field
                    // may be left blank.
                    dialog.Fill(QStringLiteral("*localdb"), QStringLiteral("me"), QString());
                    dialog.Press(QDialogButtonBox::Ok);
                  }),
            1);
  EXPECT_EQ(args.server, QStringLiteral("*localdb"));
  EXPECT_EQ(args.readOnly, 0);
  EXPECT_TRUE(args.connection->IsConnected());
  EXPECT_TRUE(QFileInfo::exists(args.databaseFile));
}

// A result of 1 does not prove a connection: for "*local" DoLogin accepts the dialog and leaves
// the connection logged out. A caller that needs a server has to look at the server text or at
// IsConnected().
TEST_F(LoginFlowTest, ServerlessModeIsLeftToTheCaller) {
  LoginArgs args;
  ASSERT_EQ(Login(args,
                  [&](const LoginDialog& dialog) {
                    dialog.Fill(QStringLiteral("*local"), QStringLiteral("me"), QString());
                    dialog.Press(QDialogButtonBox::Ok);
                  }),
            1);
  EXPECT_EQ(args.server, QStringLiteral("*local"));
  // The connection is handed back even though it is logged out, so it can be asked directly.
  EXPECT_FALSE(args.connection->IsConnected());
  // The path is kVarnikSettingsKey with its backslashes turned into groups, followed by the
  // "Login" group. Serverless mode must not become the server offered next time.
  EXPECT_FALSE(QSettings().contains(
      QStringLiteral("Software/Tessaly/Management Clients/5.3/Varnik/Login/Server")));
}

}  // namespace
