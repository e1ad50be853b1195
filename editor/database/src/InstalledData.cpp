/*
 * Looks for shared files first beside the running program and then through Qt's data folders, with
 * BesideBin giving both public functions the same idea of where an installation keeps them.
 */
#include "database/InstalledData.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

const QString kShareFolder = QStringLiteral("varnik");

QString BesideBin(const QString& programDir) {
  return QDir(programDir).filePath(QStringLiteral("../share/") + kShareFolder);
}

}  // namespace

QString FindInstalledData(const QString& relative) {
  if (QCoreApplication::instance()) {  // the program's folder is known only then
    const QString own = QDir(BesideBin(QCoreApplication::applicationDirPath())).filePath(relative);
    if (QFileInfo::exists(own)) return QFileInfo(own).absoluteFilePath();
  }
  // Each call looks for one sort of entry, so files are tried in all the data folders before
  // directories are; a file in a later folder wins over a directory of that name in an earlier
  // one.
  const QString found = QStandardPaths::locate(QStandardPaths::GenericDataLocation,
                                               kShareFolder + QLatin1Char('/') + relative,
                                               QStandardPaths::LocateFile);
  if (!found.isEmpty()) return found;
  return QStandardPaths::locate(QStandardPaths::GenericDataLocation,
                                kShareFolder + QLatin1Char('/') + relative,
                                QStandardPaths::LocateDirectory);
}

bool IsInstalledProgramDir(const QString& programDir) {
  return QFileInfo(BesideBin(programDir)).isDir();
}
