#include "search/ServerCandidates.h"

#include <algorithm>

#include "session/CFwClientConnection.h"

namespace {

struct TableHandle {
  HVORNTBL table = nullptr;
  ~TableHandle() { VORNHandleRelease(table); }
};

bool OpenTable(const QString& strTable, TableHandle* pOut) {
  HVORNDB db = CFwClientConnection::GetFwClientConnection()->GetVORNDatabase();
  return VORNDbGetTable(db, strTable.toUtf8().constData(), &pOut->table) >= 0 && pOut->table;
}

bool IsAscii(const QString& text) {
  return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
}

}  // namespace

bool CServerCandidates::Candidates(const QString& strTable, const CSearchText& text,
                                   std::vector<QString>* pNames) {
  pNames->clear();
  if (!text.Has(kSearchCase) && !IsAscii(text.Text())) return false;
  TableHandle table;
  if (!OpenTable(strTable, &table)) return false;
  const auto sink = [](void* pContext, const char* name) -> int32_t {
    static_cast<std::vector<QString>*>(pContext)->push_back(QString::fromUtf8(name));
    return 0;
  };
  if (VORNTblSyncSearchCandidates(table.table, text.Text().toUtf8().constData(), text.Flags(), sink,
                                  pNames) < 0) {
    pNames->clear();
    return false;  // the walk reads the table and reports what fails there
  }
  // The server gives name order; a table's listing holds the reverse.
  std::reverse(pNames->begin(), pNames->end());
  return true;
}

ObjectHandle CServerCandidates::ReadObject(const QString& strTable, const QString& strName) {
  TableHandle table;
  HVORNOBJ object = nullptr;
  if (OpenTable(strTable, &table))
    VORNTblSyncGetObj(table.table, strName.toUtf8().constData(), &object);
  return ObjectHandle(object);
}
