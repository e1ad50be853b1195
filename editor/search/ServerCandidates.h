// The server's candidate scan for the search, on the process's connection:
// one stream over every table the search passes (VORNDbSyncSearchOpen),
// opened when the first table's candidates are asked for, so that the
// server reads the tables ahead while the walk confirms the candidates of
// the one before; a table asked for out of that order is scanned alone
// (VORNTblSyncSearchCandidates). The server can decide for every text that
// is ASCII, and for any text with case counting; for other texts Candidates
// says so and the walk compares every object itself. UI thread only.
#pragma once

#include "search/SearchWalk.h"

class CServerCandidates : public CCandidateScan {
 public:
  ~CServerCandidates() override;
  void Begin(const std::vector<QString>& tables, const CSearchText& text) override;
  void End() override;
  bool Candidates(const QString& strTable, const CSearchText& text,
                  std::vector<QString>* pNames) override;
  ObjectHandle ReadObject(const QString& strTable, const QString& strName) override;

 private:
  // From the stream: false when it cannot give this table.
  bool StreamCandidates(const QString& strTable, const CSearchText& text,
                        std::vector<QString>* pNames);
  bool TableCandidates(const QString& strTable, const CSearchText& text,
                       std::vector<QString>* pNames);

  std::vector<QString> m_tables;  // as Begin gave them
  QString m_strText;              // the text and flags the stream is for
  int m_flags = 0;
  bool m_bOpenTried = false;
  HVORNSEARCH m_hSearch = nullptr;
  size_t m_nNextTable = 0;  // the stream's next table
  bool m_bFailed = false;   // the stream broke: every table alone
};
