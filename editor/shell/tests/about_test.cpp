// The About box: the build line, the layout, the OK button and dragging.
#include <QMouseEvent>
#include <QPushButton>
#include <QtTest>

#include "shell/CAboutDlg.h"

namespace {

// Sends a mouse event at a screen position, as the window system would:
// the event's position is in the box's coordinates at that moment.
void SendMouse(CAboutDlg& box, QEvent::Type eType, const QPoint& screen, Qt::MouseButton button,
               Qt::MouseButtons buttons) {
  const QPoint local = screen - box.pos();
  QMouseEvent event(eType, local, screen, button, buttons, Qt::NoModifier);
  QCoreApplication::sendEvent(&box, &event);
}

bool HasBlackPixel(const QImage& image, const QRect& area) {
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x) {
      const QRgb pixel = image.pixel(x, y);
      if (qRed(pixel) < 60 && qGreen(pixel) < 60 && qBlue(pixel) < 60) return true;
    }
  return false;
}

}  // namespace

class AboutTest : public QObject {
  Q_OBJECT
 private slots:
  void versionText_data();
  void versionText();
  void buildLineAndLayout();
  void okCloses();
  void dragMovesByTheMouseMovement();
  void moveWithoutTheButtonDoesNothing();
};

void AboutTest::versionText_data() {
  QTest::addColumn<QString>("resource");
  QTest::addColumn<bool>("found");
  QTest::addColumn<QString>("text");
  QTest::newRow("four fields") << "53075, 0, 0, 1" << true << "53075";
  QTest::newRow("no comma") << "7" << true << "7";
  QTest::newRow("none: unchanged") << "" << false << "before";
}

void AboutTest::versionText() {
  QFETCH(QString, resource);
  QFETCH(bool, found);
  QFETCH(QString, text);
  QString strVersion = QStringLiteral("before");
  QCOMPARE(ExtractFileVersionText(resource, strVersion), found);
  QCOMPARE(strVersion, text);
}

void AboutTest::buildLineAndLayout() {
  CAboutDlg box;
  QCOMPARE(box.GetBuildLine(), QStringLiteral("Feature Pack 3 - Build: 53075"));
  QCOMPARE(box.size(), QSize(460, 400));
  QVERIFY(box.windowFlags() & Qt::FramelessWindowHint);
  QCOMPARE(box.GetOkButton()->geometry(), QRect(376, 366, 48, 22));
  QCOMPARE(box.GetOkButton()->text(), QStringLiteral("&OK"));
  // The line is drawn in black from 45,140, on the plain part of the picture.
  const QImage image = box.grab().toImage();
  QVERIFY(HasBlackPixel(image, QRect(45, 140, 300, 20)));
  QVERIFY(!HasBlackPixel(image, QRect(45, 118, 300, 21)));
  QVERIFY(!HasBlackPixel(image, QRect(0, 140, 44, 20)));
}

void AboutTest::okCloses() {
  CAboutDlg box;
  box.show();
  QTest::mouseClick(box.GetOkButton(), Qt::LeftButton);
  QVERIFY(!box.isVisible());
  QCOMPARE(box.result(), int(QDialog::Accepted));
}

void AboutTest::dragMovesByTheMouseMovement() {
  CAboutDlg box;
  box.move(100, 100);
  const QPoint start = box.pos();
  const QPoint grip = start + QPoint(10, 10);
  SendMouse(box, QEvent::MouseButtonPress, grip, Qt::LeftButton, Qt::LeftButton);
  SendMouse(box, QEvent::MouseMove, grip + QPoint(20, 15), Qt::NoButton, Qt::LeftButton);
  QCOMPARE(box.pos(), start + QPoint(20, 15));
  SendMouse(box, QEvent::MouseMove, grip + QPoint(-30, 40), Qt::NoButton, Qt::LeftButton);
  QCOMPARE(box.pos(), start + QPoint(-30, 40));
  QCOMPARE(box.size(), QSize(460, 400));
  SendMouse(box, QEvent::MouseButtonRelease, grip + QPoint(-30, 40), Qt::LeftButton, Qt::NoButton);
  // Released: a later move with the button reported down (pressed outside
  // the box) does not drag.
  SendMouse(box, QEvent::MouseMove, grip, Qt::NoButton, Qt::LeftButton);
  QCOMPARE(box.pos(), start + QPoint(-30, 40));
}

void AboutTest::moveWithoutTheButtonDoesNothing() {
  CAboutDlg box;
  box.move(100, 100);
  const QPoint start = box.pos();
  SendMouse(box, QEvent::MouseMove, start + QPoint(50, 50), Qt::NoButton, Qt::NoButton);
  QCOMPARE(box.pos(), start);
  // A right-button press starts no drag either.
  SendMouse(box, QEvent::MouseButtonPress, start + QPoint(5, 5), Qt::RightButton, Qt::RightButton);
  SendMouse(box, QEvent::MouseMove, start + QPoint(40, 40), Qt::NoButton, Qt::RightButton);
  QCOMPARE(box.pos(), start);
}

QTEST_MAIN(AboutTest)
#include "about_test.moc"
