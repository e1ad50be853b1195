// The main window around its panes: closing it, where its error reports
// stand, its help and its lock-key panes.
#include <QAbstractButton>
#include <QMessageBox>
#include <QScreen>
#include <QTest>
#include <QTextBrowser>
#include <memory>

#include "resources/ResourceIds.h"
#include "session/CErrorHandler.h"
#include "shell/CHelpWindow.h"
#include "tests/EditorFixture.h"
#include "ui/CStatusBarPanes.h"

// After Qt's headers: X11's own define words such as Bool and None.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>

using namespace editor_test;

class FrameTest : public QObject {
  Q_OBJECT

 private slots:
  void closingWithTheFocusInAPaneIsClean();
  void errorReportsStandOverTheMainWindow();
  void helpKeysShowThePagesInsideTheProgram();
  void lockPanesShowTheKeysWhereThePlatformTellsThem();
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

void FrameTest::helpKeysShowThePagesInsideTheProgram() {
  Editor editor;
  QVERIFY(editor.Started());
  CMainFrame* pFrame = editor.Frame();
  QApplication::setActiveWindow(pFrame);
  editor.Objects()->setFocus(Qt::OtherFocusReason);
  QTRY_VERIFY(editor.Objects()->hasFocus());
  QCOMPARE(pFrame->HelpWindow(), nullptr);

  QTest::keyClick(editor.Objects(), Qt::Key_F1);
  CHelpWindow* pHelp = pFrame->HelpWindow();
  QVERIFY(pHelp);
  QTRY_VERIFY(pHelp->isVisible());
  QCOMPARE(pHelp->Browser()->source().fileName(), QStringLiteral("index.html"));
  QVERIFY(pHelp->Browser()->toPlainText().contains(QStringLiteral("Logging in")));

  // Help Topics brings the same window back.
  pHelp->close();
  QVERIFY(editor.App().Router().Execute(ID_HELP_TOPICS));
  QCOMPARE(pFrame->HelpWindow(), pHelp);
  QVERIFY(pHelp->isVisible());
}

void FrameTest::lockPanesShowTheKeysWhereThePlatformTellsThem() {
  Editor editor;
  QVERIFY(editor.Started());
  CStatusBarPanes* pPanes = editor.Frame()->StatusPanes();
  auto* pX11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  Display* pDisplay = pX11 ? pX11->display() : nullptr;
  if (!pDisplay) {  // offscreen: nobody tells, nothing shows
    editor.Frame()->UpdateStatusPanes();
    for (int id : {ID_INDICATOR_CAPS, ID_INDICATOR_NUM, ID_INDICATOR_SCRL})
      QCOMPARE(pPanes->PaneText(id), QString());
    return;
  }
  const auto lock = [pDisplay](unsigned mask, bool bOn) {
    XkbLockModifiers(pDisplay, XkbUseCoreKbd, mask, bOn ? mask : 0);
    XSync(pDisplay, False);
  };
  struct Key {
    unsigned mask;
    int pane;
    const char* text;
  };
  // Num Lock is Mod2 in the usual keyboard maps.
  for (const Key& key :
       {Key{LockMask, ID_INDICATOR_CAPS, "CAP"}, Key{Mod2Mask, ID_INDICATOR_NUM, "NUM"}}) {
    lock(key.mask, true);
    QTRY_COMPARE(pPanes->PaneText(key.pane), QString::fromLatin1(key.text));  // on the idle pass
    lock(key.mask, false);
    QTRY_COMPARE(pPanes->PaneText(key.pane), QString());
  }
}

EDITOR_TEST_MAIN(FrameTest)
#include "frame_test.moc"
