/*
 * Keeps the saved queries in memory and mirrors them in one file. The first load or save settles
 * the paths, so the default directories must be set before it. A change starts a one-second timer
 * whose end rewrites the whole file, and the destructor writes what is still waiting. Records are
 * owned here and handed out as plain pointers, which hold until the record is removed or the list
 * is loaded again.
 */
#include "queries/CSavedQueries.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include <algorithm>
#include "database/InstalledData.h"

namespace {

constexpr int kSaveDelayMs = 1000;

QString& DefaultProgramDir() {
  static QString dir;
  return dir;
}

QString& DefaultUserDir() {
  static QString dir;
  return dir;
}

bool DirectoryWritable(const QString& dir) {
  const QFileInfo info(dir);
  return info.isDir() && info.isWritable();
}

}  // namespace

CSavedQueries::CSavedQueries(QObject* pParent, QString programDir, QString userDir)
    : QObject(pParent), m_strProgramDir(std::move(programDir)), m_strUserDir(std::move(userDir)) {
  m_saveTimer.setSingleShot(true);
  m_saveTimer.setInterval(kSaveDelayMs);
  connect(&m_saveTimer, &QTimer::timeout, this, [this] { SaveQueries(); });
}

void CSavedQueries::SetDefaultDirectories(const QString& programDir, const QString& userDir) {
  DefaultProgramDir() = programDir;
  DefaultUserDir() = userDir;
}

CSavedQueries::~CSavedQueries() {
  if (m_saveTimer.isActive()) SaveQueries();
}

void CSavedQueries::FormPaths() {
  if (m_bPathsFormed) return;
  m_bPathsFormed = true;
  if (m_strProgramDir.isEmpty()) m_strProgramDir = DefaultProgramDir();
  if (m_strUserDir.isEmpty()) m_strUserDir = DefaultUserDir();
  if (m_strProgramDir.isEmpty()) m_strProgramDir = QCoreApplication::applicationDirPath();
  if (m_strUserDir.isEmpty())
    m_strUserDir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
  const QString programFile = QDir(m_strProgramDir).filePath(QLatin1String(kFileName));
  if (DirectoryWritable(m_strProgramDir) && !IsInstalledProgramDir(m_strProgramDir)) {
    m_strReadPath = m_strSavePath = programFile;
    return;
  }
  m_strSavePath = QDir(m_strUserDir).filePath(QLatin1String(kFileName));
  // The program directory's file is read only while the user has none of their own; the first
  // successful save creates that one, and later runs read it.
  m_strReadPath = !QFileInfo::exists(m_strSavePath) && QFileInfo::exists(programFile)
                      ? programFile
                      : m_strSavePath;
}

bool CSavedQueries::LoadQueries() {
  FormPaths();
  QFile file(m_strReadPath);
  if (!file.open(QIODevice::ReadOnly)) return false;  // no file yet: nothing saved
  CQueryArchiveRead read = ReadQueryArchive(file.readAll());
  // After a read error the bytes may end early at a point that still parses, so the result counts
  // as incomplete whatever the reader found.
  if (file.error() != QFileDevice::NoError) {
    read.bComplete = false;
    read.strFault = file.errorString();
  }
  file.close();
  m_records = std::move(read.records);
  // Has to come before the next save, which can overwrite the file with just the records that were
  // readable.
  if (!read.bComplete) KeepDamagedFile();
  return !m_records.empty();
}

void CSavedQueries::KeepDamagedFile() {
  // Beside the damaged file, or beside the file to be written when that
  // directory refuses.
  QString base = m_strReadPath + QLatin1String(".bad");
  if (!DirectoryWritable(QFileInfo(m_strReadPath).absolutePath()))
    base = m_strSavePath + QLatin1String(".bad");
  QDir().mkpath(QFileInfo(base).absolutePath());
  QString copy = base;
  // QFile::copy does not overwrite, so a free name is looked for: ".bad", then ".bad.1", ".bad.2"
  // and so on.
  for (int n = 1; QFileInfo::exists(copy); ++n) copy = base + QLatin1Char('.') + QString::number(n);
  if (QFile::copy(m_strReadPath, copy))
    Notify(tr("The saved queries could not all be read. A copy of the file is kept as \"%1\".")
               .arg(QDir::toNativeSeparators(copy)));
  else
    Notify(tr("The saved queries could not all be read, and the file could not be copied to "
              "\"%1\".")
               .arg(QDir::toNativeSeparators(copy)));
}

bool CSavedQueries::SaveQueries() {
  FormPaths();
  m_saveTimer.stop();
  QDir().mkpath(QFileInfo(m_strSavePath).absolutePath());
  // QSaveFile writes to a temporary file and replaces the old one at commit, so a failed write
  // leaves the earlier file in place.
  QSaveFile file(m_strSavePath);
  bool bSaved = file.open(QIODevice::WriteOnly);
  if (bSaved) {
    const QByteArray bytes = WriteQueryArchive(m_records);
    bSaved = file.write(bytes) == bytes.size() && file.commit();
  }
  // Told once per object; otherwise each later change could bring the same message again.
  if (!bSaved && !m_bSaveFailureTold) {
    m_bSaveFailureTold = true;
    Notify(tr("The saved queries could not be written to \"%1\": %2.")
               .arg(QDir::toNativeSeparators(m_strSavePath), file.errorString()));
  }
  if (!bSaved) file.cancelWriting();
  return bSaved;
}

void CSavedQueries::NoteChanged() {
  // A running timer is not restarted: changes at 0, 400 and 900 ms give one write at about 1000
  // ms, so steady typing cannot put it off.
  if (!m_saveTimer.isActive()) m_saveTimer.start();
}

CQueryData* CSavedQueries::Add(std::unique_ptr<CQueryData> record) {
  // Growing the vector moves only the owning pointers, so record pointers given out earlier stay
  // valid.
  m_records.push_back(std::move(record));
  NoteChanged();
  return m_records.back().get();
}

bool CSavedQueries::Remove(const CQueryData* record) {
  auto it = std::find_if(m_records.begin(), m_records.end(),
                         [record](const auto& held) { return held.get() == record; });
  if (it == m_records.end()) return false;
  m_records.erase(it);
  NoteChanged();
  return true;
}

void CSavedQueries::Notify(const QString& text) {
  if (m_notice) m_notice(text);
}
