// One change notice of the server (VORNDbSetNoticeCallback) as the session's
// user interface hands it on: copied out of the callback into Qt texts, so
// that it can cross to the UI thread. Header only; needs Qt Core.
#pragma once

#include <QString>
#include <cstdint>

#include "vorn/VORNClient.h"

struct CServerNotice {
  int nKind = VORN_NOTICE_RESYNC;  // tagVORN_NOTICE_KIND
  QString strTable;
  QString strName;
  QString strClass;
  int64_t tModified = 0;  // seconds since 1970
  QString strModifier;
  QString strHost;
  uint64_t nVersion = 0;  // 0 for a delete and a resync

  static CServerNotice From(const tagVORN_CHANGE_NOTICE& n) {
    CServerNotice out;
    out.nKind = n.kind;
    out.strTable = QString::fromUtf8(n.table);
    out.strName = QString::fromUtf8(n.name);
    out.strClass = QString::fromUtf8(n.className);
    out.tModified = n.modifiedTime;
    out.strModifier = QString::fromUtf8(n.modifier);
    out.strHost = QString::fromUtf8(n.modifierHost);
    out.nVersion = n.version;
    return out;
  }
};
