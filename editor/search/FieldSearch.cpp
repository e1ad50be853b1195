/*
 * Compares one object with a search text, by its name first and then by its field rows, and stops
 * at the first match.
 */
#include "search/FieldSearch.h"

#include "browser/FieldRows.h"

bool SearchObjectFields(HVORNOBJ object, const CSearchText& text) {
  // Saves building the rows when neither field names nor values are wanted.
  if (!text.Has(kSearchFields | kSearchValues)) return false;
  for (const FieldRow& row : BuildFieldRows(object)) {
    const CFieldData& record = *row.record;
    // Only field rows carry a field; elements and index headings do not.
    if (text.Has(kSearchFields) && record.m_hField && text.Matches(record.m_strName)) return true;
    if (text.Has(kSearchValues) && text.Matches(record.m_strValue)) return true;
  }
  return false;
}

bool SearchObject(HVORNOBJ object, const CSearchText& text, bool* pbByField) {
  *pbByField = false;
  if (text.Has(kSearchObjects)) {
    const char* name = nullptr;
    // An unreadable or null name is no match, and the fields are still tried.
    if (VORNObjGetName(object, &name) >= 0 && name && text.Matches(QString::fromUtf8(name)))
      return true;
  }
  *pbByField = SearchObjectFields(object, text);
  return *pbByField;
}
