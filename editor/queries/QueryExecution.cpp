/*
 * Builds the query text, runs it on the server and passes the surviving objects to the results
 * list. RunQuery drives the rest: it clears the results, trims the criteria, lets QueryTables
 * collect object handles, drops those that MatchesModifiedFilter rejects and hands the others
 * over. A failure travels as a CErrorHandler exception up to QueryTables, which reports it and
 * turns it into text for the message row. The handles are held by guards and by the object list,
 * so early exits release them too.
 */
#include "queries/QueryExecution.h"

#include "session/CErrorHandler.h"
#include "session/CFwClientConnection.h"
#include "session/QVErrorMessage.h"

namespace {

const char* const kNoMatch = "No objects match the query";

// Tables whose objects change too often to be worth a query.
bool IsSkippedTable(const char* name) {
  const QString table = QString::fromUtf8(name);
  return table.compare(QLatin1String("end_point_status"), Qt::CaseInsensitive) == 0 ||
         table.compare(QLatin1String("robo_end_point_statuses"), Qt::CaseInsensitive) == 0;
}

// Releases what one table's query holds.
struct TableQuery {
  HVORNTBL table = nullptr;
  HVORNRESULT result = nullptr;
  HVORNITER objects = nullptr;
  // Releases the iterator before its result and the result before its table. The nulls keep the
  // destructor from releasing the same handles again and let the loop in QueryTables end when no
  // next table is delivered.
  void Release() {
    VORNHandleRelease(objects);
    VORNHandleRelease(result);
    VORNHandleRelease(table);
    objects = nullptr;
    result = nullptr;
    table = nullptr;
  }
  ~TableQuery() { Release(); }
};

struct HandleGuard {
  HVORNITER handle = nullptr;
  ~HandleGuard() { VORNHandleRelease(handle); }
};

CErrorHandler InterfaceError(const char* format, VORNSTATUS status) {
  return CErrorHandler(QString::fromUtf8(format), QString::fromStdString(QVGetErrorMessage(status)),
                       1, eErrError);
}

// Queries one table into the list; a malformed query is the only failure
// that stops the run.
void QueryOneTable(TableQuery& query, const QByteArray& text, ObjectList& objectList) {
  const char* name = nullptr;
  if (VORNTblGetName(query.table, &name) >= 0 && name && IsSkippedTable(name)) return;
  const VORNSTATUS status = VORNTblSyncQueryObj(query.table, text.constData(), &query.result);
  if (status == VORN_E_QUERY_SYNTAX)
    throw CErrorHandler(QStringLiteral("Wrong query syntax."), VORNSTATUS(0), 1, eErrError);
  // Any other failure skips just this table, so one that cannot be queried does not end a run over
  // all tables.
  if (status < 0 || VORNResultIterObj(query.result, &query.objects) < 0) return;
  for (;;) {
    HVORNOBJ object = nullptr;
    if (VORNIterObjGetNext(query.objects, &object) < 0 || !object) break;
    objectList.emplace_front(object);
  }
}

bool Matches(const char* value, const QString& wanted) {
  return QString::fromUtf8(value ? value : "") == wanted;
}

}  // namespace

QString FlattenLines(const QString& text, const QString& replacement) {
  QString flat;
  flat.reserve(text.size());
  for (QChar c : text) {
    // Each character is replaced by itself, so a CR LF pair gives the replacement twice.
    if (c == QLatin1Char('\n') || c == QLatin1Char('\r'))
      flat += replacement;
    else
      flat += c;
  }
  return flat;
}

QString SimpleQueryText(const QString& objectName) {
  const QString pattern = objectName.isEmpty() ? QStringLiteral("*") : objectName;
  QString escaped;
  escaped.reserve(pattern.size() + 8);
  for (qsizetype i = 0; i < pattern.size(); ++i) {
    const QChar c = pattern[i];
    if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
      escaped += QLatin1Char('\\');
    } else if (c == QLatin1Char('\\')) {
      // A backslash before a star is kept single, so the star stays literal; any other is doubled.
      // Thus a\*b stays as it is, a\b becomes a\\b, and it's gives name='it\'s'.
      const bool bStarFollows = i + 1 < pattern.size() && pattern[i + 1] == QLatin1Char('*');
      if (!bStarFollows) escaped += QLatin1Char('\\');
    }
    escaped += c;
  }
  return QStringLiteral("name='") + escaped + QLatin1Char('\'');
}

bool QueryTables(const QString& tableName, QString queryText, ObjectList& objectList,
                 QString& errorText) {
  if (queryText.isEmpty()) {
    errorText = QStringLiteral("No query specified");
    return false;
  }
  // Line breaks are removed with nothing put in their place. The byte array must live through the
  // loop, because each table's query gets a pointer into it.
  const QByteArray text = FlattenLines(queryText, QString()).toUtf8();
  const bool bAllTables = tableName.isEmpty() || tableName == QLatin1String("*");
  HVORNDB db = CFwClientConnection::GetFwClientConnection()->GetVORNDatabase();
  HandleGuard tables;
  TableQuery query;
  bool bResult = true;
  try {
    VORNSTATUS status;
    if (bAllTables) {
      if ((status = VORNDbIterTables(db, &tables.handle)) < 0)
        throw InterfaceError("Cannot iterate tables. %s.", status);
      if ((status = VORNIterTblGetNext(tables.handle, &query.table)) < 0)
        throw InterfaceError("Cannot start iteration. %s.", status);
    } else if ((status = VORNDbGetTable(db, tableName.toUtf8().constData(), &query.table)) < 0) {
      throw InterfaceError("Cannot load database table. %s.", status);
    }
    while (query.table) {
      QueryOneTable(query, text, objectList);
      if (!bAllTables) break;
      // Must come before the next table is fetched, since that call writes over query.table and
      // the old handle would be lost.
      query.Release();
      // The iterator answers 1 while tables are left.
      if (VORNIterTblIsDone(tables.handle) != 1) break;
      VORNIterTblGetNext(tables.handle, &query.table);
    }
  } catch (const CErrorHandler& error) {
    error.Report(0);
    errorText = error.GetFullErrorString();
    bResult = false;
  }
  // An error after some tables have delivered leaves their objects in the list and still returns
  // false; RunQuery then shows the message and adds none of them.
  if (objectList.empty()) {
    if (errorText.isEmpty()) errorText = QString::fromUtf8(kNoMatch);
    return false;
  }
  return bResult;
}

bool MatchesModifiedFilter(HVORNOBJ object, const CQueryData& query) {
  if (!object) return false;
  bool bMatches = true;
  if (!query.m_strGuiClient.isEmpty()) {
    const char* host = nullptr;
    // An unknown host compares as an empty text, and the wanted one is not empty here, so the
    // object fails. The comparison is exact, including case.
    if (VORNObjGetLastModifierHost(object, &host) < 0) host = nullptr;
    bMatches = Matches(host, query.m_strGuiClient);
  }
  if (bMatches && !query.m_strAdministrator.isEmpty()) {
    const char* modifier = nullptr;
    if (VORNObjGetLastModifier(object, &modifier) < 0) modifier = nullptr;
    bMatches = Matches(modifier, query.m_strAdministrator);
  }
  if (bMatches && (query.m_bModifiedBefore || query.m_bModifiedAfter)) {
    int64_t seconds = 0;
    if (VORNObjGetLastModificationTime(object, &seconds) < 0) return false;
    const QDateTime modified = QDateTime::fromSecsSinceEpoch(seconds);
    // A filter date that is not a valid date lets nothing pass.
    if (query.m_bModifiedAfter) {
      const QDateTime after = query.m_dtModifiedAfter.ToDateTime();
      // Both limits are inclusive: an object modified exactly at the filter time passes.
      bMatches = after.isValid() && modified >= after;
    }
    if (bMatches && query.m_bModifiedBefore) {
      const QDateTime before = query.m_dtModifiedBefore.ToDateTime();
      bMatches = before.isValid() && modified <= before;
    }
  }
  return bMatches;
}

int RunQuery(CQueryData& query, bool bAdvanced, CQueryResults& results) {
  // The results kept their rows, so no message row is added and the criteria stay untrimmed.
  if (!results.ClearList(true)) return 0;
  for (QString* text : {&query.m_strTableName, &query.m_strObjectName, &query.m_strAdministrator,
                        &query.m_strGuiClient, &query.m_strQuery})
    *text = text->trimmed();
  const QString queryText = bAdvanced ? query.m_strQuery : SimpleQueryText(query.m_strObjectName);
  ObjectList objects;
  QString errorText;
  int nCount = 0;
  if (QueryTables(query.m_strTableName, queryText, objects, errorText)) {
    for (ObjectHandle& object : objects) {
      if (!MatchesModifiedFilter(object.get(), query)) continue;  // released with the list
      // release() gives up the list's hold on the object, because the row takes over that
      // reference. nCount numbers only the rows added, so positions have no gaps.
      results.AddObjectRow(query.m_strTableName, object.release(), nCount, 0);
      ++nCount;
    }
  }
  if (nCount == 0) {
    if (errorText.isEmpty()) errorText = QString::fromUtf8(kNoMatch);
    results.InsertMessageRow(errorText);
  }
  return nCount;
}
