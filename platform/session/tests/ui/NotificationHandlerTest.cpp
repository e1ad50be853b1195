// The loss of the server reaches the handler on the UI thread, once; the
// changes other sessions commit reach it there too, in order.
#include <grpcpp/create_channel.h>
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>
#include <QThread>

#include "server/testing/TestServer.h"
#include "session/CFwClientConnection.h"
#include "session/CNotificationHandler.h"
#include "varnik.grpc.pb.h"
#include "wire/WireConstants.h"

namespace {

using varnik::server::testing::TestServer;
using varnik::server::testing::TestServerOptions;

// Keeps what arrives and the thread that delivered it, so a test can compare that thread with the
// application's own. Nothing is locked: CNotificationHandler posts its calls to the application
// object, so they run on the thread that also does the checks.
class RecordingHandler : public CNotificationHandler {
 public:
  using CNotificationHandler::CNotificationHandler;
  void OnConnectionClosed(int) override {
    ++m_nCalls;
    m_pThread = QThread::currentThread();
  }
  void OnServerNotice(const CServerNotice& notice) override {
    // One string per notice makes a whole sequence comparable at once: kind 1 for "a" changed by
    // admin becomes "1 a admin".
    m_notices.push_back(QString::number(notice.nKind) + " " + notice.strName + " " +
                        notice.strModifier);
    m_pNoticeThread = QThread::currentThread();
  }
  int m_nCalls = 0;
  QThread* m_pThread = nullptr;
  QStringList m_notices;
  QThread* m_pNoticeThread = nullptr;
};

// A second session of the server, writing objects straight over the wire.
class RawWriter {
 public:
  // Logs in at once. A failed login is not reported here but kept in m_bOk, which makes each later
  // Write return false.
  explicit RawWriter(const std::string& address)
      : m_stub(varnik::v1::ObjectDatabase::NewStub(
            grpc::CreateChannel(address, grpc::InsecureChannelCredentials()))) {
    varnik::v1::LoginRequest request;
    request.set_user("admin");
    request.set_password("secret");
    varnik::v1::LoginReply reply;
    grpc::ClientContext context;
    m_bOk = m_stub->Login(&context, request, &reply).ok();
    m_token = reply.token();
  }
  // With create set the server is asked for a new object, otherwise for a change to the one of
  // that name. After a failed login nothing is sent.
  bool Write(const std::string& name, bool create) {
    varnik::v1::UpdateRequest request;
    request.set_create(create);
    request.mutable_object()->set_table("network_objects");
    request.mutable_object()->set_name(name);
    request.mutable_object()->set_class_name("host_plain");
    varnik::v1::ObjectRecord reply;
    grpc::ClientContext context;
    // The token from the login ties this call to the session. A grpc::ClientContext serves one
    // call only, hence a new one for each write.
    context.AddMetadata(varnik::wire::kSessionMetadataKey, m_token);
    return m_bOk && m_stub->UpdateObject(&context, request, &reply).ok();
  }

 private:
  std::unique_ptr<varnik::v1::ObjectDatabase::Stub> m_stub;
  bool m_bOk = false;
  std::string m_token;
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

  // qWait runs the event loop, so a call queued too early would be delivered before the check
  // below.
  QTest::qWait(50);
  EXPECT_EQ(handler.m_nCalls, 0);  // nothing while the server is there

  server->Kill();
  // The loss arrives as a queued call, which needs a running event loop; a plain sleep here would
  // hold it back.
  EXPECT_TRUE(QTest::qWaitFor([&] { return handler.m_nCalls > 0; }, 10000));
  EXPECT_EQ(handler.m_pThread, QCoreApplication::instance()->thread());
  // Gives a second delivery time to show up, so that the count of 1 below really means once.
  QTest::qWait(100);
  EXPECT_EQ(handler.m_nCalls, 1);
  connection->Disconnect();
}

TEST(NotificationHandlerTest, OtherSessionsChangesArriveInOrderOnTheUiThread) {
  TestServerOptions options;
  options.schemaDir = VARNIK_TEST_DATA_DIR "/schema";
  std::string error;
  std::unique_ptr<TestServer> server = TestServer::Start(options, &error);
  ASSERT_NE(server, nullptr) << error;
  CFwClientConnection* connection = CFwClientConnection::GetFwClientConnection();
  std::string message;
  ASSERT_EQ(connection->Connect(server->Address(), "admin", "secret", &message), VORN_S_OK)
      << message;
  {
    // Built after Connect, because the constructor registers for notices only if the connection
    // already has a database. The block ends the handler's life while the connection stays up.
    RecordingHandler handler(connection, QStringLiteral("AppOnCloseSocket"));
    RawWriter other(server->Address());
    ASSERT_TRUE(other.Write("a", true));
    ASSERT_TRUE(other.Write("b", true));
    ASSERT_TRUE(other.Write("a", false));
    EXPECT_TRUE(QTest::qWaitFor([&] { return handler.m_notices.size() >= 3; }, 10000));
    // The two creating writes give kind 1 and the update of "a" gives kind 2. Comparing the whole
    // list checks the order as well as the content.
    EXPECT_EQ(handler.m_notices, (QStringList{"1 a admin", "1 b admin", "2 a admin"}));
    EXPECT_EQ(handler.m_pNoticeThread, QCoreApplication::instance()->thread());
  }
  // A handler gone: notices still arriving call nobody.
  RawWriter other(server->Address());
  // The handler's destructor has removed the notice callback by now. No expectation follows the
  // wait: a call to the dead handler would have to show as a crash.
  ASSERT_TRUE(other.Write("c", true));
  QTest::qWait(100);
  connection->Disconnect();
}

}  // namespace
