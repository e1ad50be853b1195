/*
 * Finds the contents page on disk and shows it in a text browser that fills the window. The search
 * for the page is static, so a caller can learn that there is no help before making a window.
 */
#include "shell/CHelpWindow.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

#include "database/InstalledData.h"

// Qt::Window makes this a separate window although it has a parent; the parent still deletes it.
CHelpWindow::CHelpWindow(QWidget* pParent) : QWidget(pParent, Qt::Window) {
  setObjectName(QStringLiteral("helpWindow"));
  setWindowTitle(QStringLiteral("Varnik Help"));
  auto* pLayout = new QVBoxLayout(this);
  pLayout->setContentsMargins(0, 0, 0, 0);
  m_pBrowser = new QTextBrowser(this);
  m_pBrowser->setObjectName(QStringLiteral("helpBrowser"));
  m_pBrowser->setOpenExternalLinks(true);
  pLayout->addWidget(m_pBrowser);
  resize(640, 560);
}

QString CHelpWindow::FindContentsPage() {
  // The build puts help/ beside bin/; an installation under share/varnik.
  const QDir dir(QCoreApplication::applicationDirPath());
  // The first page that exists wins. For a program in /opt/v/bin the places are /opt/v/bin/help,
  // /opt/v/help and /opt/help, before the installed data is tried.
  for (const QString& candidate : {dir.filePath(QStringLiteral("help/index.html")),
                                   dir.filePath(QStringLiteral("../help/index.html")),
                                   dir.filePath(QStringLiteral("../../help/index.html"))}) {
    if (QFileInfo::exists(candidate)) return QFileInfo(candidate).absoluteFilePath();
  }
  return FindInstalledData(QStringLiteral("help/index.html"));
}

void CHelpWindow::ShowPage(const QString& strFile) {
  m_pBrowser->setSource(QUrl::fromLocalFile(strFile));
  // A window that is already open behind others is not brought forward by show() alone.
  show();
  raise();
  activateWindow();
}
