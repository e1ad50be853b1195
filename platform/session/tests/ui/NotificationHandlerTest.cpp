// The loss of the server reaches the handler on the UI thread, once.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>
#include <QThread>

#include "server/testing/TestServer.h"
#include "session/CFwClientConnection.h"
#include "session/CNotificationHandler.h"

namespace {

using varnik::server::testing::TestServer;
using varnik::server::testing::TestServerOptions;

class RecordingHandler : public CNotificationHandler {
 public:
  using CNotificationHandler::CNotificationHandler;
  void OnConnectionClosed(int) override {
    ++m_nCalls;
    m_pThread = QThread::currentThread();
  }
  int m_nCalls = 0;
  QThread* m_pThread = nullptr;
};

TEST(NotificationHandlerTest, LostServerIsDeliveredOnceOnTheUiThread) {
  TestServerOptions options;
  options.schemaDir = VARNIK_TEST_DATA_DIR "/schema";
  std::string error;
  std::unique_ptr<TestServer> server = TestServer::Start(options, &error);
  ASSERT_NE(server, nullptr) << error;

  CFwClientConnection* connection = CFwClientConnection::GetFwClientConnection();
  std::string message;
  ASSERT_EQ(connection->Connect(server->Address(), "admin", "secret", &message), VORN_S_OK)
      << message;
  RecordingHandler handler(connection, QStringLiteral("AppOnCloseSocket"));
  EXPECT_EQ(handler.GetNotificationName(), QStringLiteral("AppOnCloseSocket"));

  QTest::qWait(50);
  EXPECT_EQ(handler.m_nCalls, 0);  // nothing while the server is there

  server->Kill();
  EXPECT_TRUE(QTest::qWaitFor([&] { return handler.m_nCalls > 0; }, 10000));
  EXPECT_EQ(handler.m_pThread, QCoreApplication::instance()->thread());
  QTest::qWait(100);
  EXPECT_EQ(handler.m_nCalls, 1);
  connection->Disconnect();
}

}  // namespace
