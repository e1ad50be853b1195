// The server's candidate scan for the search (VORNTblSyncSearchCandidates),
// on the process's connection. The server can decide for every text that
// is ASCII, and for any text with case counting; for other texts Candidates
// says so and the walk compares every object itself. UI thread only.
#pragma once

#include "search/SearchWalk.h"

class CServerCandidates : public CCandidateScan {
 public:
  bool Candidates(const QString& strTable, const CSearchText& text,
                  std::vector<QString>* pNames) override;
  ObjectHandle ReadObject(const QString& strTable, const QString& strName) override;
};
