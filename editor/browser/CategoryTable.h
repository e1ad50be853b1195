// The built-in categories of the table tree: 18 named rows in a fixed order,
// then the catch-all row "Other".
#pragma once

#include <QString>

struct CategoryRow {
  const char* m_pszLabel;
  const char* m_pszTables;  // comma-separated, no blanks; empty for the catch-all
};

constexpr int kCategoryRowCount = 19;
constexpr int kCatchAllRow = kCategoryRowCount - 1;
extern const CategoryRow g_categoryRows[kCategoryRowCount];

// The row that takes the table: the first named row that lists it (ignoring
// case), else the catch-all row; -1 for "users" and "userdefaults" when no
// named row lists them (they are left out of the tree).
int FindCategoryRow(const QString& tableName);
