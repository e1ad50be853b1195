// The bytes of the saved-queries file: a count, then each record as an
// archived "CQueryData" object (schema 53): the first with its class tag,
// later ones with a reference to it (0x8001). Texts are a length in one,
// three or seven bytes and the bytes in Windows-1252, or, when a text holds
// a character that code page lacks, the UTF-16 form. No files, no windows.
#pragma once

#include <QByteArray>
#include <QString>
#include <memory>
#include <vector>

#include "queries/CQueryData.h"

using CQueryList = std::vector<std::unique_ptr<CQueryData>>;

struct CQueryArchiveRead {
  CQueryList records;  // those read before any fault, in file order
  bool bComplete = true;
  QString strFault;  // why the read stopped early (when not complete)
};

// At most this many objects are read, whatever the count says.
inline constexpr int kMaxQueryRecords = 2000;

// Never reads outside the bytes: a length or count beyond them is a fault.
CQueryArchiveRead ReadQueryArchive(const QByteArray& bytes);
QByteArray WriteQueryArchive(const CQueryList& records);
