// Export and import of objects in the JSON exchange form (one object per
// line; objectjson/README.md), through the client interface, which holds the
// one implementation of that form. Shows nothing: the views ask for the
// file, show the plan and the progress, and report the texts given here.
//
// Talks to the server only through the client interface, on the process's
// connection. UI thread only.
#pragma once

#include <QString>
#include <cstdint>
#include <vector>

#include "editing/ObjectHandle.h"
#include "vorn/VORNClient.h"

// Writes one line per object into the file at path; the file appears whole
// or not at all. Empty on success, else the text to show.
QString ExportObjects(const std::vector<HVORNOBJ>& objects, const QString& path);

// One object of an import file and what writing it will do.
struct CImportItem {
  int nLine = 0;  // in the file, from 1
  QString strTable;
  QString strName;
  QString strClass;
  bool bReplace = false;      // the server holds the object: it is replaced
  uint64_t nReadVersion = 0;  // the server's version when Read saw it (replace only)
  // What is written: a new copy, or the server's copy with the file's fields.
  ObjectHandle object;
};

class CObjectImport {
 public:
  // Reads every line of the file into an item and asks the server whether
  // it holds each object (one read each). Empty on success, else the text
  // of the first fault, which names its line ("Line 3: ..."); then no item
  // is kept.
  QString Read(HVORNDB db, const QString& path);
  const std::vector<CImportItem>& Items() const { return m_items; }
  int CreateCount() const;

  // Writes item i as the editor's save does: a new object at once (the
  // server refuses it if someone created it meanwhile), a replaced one under
  // its lock and only while the server's copy still has the version Read saw
  // (the changed-since-read test). Empty on success, else the text to show.
  QString Save(size_t i);

 private:
  QString ReadLine(HVORNDB db, int line, const QByteArray& text);

  std::vector<CImportItem> m_items;
};
