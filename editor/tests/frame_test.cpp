// The main window around its panes: what closing it leaves behind.
#include <QAbstractButton>
#include <QMessageBox>
#include <QScreen>
#include <QTest>
#include <memory>

#include "session/CErrorHandler.h"
#include "tests/EditorFixture.h"

using namespace editor_test;

class FrameTest : public QObject {
  Q_OBJECT

 private slots:
  void closingWithTheFocusInAPaneIsClean();
  void errorReportsStandOverTheMainWindow();
};

void FrameTest::closingWithTheFocusInAPaneIsClean() {
  // Closing the active window moves the focus while the frame is being
  // destroyed; the frame must not hear of it any more (the sanitizers see a
  // call into a half-destroyed frame otherwise).
  auto editor = std::make_unique<Editor>();
  QVERIFY(editor->Started());
  QApplication::setActiveWindow(editor->Frame());
  editor->Objects()->setFocus(Qt::OtherFocusReason);
  QTRY_VERIFY(editor->Objects()->hasFocus());
  editor.reset();
  QCOMPARE(QApplication::focusWidget(), nullptr);
}

void FrameTest::errorReportsStandOverTheMainWindow() {
  Editor editor;
  QVERIFY(editor.Started());
  CMainFrame* pFrame = editor.Frame();
  const QRect screen = pFrame->screen()->availableGeometry();
  pFrame->setGeometry(screen.x() + 10, screen.y() + 10, screen.width() / 2, screen.height() / 2);
  QApplication::setActiveWindow(nullptr);  // the user is in another program meanwhile

  QWidget* pOwner = nullptr;
  QPoint boxCentre;
  QTimer::singleShot(0, [&] {
    auto* pBox = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!pBox) return;
    pOwner = pBox->parentWidget();
    boxCentre = pBox->frameGeometry().center();
    pBox->button(QMessageBox::Ok)->click();
  });
  CErrorHandler::SetReportSink(nullptr);  // the real box
  CErrorHandler(QStringLiteral("Cannot load database table. %s."), QStringLiteral("Gone."), 0,
                eErrError)
      .Report(0);
  CErrorHandler::SetReportSink([](const QString&) {});
  QCOMPARE(pOwner, pFrame);
  const QPoint offset = boxCentre - pFrame->frameGeometry().center();
  QVERIFY2(offset.manhattanLength() <= 4,
           qPrintable(QStringLiteral("%1, %2").arg(offset.x()).arg(offset.y())));
}

EDITOR_TEST_MAIN(FrameTest)
#include "frame_test.moc"
