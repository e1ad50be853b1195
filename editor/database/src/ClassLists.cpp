/*
 * Builds the choices for owned-object and reference fields from a valid-values text. Both start
 * from WidenedNames, which runs the text through the schema catalogue and then the class list
 * parser, so an unfilled catalogue yields no class names. The reference path goes on to ask the
 * database for each class's table, and classes that share a table leave one entry.
 */
#include "database/ClassLists.h"

#include "database/SchemaCatalogue.h"
#include "rules/ValidValues.h"
#include "session/CFwClientConnection.h"

namespace {

// The class names of the widened list, as the server reads such a list.
QStringList WidenedNames(const QString& validValues) {
  QStringList names;
  const auto list = varnik::rules::ClassList::FromText(ExpandClassList(validValues).toStdString());
  for (const std::string& name : list.names) names.append(QString::fromStdString(name));
  return names;
}

void AppendOnce(QStringList& list, const QString& text) {
  if (!list.contains(text)) list.append(text);
}

}  // namespace

void GetClassNames(const QString& validValues, QStringList& classNames) {
  for (const QString& name : WidenedNames(validValues)) AppendOnce(classNames, name);
}

VORNSTATUS GetReferenceTables(HVORNDB db, const QString& validValues, QStringList& tableNames) {
  for (const QString& name : WidenedNames(validValues)) {
    HVORNCLASS cls = nullptr;
    const VORNSTATUS status = VORNDbGetClassByName(db, name.toUtf8().constData(), &cls);
    // A failed class lookup ends the loop, while a failed table lookup further down only skips
    // that class.
    if (status < 0) return status;
    if (!cls) continue;
    const char* table = nullptr;
    if (VORNClassGetTableName(cls, &table) >= 0 && table && *table)
      AppendOnce(tableNames, QString::fromUtf8(table));
    VORNHandleRelease(cls);
  }
  return VORN_S_OK;
}

VORNSTATUS GetReferenceTables(const QString& validValues, QStringList& tableNames) {
  return GetReferenceTables(CFwClientConnection::GetFwClientConnection()->GetVORNDatabase(),
                            validValues, tableNames);
}
