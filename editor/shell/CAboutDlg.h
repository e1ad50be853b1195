// The About box: a borderless box that is one picture (bitmap 147, 460x400)
// with the build line drawn on it at 45,140 and an OK button at 376,366.
// The user drags it with the left button anywhere on the picture.
#pragma once

#include <QDialog>
#include <QPixmap>
#include <QString>

class QPushButton;

// The program file's version text up to its first comma ("53075" of
// "53075, 0, 0, 1"). Leaves strVersion unchanged and gives false when the
// program carries no version text.
bool GetFileVersionText(QString& strVersion);
// The same for a given version resource text (empty: none).
bool ExtractFileVersionText(const QString& strResource, QString& strVersion);

class CAboutDlg : public QDialog {
 public:
  // pParent: the main window (the box is modal over it; show with exec()).
  explicit CAboutDlg(QWidget* pParent = nullptr);

  const QString& GetBuildLine() const { return m_strBuild; }
  QPushButton* GetOkButton() const { return m_btnOK; }

 protected:
  void paintEvent(QPaintEvent* pEvent) override;
  void mousePressEvent(QMouseEvent* pEvent) override;
  void mouseMoveEvent(QMouseEvent* pEvent) override;
  void mouseReleaseEvent(QMouseEvent* pEvent) override;

 private:
  QString m_strBuild;
  int m_nWidth = 0;
  int m_nHeight = 0;
  QPixmap m_bmpAbout;
  int m_bDragging = 0;
  int m_nDragX = 0;  // where the drag began, in the box's coordinates
  int m_nDragY = 0;
  QPushButton* m_btnOK = nullptr;
};
