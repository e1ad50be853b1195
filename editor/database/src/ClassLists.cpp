#include "database/ClassLists.h"

#include <QRegularExpression>

#include "database/SchemaCatalogue.h"
#include "session/CErrorHandler.h"
#include "session/CFwClientConnection.h"
#include "session/QVErrorMessage.h"

namespace {

// The widened list cut at "{", "," and "}" ("~" is no delimiter here),
// without the "NULL" names.
QStringList WidenedNames(const QString& validValues) {
  static const QRegularExpression kDelimiters(QStringLiteral("[{,}]"));
  QStringList names = ExpandClassList(validValues).split(kDelimiters, Qt::SkipEmptyParts);
  names.removeAll(QStringLiteral("NULL"));
  return names;
}

void AppendOnce(QStringList& list, const QString& text) {
  if (!list.contains(text)) list.append(text);
}

}  // namespace

void GetClassNames(const QString& validValues, QStringList& classNames) {
  for (const QString& name : WidenedNames(validValues)) AppendOnce(classNames, name);
}

void GetReferenceTables(HVORNDB db, const QString& validValues, QStringList& tableNames) {
  for (const QString& name : WidenedNames(validValues)) {
    HVORNCLASS cls = nullptr;
    VORNSTATUS status = VORNDbGetClassByName(db, name.toUtf8().constData(), &cls);
    if (status < 0) {
      CErrorHandler(QStringLiteral("Cannot get class. %s."),
                    QString::fromStdString(QVGetErrorMessage(status)), 0, eErrError)
          .Report(0);
      return;
    }
    if (!cls) continue;
    const char* table = nullptr;
    if (VORNClassGetTableName(cls, &table) >= 0 && table && *table)
      AppendOnce(tableNames, QString::fromUtf8(table));
    VORNHandleRelease(cls);
  }
}

void GetReferenceTables(const QString& validValues, QStringList& tableNames) {
  GetReferenceTables(CFwClientConnection::GetFwClientConnection()->GetVORNDatabase(), validValues,
                     tableNames);
}
