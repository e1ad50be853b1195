// The search of Find and Find Next, without a window: from the selected item
// of the category tree it walks the tree (down, or up with 0x2000), compares
// item texts (0x0001) and looks into the objects of each table it passes
// (0x0002 names, 0x0004 and 0x0008 fields), stopping at the first match. In
// the Queries layout it looks only at the rows of the results list.
//
// The walk asks the views through CSearchSite and holds its own copies of
// what it examines: the tree's texts, and a reference to every object it
// compares, so that nothing the views do while it pumps messages can pull
// an object or a row position from under it. A table's objects come from
// the server's candidate scan when one is given and it can decide the
// flags and text (each candidate then confirmed by the same rule); else
// every object of the table is read and compared.
//
// UI thread only.
#pragma once

#include <QSet>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

#include "editing/ObjectHandle.h"
#include "search/SearchText.h"

// One item of the category tree, as the walk sees it.
struct CSearchTreeItem {
  QString strText;
  bool bTable = false;
};

// The tree in tree order and the position of its selected item (-1: none).
struct CSearchTree {
  std::vector<CSearchTreeItem> items;
  int nSelected = -1;
};

// Rows of the list in use (objects list or results list) that a search
// looks at, in display order, each with a reference to its object.
struct CSearchRows {
  QString strTable;  // the table the objects list shows; empty for the results list
  std::vector<std::pair<int, ObjectHandle>> rows;  // row index, object
};

class CSearchSite {
 public:
  virtual ~CSearchSite() = default;
  // 0 Tables layout, 1 Queries layout.
  virtual int BrowseMode() const = 0;
  virtual CSearchTree Tree() const = 0;
  // The details list's own search from its selected row (FindNextField).
  virtual bool FindNextField(const CSearchText& text) = 0;
  // Shows the progress box; false when it could not be shown.
  virtual void OpenProgress() = 0;
  // What the progress box says: the table being searched and how far
  // through the tree the search is.
  virtual void ShowProgress(const QString& strTable, int nItem, int nItemCount) = 0;
  // Lets waiting window messages through; true when Cancel was pressed.
  virtual bool PumpAndCheckCancel() = 0;
  // Selects a tree item and focuses the tree (a match on its text).
  virtual void SelectTreeItem(int nItem) = 0;
  // Selects the tree item of a table with a match, which loads it into the
  // objects list when that shows another table (Tables layout only).
  virtual void ShowTableItem(int nItem) = 0;
  // The table the objects list shows (empty when none, and in the Queries
  // layout).
  virtual QString ListTable() const = 0;
  // The rows of the list in use after its selected row (all of them when
  // none is selected).
  virtual CSearchRows RowsAfterSelection() const = 0;
  // Makes the rows' objects whole (a listing gives header copies, whose
  // fields are read when needed), before their fields are compared.
  virtual void LoadRowBodies(const std::vector<int>& rows) = 0;
  // Selects, focuses and shows the row; with bByField the field details
  // list then runs FindNextField and takes the focus.
  virtual void SelectRow(int nRow, bool bByField, const CSearchText& text) = 0;
};

// The server's candidate scan of one table (see the client interface's
// VORNTblSyncSearchCandidates).
class CCandidateScan {
 public:
  virtual ~CCandidateScan() = default;
  // The tables the search will pass, in the order it passes them, so that
  // the server can read them all at once; End when the search is over.
  virtual void Begin(const std::vector<QString>& tables, const CSearchText& text) = 0;
  virtual void End() = 0;
  // The names of the table's objects that may match, in the order the walk
  // compares them (the table's listing order); false when the scan cannot decide for these flags
  // and this text (the walk then reads the table).
  virtual bool Candidates(const QString& strTable, const CSearchText& text,
                          std::vector<QString>* pNames) = 0;
  // The object, read from the server; null when it is gone.
  virtual ObjectHandle ReadObject(const QString& strTable, const QString& strName) = 0;
};

class CSearchWalk {
 public:
  // Every object of a table, in the order its listing gives (the
  // document's GetTableObjects).
  using TableReader = std::function<void(const QString&, ObjectList&)>;

  // pScan may be null: every table is then read and compared.
  CSearchWalk(CSearchSite& site, TableReader readTable, CCandidateScan* pScan);
  ~CSearchWalk();
  CSearchWalk(const CSearchWalk&) = delete;
  CSearchWalk& operator=(const CSearchWalk&) = delete;

  // True when something was found and selected, or the user cancelled;
  // false when the search reached the end of the tree (or of the results
  // list) without a match.
  bool Search(const QString& text, int flags);

 private:
  struct Found {
    bool bFound = false;
    bool bByField = false;
    int nRow = -1;  // for rows of a list
  };
  // Looks into one table (layout 0) or into the results list: the rows the
  // list shows when it shows that table, else the table read afresh.
  Found SearchTable(const QString& strTable, const CSearchText& text);
  Found SearchRows(const CSearchRows& rows, const CSearchText& text);
  Found SearchReadTable(const QString& strTable, const CSearchText& text);
  // Tells the scan the tables the walk passes from the tree's item at
  // position on, in its direction.
  void BeginScan(const CSearchTree& tree, int position, const CSearchText& text);
  // The candidate names of the table, asked once per table and search; null
  // when every object must be compared.
  const QSet<QString>* CandidateSet(const QString& strTable, const CSearchText& text);

  CSearchSite& m_site;
  TableReader m_readTable;
  CCandidateScan* m_pScan;
  bool m_bScanBegun = false;
  bool m_bCandidatesAsked = false;
  QString m_strCandidateTable;  // the table m_candidates belongs to
  std::unique_ptr<QSet<QString>> m_candidates;
  std::vector<QString> m_candidateOrder;
};
