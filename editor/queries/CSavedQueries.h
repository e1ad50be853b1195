// The saved queries of the program: one ordered list of records (the file's
// and the query list's order) and the file "__VarnikQueries.bin" that keeps
// them between runs.
//
// Where the file lives: beside the program when the program's directory is
// writable; otherwise in the per-user data directory, reading the
// program's copy when only that one exists.
//
// A save writes a temporary file in the same directory and renames it over
// the old one only when complete, so a crash or a failed save leaves the
// last good file. Changes are saved about once a second after they happen
// (NoteChanged) and at the end (the destructor), so a crash loses at most
// the last second. A file that cannot be read completely is copied beside
// itself as "__VarnikQueries.bin.bad" (numbered when that exists) before
// anything is written over it. Each of these troubles is told to the user
// once through the notice function.
//
// No windows; UI thread only.
#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>

#include "queries/QueryArchive.h"

class CSavedQueries : public QObject {
  Q_OBJECT

 public:
  static constexpr const char* kFileName = "__VarnikQueries.bin";

  // The two directories the file may live in; empty: the program's
  // directory and the per-user data directory.
  explicit CSavedQueries(QObject* pParent = nullptr, QString programDir = {}, QString userDir = {});
  // Saves pending changes.
  ~CSavedQueries() override;

  // The directories used when the constructor is given none (tests keep
  // their files apart with it); empty: the real ones.
  static void SetDefaultDirectories(const QString& programDir, const QString& userDir);

  // Receives each message for the user (a warning).
  void SetNoticeFunction(std::function<void(const QString&)> notice) {
    m_notice = std::move(notice);
  }

  // Reads the file (once, at start). True when the list holds a record
  // afterwards; records read before a fault are kept.
  bool LoadQueries();
  // Writes the list now. True when written.
  bool SaveQueries();
  // A record or the list changed: saves within about a second.
  void NoteChanged();

  const CQueryList& Records() const { return m_records; }
  // Appends a new record; the list owns it.
  CQueryData* Add(std::unique_ptr<CQueryData> record);
  // Removes and destroys the record; false when the list does not hold it.
  bool Remove(const CQueryData* record);

  // The file read and the file written (equal unless the program's copy
  // is read and the user's written).
  const QString& ReadPath() const { return m_strReadPath; }
  const QString& SavePath() const { return m_strSavePath; }

 private:
  void FormPaths();
  void KeepDamagedFile();
  void Notify(const QString& text);

  QString m_strProgramDir;
  QString m_strUserDir;
  QString m_strReadPath;
  QString m_strSavePath;
  CQueryList m_records;
  QTimer m_saveTimer;
  bool m_bPathsFormed = false;
  bool m_bSaveFailureTold = false;
  std::function<void(const QString&)> m_notice;
};
