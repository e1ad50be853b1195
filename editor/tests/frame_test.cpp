// The main window around its panes: what closing it leaves behind.
#include <QTest>
#include <memory>

#include "tests/EditorFixture.h"

using namespace editor_test;

class FrameTest : public QObject {
  Q_OBJECT

 private slots:
  void closingWithTheFocusInAPaneIsClean();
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

EDITOR_TEST_MAIN(FrameTest)
#include "frame_test.moc"
