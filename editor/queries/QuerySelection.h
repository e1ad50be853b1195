// The document's operations on the selected query and the saved-query list:
// the current form (CQuerySelection::m_pForm) always shows the selected
// query (m_pQuery, a CQueryData of the document's CSavedQueries).
// UI thread only.
#pragma once

#include <QString>

class CGuiVarnikDoc;
class CQueryData;
class CSavedQueries;

// The document's saved queries, made on first use; the document owns them.
CSavedQueries& SavedQueries(CGuiVarnikDoc& doc);
CQueryData* SelectedQuery(const CGuiVarnikDoc& doc);

// Writes the current form back (when a record is given), selects the
// record (or none) and shows it. With none, the results list is emptied.
void SelectQuery(CGuiVarnikDoc& doc, CQueryData* record);
// A new query with the name, appended, selected and shown.
CQueryData* AddQuery(CGuiVarnikDoc& doc, const QString& name);
// False when the list does not hold the record.
bool DeleteQuery(CGuiVarnikDoc& doc, CQueryData* record);
