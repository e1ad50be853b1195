/*
 * Sizes the box to its picture, draws the build line over it and moves the window by hand, as a
 * frameless window has no title bar to drag. The build line is composed once in the constructor
 * and only drawn in paintEvent. A drag runs through three handlers that share m_bDragging and the
 * grab point.
 */
#include "shell/CAboutDlg.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>

#include "resources/ResourceIds.h"
#include "resources/Resources.h"

namespace {
constexpr int kBuildX = 45;
constexpr int kBuildY = 140;
const QRect kOkRect(376, 366, 48, 22);
}  // namespace

bool ExtractFileVersionText(const QString& strResource, QString& strVersion) {
  if (strResource.isEmpty()) return false;
  // A text without a comma comes back whole.
  strVersion = strResource.section(QLatin1Char(','), 0, 0);
  return true;
}

bool GetFileVersionText(QString& strVersion) {
  return ExtractFileVersionText(FileVersionResource(), strVersion);
}

CAboutDlg::CAboutDlg(QWidget* pParent) : QDialog(pParent, Qt::Dialog | Qt::FramelessWindowHint) {
  m_bmpAbout = LoadBitmap(IDB_ABOUT);
  m_nWidth = m_bmpAbout.width();
  m_nHeight = m_bmpAbout.height();

  // Stays empty when there is no version text; the build line is then formatted with an empty
  // version.
  QString strVersion;
  GetFileVersionText(strVersion);
  m_strBuild = FormatResourceString(IDS_ABOUT_BUILD, strVersion);

  setFixedSize(m_nWidth, m_nHeight);
  m_btnOK = new QPushButton(QStringLiteral("&OK"), this);
  m_btnOK->setGeometry(kOkRect);
  m_btnOK->setDefault(true);
  connect(m_btnOK, &QPushButton::clicked, this, &QDialog::accept);
}

void CAboutDlg::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.drawPixmap(0, 0, m_nWidth, m_nHeight, m_bmpAbout);
  painter.setPen(Qt::black);
  painter.setFont(font());
  painter.drawText(QRect(kBuildX, kBuildY, m_nWidth - kBuildX, m_nHeight - kBuildY),
                   Qt::AlignLeft | Qt::AlignTop, m_strBuild);
}

void CAboutDlg::mousePressEvent(QMouseEvent* pEvent) {
  if (pEvent->button() == Qt::LeftButton) {
    m_bDragging = 1;
    const QPoint point = pEvent->position().toPoint();
    m_nDragX = point.x();
    m_nDragY = point.y();
    // Qt grabs the mouse for the widget while a button is held.
  }
  QDialog::mousePressEvent(pEvent);
}

void CAboutDlg::mouseMoveEvent(QMouseEvent* pEvent) {
  if (m_bDragging && (pEvent->buttons() & Qt::LeftButton)) {
    // Keep the point where the drag began under the cursor.
    const QPoint point = pEvent->position().toPoint();
    // With the box at 100,100 and grabbed at 30,20, a cursor now at 35,22 moves the box to
    // 105,102, which puts the cursor back at 30,20 in the box's coordinates.
    move(point.x() + x() - m_nDragX, point.y() + y() - m_nDragY);
  }
  QDialog::mouseMoveEvent(pEvent);
}

void CAboutDlg::mouseReleaseEvent(QMouseEvent* pEvent) {
  if (pEvent->button() == Qt::LeftButton) m_bDragging = 0;
  QDialog::mouseReleaseEvent(pEvent);
}
