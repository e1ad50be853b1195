// The help pages, shown inside the program: a window with a text browser
// over the pages that travel beside the program (help/index.html and the
// pages it links). Links between the pages stay in the window; a link to
// the web goes to the desktop's browser. UI thread only.
#pragma once

#include <QString>
#include <QWidget>

class QTextBrowser;

class CHelpWindow : public QWidget {
  Q_OBJECT

 public:
  // A window of its own, closed with pParent.
  explicit CHelpWindow(QWidget* pParent);

  // The contents page, or empty when the pages are not installed.
  static QString FindContentsPage();

  // Shows the page (a file) and brings the window to the front.
  void ShowPage(const QString& strFile);
  QTextBrowser* Browser() const { return m_pBrowser; }

 private:
  QTextBrowser* m_pBrowser;
};
