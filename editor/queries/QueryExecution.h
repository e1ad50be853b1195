// Running a saved query: one query text over one table or every table,
// the filter on the last modification, and the filling of the results.
//
// Talks to the server through the client interface on the process's
// connection; failures of the interface are shown as error reports
// (CErrorHandler) and also come back as the text of the results' message
// row. No windows (the caller shows the wait cursor); UI thread only.
#pragma once

#include <QString>

#include "editing/ObjectHandle.h"
#include "queries/CQueryData.h"

// What a run fills: the results list.
class CQueryResults {
 public:
  virtual ~CQueryResults() = default;
  // Empties the list (offering to save changed objects first); false when
  // it keeps its rows.
  virtual bool ClearList(bool bKeepSelection) = 0;
  // Takes over the caller's reference to the object.
  virtual void AddObjectRow(const QString& tableName, HVORNOBJ object, int position, int bNew) = 0;
  virtual void InsertMessageRow(const QString& text) = 0;
};

// Runs the query into the results and returns the number of objects added
// (0 when none, when the results keep their rows, or on error). Trims the
// record's five text criteria in place first.
int RunQuery(CQueryData& query, bool bAdvanced, CQueryResults& results);

// Runs queryText over the table, or every table when tableName is empty or
// "*", putting the objects at the front of objectList (so they end up in
// the reverse of the order of delivery). False on failure or when nothing
// was found, with errorText set unless it already held a message.
bool QueryTables(const QString& tableName, QString queryText, ObjectList& objectList,
                 QString& errorText);

// Whether the object's last modifier, its host and its modification time
// pass the query's filters. A null object does not.
bool MatchesModifiedFilter(HVORNOBJ object, const CQueryData& query);

// The text with every line feed and carriage return replaced.
QString FlattenLines(const QString& text, const QString& replacement);

// The simple form's query: the object name as a name pattern (empty: "*").
// Quotes and backslashes are escaped so that the name stays one pattern;
// "*" stays the wildcard and "\*" a literal star.
QString SimpleQueryText(const QString& objectName);
