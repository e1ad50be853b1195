// The saved-queries file and query execution without a window: the file's
// bytes (the one-query example, the length forms, the tags, the limits,
// damaged files), where it is kept and how it is saved; query runs against
// the embedded fixture database.
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

#include "queries/CSavedQueries.h"
#include "queries/QueryArchive.h"
#include "queries/QueryExecution.h"
#include "server/testing/TestServer.h"
#include "session/CErrorHandler.h"
#include "session/CFwClientConnection.h"
#include "tests/ServerObjects.h"

namespace {

// The blanks in the literals only group the digits for the reader.
QByteArray Hex(const char* text) { return QByteArray::fromHex(QByteArray(text).replace(' ', "")); }

// One query named "New Query", other texts empty, flags 0, both dates
// 1 January 2003 00:00.
const char* const kExample =
    "01000000 FFFF35000A00 4351756572794461 7461 094E6577205175657279 00 00 00 00"
    " 00000000 00000000C05EE240 00000000 00000000C05EE240 00000000 00000000 00";

std::unique_ptr<CQueryData> ExampleQuery() {
  auto query = std::make_unique<CQueryData>(QStringLiteral("New Query"));
  // The value counts days from 30 December 1899, so 37622.0 is midnight on 1 January 2003. Stored
  // as a little-endian double it gives the bytes 00000000C05EE240 seen in kExample.
  query->m_dtModifiedBefore = COleDateTime{COleDateTime::kValid, 37622.0};
  query->m_dtModifiedAfter = query->m_dtModifiedBefore;
  return query;
}

// Built with push_back because an initializer list cannot move a unique_ptr into the vector.
CQueryList ListOf(std::unique_ptr<CQueryData> query) {
  CQueryList list;
  list.push_back(std::move(query));
  return list;
}

// The example's bytes with the name's text replaced by nameBytes.
QByteArray ExampleNamed(const QByteArray& nameBytes) {
  // The name starts at offset 20: 4 bytes of count, 6 of tag, schema and class name length, then
  // the 10 letters of the class name. The 10 bytes cut out are the length byte 09 and the nine
  // letters of "New Query", so nameBytes must bring its own length.
  QByteArray bytes = Hex(kExample);
  return bytes.replace(20, 10, nameBytes);
}

// A failed check here records the failure but leaves only this helper; the calling test carries
// on.
void WriteFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  QVERIFY(file.open(QIODevice::WriteOnly));
  QCOMPARE(file.write(bytes), bytes.size());
}

// Root may write to a directory whatever its permission bits say, so tests that rely on a refused
// write skip themselves.
bool RunsAsRoot() { return geteuid() == 0; }

}  // namespace

// ---- query execution, on a copy of the fixture database with the two
// tables that runs skip.

namespace {

// Records what a run puts into the results list.
class CResultsRecorder : public CQueryResults {
 public:
  // Set by a test to act as a list whose user declined to have it emptied.
  bool bRefuse = false;
  int nClears = 0;
  QStringList rows;  // "table/name", or "!message"
  std::vector<ObjectHandle> objects;

  // Accepts only a request with bKeepSelection set. A run that asked otherwise would be refused
  // and leave no rows, which the tests would notice. The count goes up even for a refused call.
  bool ClearList(bool bKeepSelection) override {
    ++nClears;
    if (!bKeepSelection) return false;
    if (bRefuse) return false;
    rows.clear();
    objects.clear();
    return true;
  }
  // Each row must be added at the end and not flagged as new. A wrong position leaves an extra
  // "!bad position" row, so the size and content checks of the test fail. The object is kept in a
  // handle so that a test can question it after the run.
  void AddObjectRow(const QString& tableName, HVORNOBJ object, int position, int bNew) override {
    const char* name = nullptr;
    VORNObjGetName(object, &name);
    if (position != rows.size() || bNew != 0) rows << QStringLiteral("!bad position");
    rows << tableName + QLatin1Char('/') + QString::fromUtf8(name ? name : "");
    objects.emplace_back(object);
  }
  // A message goes in front of whatever rows there are. The leading exclamation mark tells it from
  // an object row in the expected lists.
  void InsertMessageRow(const QString& text) override { rows.prepend(QLatin1Char('!') + text); }
};

// A file that cannot be opened or parsed gives an empty object, not an error.
QJsonObject ReadJson(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QJsonDocument::fromJson(file.readAll()).object();
}

bool WriteJson(const QString& path, const QJsonObject& object) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write(QJsonDocument(object).toJson()) > 0;
}

// The fixture with two more tables, each holding an object named "a".
bool MakeDataDir(const QString& dir) {
  QJsonObject schema = ReadJson(QStringLiteral(EDITOR_TEST_DATA_DIR "/schema/fixture.json"));
  QJsonObject sample = ReadJson(QStringLiteral(EDITOR_TEST_DATA_DIR "/sample/fixture.json"));
  QJsonArray tables = schema[QStringLiteral("tables")].toArray();
  QJsonArray classes = schema[QStringLiteral("classes")].toArray();
  QJsonArray objects = sample[QStringLiteral("objects")].toArray();
  // The two names differ in their use of capitals, and each table gets an object named "a". If a
  // run over every table failed to skip one of them, that object would turn up as an extra row.
  const char* const kSkipped[][2] = {{"END_POINT_STATUS", "ep_status"},
                                     {"Robo_End_Point_Statuses", "robo_status"}};
  for (const auto& pair : kSkipped) {
    const QString table = QString::fromLatin1(pair[0]);
    const QString cls = QString::fromLatin1(pair[1]);
    tables.append(table);
    classes.append(QJsonObject{{"name", cls}, {"table", table}, {"fields", QJsonArray()}});
    objects.append(
        QJsonObject{{"table", table}, {"name", "a"}, {"class", cls}, {"fields", QJsonObject()}});
  }
  // The arrays taken out above are copies, so the enlarged ones have to be put back before
  // writing.
  schema[QStringLiteral("tables")] = tables;
  schema[QStringLiteral("classes")] = classes;
  sample[QStringLiteral("objects")] = objects;
  // The directories come first because opening a file does not create them. The chain stops at the
  // first step that fails and reports false.
  return QDir(dir).mkpath(QStringLiteral("schema")) && QDir(dir).mkpath(QStringLiteral("sample")) &&
         WriteJson(dir + QStringLiteral("/schema/fixture.json"), schema) &&
         WriteJson(dir + QStringLiteral("/sample/fixture.json"), sample);
}

}  // namespace

// The tests up to changesAreSavedWithinASecond deal with files only. The later ones use the
// process-wide client connection, which initTestCase opens on a copy of the fixture. They run in
// the order declared and share that database: modifierFilters writes to it, and the last test
// gives up the connection to join a real server, so a test that needs the embedded database must
// stand before it.
class QueriesTest : public QObject {
  Q_OBJECT

 private slots:
  void exampleIsTheListedBytes();
  void threeQueriesRoundTrip();
  void textLengthForms_data();
  void textLengthForms();
  void utf16TextIsRead();
  void countBeyondTheLimitReadsTwoThousand();
  void nullObjectIsSkipped();
  void damagedFiles_data();
  void damagedFiles();
  void everyTruncationIsRefusedSafely();
  void fileBesideTheProgramWhenWritable();
  void readOnlyProgramDirectoryReadsItsCopyAndSavesPerUser();
  void installedProgramDirectoryIsNeverWritten();
  void saveIntoAnImpossibleDirectoryTellsOnce();
  void failedSaveKeepsTheOldFileAndTellsOnce();
  void damagedFileIsKeptBesideItself();
  void changesAreSavedWithinASecond();

  void initTestCase();
  void cleanupTestCase();
  void simpleQueryText_data();
  void simpleQueryText();
  void runs_data();
  void runs();
  void resultsComeInReverseOrderOfDelivery();
  void malformedQueryOverAllTablesIsReportedOnce();
  void refusedClearRunsNothing();
  void modifierFilters();
  void flattenLines();
  void filtersSeeAnotherAccountsChangesOnARealServer();

 private:
  // Holds the fixture copy and the database file, so it has to live as long as the connection, for
  // the whole run.
  QTemporaryDir m_dataDir;
  // Filled by the report sink that initTestCase installs. Tests that count reports clear it just
  // before their run.
  QStringList m_reports;
};

// Fixes the format in both directions: the writer must give exactly these bytes, and the reader
// must get the query back from them.
void QueriesTest::exampleIsTheListedBytes() {
  const QByteArray expected = Hex(kExample);
  // Guards the literal itself: 4 bytes of count, 16 that introduce the class, 10 for the name and
  // 37 for the rest of the record.
  QCOMPARE(expected.size(), 67);
  QCOMPARE(WriteQueryArchive(ListOf(ExampleQuery())), expected);

  const CQueryArchiveRead read = ReadQueryArchive(expected);
  QVERIFY(read.bComplete);
  QCOMPARE(read.records.size(), size_t(1));
  const CQueryData& query = *read.records[0];
  QCOMPARE(query.m_strName, QStringLiteral("New Query"));
  QVERIFY(query.m_strTableName.isEmpty() && query.m_strQuery.isEmpty());
  QCOMPARE(query.m_dtModifiedAfter.m_dDays, 37622.0);
  QCOMPARE(query.m_dtModifiedBefore.ToDateTime(), QDateTime(QDate(2003, 1, 1), QTime(0, 0)));
}

void QueriesTest::threeQueriesRoundTrip() {
  CQueryList list;
  for (int i = 0; i < 3; ++i) {
    auto query = std::make_unique<CQueryData>(QStringLiteral("q%1").arg(i));
    query->m_strTableName = QStringLiteral("hosts");
    query->m_strObjectName = QStringLiteral("a*");
    query->m_strAdministrator = QStringLiteral("admin");
    query->m_strGuiClient = QStringLiteral("desk-%1").arg(i);
    // The two flags are opposite in each record and alternate between records, so reading them in
    // the wrong order would show.
    query->m_bModifiedBefore = i % 2;
    query->m_bModifiedAfter = 1 - i % 2;
    // A quarter of a day tests that the time of day survives, and the null date below tests that
    // its state does.
    query->m_dtModifiedBefore = COleDateTime{COleDateTime::kValid, 40000.25 + i};
    query->m_dtModifiedAfter = COleDateTime{COleDateTime::kNull, 0.0};
    query->m_strQuery = QStringLiteral("name='x%1'").arg(i);
    // Set to show that it is not stored: the check after reading expects it empty.
    query->m_strFound = QStringLiteral("7");
    list.push_back(std::move(query));
  }
  const QByteArray bytes = WriteQueryArchive(list);
  // Every record after the first refers to the first one's class.
  QCOMPARE(bytes.count(Hex("FFFF35000A00")), 1);
  // The tag is 0x8001 with its low byte first: the high bit marks a reference to a class, and 1 is
  // the number the class got when the first record introduced it.
  QCOMPARE(bytes.count(Hex("0180")), 2);

  const CQueryArchiveRead read = ReadQueryArchive(bytes);
  QVERIFY(read.bComplete);
  QCOMPARE(read.records.size(), size_t(3));
  for (int i = 0; i < 3; ++i) {
    const CQueryData& in = *read.records[i];
    const CQueryData& out = *list[i];
    QCOMPARE(in.m_strName, out.m_strName);
    QCOMPARE(in.m_strTableName, out.m_strTableName);
    QCOMPARE(in.m_strObjectName, out.m_strObjectName);
    QCOMPARE(in.m_strAdministrator, out.m_strAdministrator);
    QCOMPARE(in.m_strGuiClient, out.m_strGuiClient);
    QCOMPARE(in.m_bModifiedBefore, out.m_bModifiedBefore);
    QCOMPARE(in.m_bModifiedAfter, out.m_bModifiedAfter);
    QVERIFY(in.m_dtModifiedBefore == out.m_dtModifiedBefore);
    QVERIFY(in.m_dtModifiedAfter == out.m_dtModifiedAfter);
    QCOMPARE(in.m_strQuery, out.m_strQuery);
    QVERIFY(in.m_strFound.isEmpty());
  }
  // Writing what was read gives the same bytes, so loading and saving a file leaves it unchanged.
  QCOMPARE(WriteQueryArchive(read.records), bytes);
}

// The length of a text grows with its size: one byte up to 254, then FF and two bytes, then FF
// FFFF and four bytes. The cases stand on both sides of each step, where an error by one would
// show.
void QueriesTest::textLengthForms_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<QByteArray>("prefix");  // the stored length
  QTest::addColumn<int>("storedBytes");    // after the length
  QTest::newRow("254 bytes") << QString(254, QLatin1Char('x')) << Hex("FE") << 254;
  QTest::newRow("255 bytes") << QString(255, QLatin1Char('x')) << Hex("FF FF00") << 255;
  // 65533 is the last length the two-byte form can hold. FFFE is taken as the mark for UTF-16 text
  // and FFFF announces four bytes, so 65534 must already use the longest form.
  QTest::newRow("65533 bytes") << QString(65533, QLatin1Char('x')) << Hex("FF FDFF") << 65533;
  QTest::newRow("65534 bytes") << QString(65534, QLatin1Char('x')) << Hex("FF FFFF FEFF0000")
                               << 65534;
  // Every character has a code in Windows-1252, the euro sign and the curly apostrophe included,
  // so seven characters take seven bytes.
  QTest::newRow("Windows-1252 letters")
      << QString::fromUtf8("Caf\u00e9 \u20ac\u2019") << Hex("07") << 7;
  // One character outside Windows-1252 moves the whole text to UTF-16. The length 02 counts 16-bit
  // units, hence four stored bytes.
  QTest::newRow("beyond Windows-1252")
      << QString::fromUtf8("\u0416\u00e9") << Hex("FF FEFF 02") << 4;
}

void QueriesTest::textLengthForms() {
  QFETCH(QString, name);
  QFETCH(QByteArray, prefix);
  QFETCH(int, storedBytes);
  auto query = ExampleQuery();
  query->m_strName = name;
  const QByteArray bytes = WriteQueryArchive(ListOf(std::move(query)));
  // Offset 20 is where the name's length begins, as in ExampleNamed.
  QCOMPARE(bytes.mid(20, prefix.size()), prefix);
  // The example's name took 10 bytes, length included, so the rest is 57. For 254 letters the
  // total is 57 + 1 + 254 = 312.
  QCOMPARE(bytes.size(), 67 - 10 + prefix.size() + storedBytes);

  const CQueryArchiveRead read = ReadQueryArchive(bytes);
  QVERIFY(read.bComplete);
  QCOMPARE(read.records.size(), size_t(1));
  QCOMPARE(read.records[0]->m_strName, name);
}

void QueriesTest::utf16TextIsRead() {
  // "Hé" in the UTF-16 form, and a one-byte text in Windows-1252.
  CQueryArchiveRead read = ReadQueryArchive(ExampleNamed(Hex("FF FEFF 02 4800 E900")));
  QVERIFY(read.bComplete);
  QCOMPARE(read.records[0]->m_strName, QString::fromUtf8("H\u00e9"));
  // The bytes 80 and 92 tell Windows-1252 from Latin-1, which has control characters there and
  // would not give a euro sign and an apostrophe.
  read = ReadQueryArchive(ExampleNamed(Hex("03 80 92 E9")));
  QCOMPARE(read.records[0]->m_strName, QString::fromUtf8("\u20ac\u2019\u00e9"));
}

// Names run from 0 to 2499 and the last one that comes back is 1999, so the first two thousand are
// kept in order. Going beyond the limit is not treated as damage: the read still counts as
// complete.
void QueriesTest::countBeyondTheLimitReadsTwoThousand() {
  CQueryList list;
  for (int i = 0; i < 2500; ++i) list.push_back(std::make_unique<CQueryData>(QString::number(i)));
  const CQueryArchiveRead read = ReadQueryArchive(WriteQueryArchive(list));
  QVERIFY(read.bComplete);
  QCOMPARE(read.records.size(), size_t(kMaxQueryRecords));
  QCOMPARE(read.records.back()->m_strName, QStringLiteral("1999"));
}

void QueriesTest::nullObjectIsSkipped() {
  // Count 3: a null object, then the example's record, then a later one.
  const QByteArray example = Hex(kExample);
  // Everything after the class name, from the length of the query's name to the end of the record.
  const QByteArray body = example.mid(20);
  // The null object is the tag 0000 and nothing more. It uses up one of the three counted entries
  // but no class number, which is why the last record can still refer to its class as 0180.
  const QByteArray bytes = Hex("03000000 0000") + example.mid(4, 16) + body + Hex("0180") + body;
  const CQueryArchiveRead read = ReadQueryArchive(bytes);
  QVERIFY(read.bComplete);
  QCOMPARE(read.records.size(), size_t(2));
}

// Each case breaks the example in one place and gives the number of records that come before the
// fault.
void QueriesTest::damagedFiles_data() {
  QTest::addColumn<QByteArray>("bytes");
  QTest::addColumn<int>("recordsRead");
  const QByteArray example = Hex(kExample);
  QByteArray wrongClass = example;
  // Offset 10 is the first letter of the class name.
  wrongClass[10] = 'X';
  QByteArray wrongSchema = example;
  // Offset 6 is the low byte of the schema number, 0x35 in the example.
  wrongSchema[6] = 0x36;
  QTest::newRow("another class") << wrongClass << 0;
  QTest::newRow("another schema") << wrongSchema << 0;
  QTest::newRow("text longer than the file") << ExampleNamed(Hex("FF FEFF FFFFFF7F")) << 0;
  // The length of a UTF-16 text has the same longer forms. Here it claims 0xFFFFFFFF units, and at
  // two bytes each that size no longer fits in 32 bits, so it must be refused before it is used
  // for reading.
  QTest::newRow("huge UTF-16 length") << ExampleNamed(Hex("FF FEFF FF FFFF FFFFFFFF")) << 0;
  QTest::newRow("second record refers to an unknown class")
      << Hex("02000000") + example.mid(4) + Hex("0280") + example.mid(20) << 1;
  // Without the high bit, 0200 refers to an object already read, not to a class. A list of
  // separate queries has no use for that, so the reader treats it as a fault.
  QTest::newRow("reference to an earlier object")
      << Hex("02000000") + example.mid(4) + Hex("0200") << 1;
  // Five are announced and one is there, so the reader runs out of data at the second tag.
  QTest::newRow("count says more than the file holds") << Hex("05000000") + example.mid(4) << 1;
}

void QueriesTest::damagedFiles() {
  QFETCH(QByteArray, bytes);
  QFETCH(int, recordsRead);
  const CQueryArchiveRead read = ReadQueryArchive(bytes);
  QVERIFY(!read.bComplete);
  QVERIFY(!read.strFault.isEmpty());
  // Records read before the fault are handed over, which lets a damaged file still yield part of
  // its queries.
  QCOMPARE(int(read.records.size()), recordsRead);
}

// Cuts a two-query file at every possible length. Each shortened file has to be reported as
// incomplete without a crash.
void QueriesTest::everyTruncationIsRefusedSafely() {
  CQueryList list;
  list.push_back(ExampleQuery());
  list.push_back(ExampleQuery());
  // 300 letters need the three-byte length form, so some of the cuts fall inside that length as
  // well as inside the text.
  list.back()->m_strName = QString(300, QLatin1Char('y'));
  const QByteArray bytes = WriteQueryArchive(list);
  // Starts at 1 because no bytes at all is a different case: an empty list, complete, as checked
  // at the end.
  for (qsizetype size = 1; size < bytes.size(); ++size) {
    // A detached copy, so that a read past its end is a read past the data.
    const QByteArray prefix(bytes.constData(), size);
    const CQueryArchiveRead read = ReadQueryArchive(prefix);
    QVERIFY2(!read.bComplete, qPrintable(QString::number(size)));
    // Even the longest prefix lacks the last byte of the second record, so that one can never be
    // whole.
    QVERIFY(read.records.size() <= 1);
  }
  QVERIFY(ReadQueryArchive(QByteArray()).records.empty());
  QVERIFY(ReadQueryArchive(QByteArray()).bComplete);
}

// A writable program directory is preferred, and the user's directory is left alone.
void QueriesTest::fileBesideTheProgramWhenWritable() {
  QTemporaryDir program, user;
  {
    // The block ends the first object before the second one reads, so the queries can come only
    // from the file.
    CSavedQueries saved(nullptr, program.path(), user.path());
    // False says that there was no file to load; adding and saving work all the same.
    QVERIFY(!saved.LoadQueries());
    saved.Add(ExampleQuery());
    QVERIFY(saved.SaveQueries());
    QCOMPARE(saved.SavePath(), QDir(program.path()).filePath(CSavedQueries::kFileName));
  }
  CSavedQueries again(nullptr, program.path(), user.path());
  QVERIFY(again.LoadQueries());
  QCOMPARE(again.Records().size(), size_t(1));
  QVERIFY(!QFile::exists(QDir(user.path()).filePath(CSavedQueries::kFileName)));
}

void QueriesTest::readOnlyProgramDirectoryReadsItsCopyAndSavesPerUser() {
  if (RunsAsRoot()) QSKIP("directory permissions do not bind root");
  QTemporaryDir program, user;
  // The file has to be there before the directory loses its write permission.
  WriteFile(QDir(program.path()).filePath(CSavedQueries::kFileName), Hex(kExample));
  QFile::setPermissions(program.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
  // The subdirectory does not exist yet, so the save has to create it.
  CSavedQueries saved(nullptr, program.path(), user.path() + QStringLiteral("/sub"));
  QVERIFY(saved.LoadQueries());
  QCOMPARE(saved.ReadPath(), QDir(program.path()).filePath(CSavedQueries::kFileName));
  saved.Add(std::make_unique<CQueryData>(QStringLiteral("second")));
  // Reading and saving use different places here: the program's copy is loaded, and the file with
  // both queries goes to the user's directory.
  QVERIFY(saved.SaveQueries());
  // Write permission is given back so that the temporary directory can be removed at the end.
  QFile::setPermissions(program.path(),
                        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  QFile written(saved.SavePath());
  QVERIFY(written.open(QIODevice::ReadOnly));
  QCOMPARE(ReadQueryArchive(written.readAll()).records.size(), size_t(2));
  QCOMPARE(QFileInfo(saved.SavePath()).absolutePath(), user.path() + QStringLiteral("/sub"));
}

// The layout of the directories decides here, not their permissions: bin is writable and still
// must not be written to. For that reason the test needs no skip for root.
void QueriesTest::installedProgramDirectoryIsNeverWritten() {
  // bin/ beside share/varnik: an installation, writable or not (as for root).
  QTemporaryDir root, user;
  QVERIFY(QDir(root.path()).mkpath(QStringLiteral("bin")));
  QVERIFY(QDir(root.path()).mkpath(QStringLiteral("share/varnik")));
  const QString bin = QDir(root.path()).filePath(QStringLiteral("bin"));
  WriteFile(QDir(bin).filePath(CSavedQueries::kFileName), Hex(kExample));
  CSavedQueries saved(nullptr, bin, user.path());
  QVERIFY(saved.LoadQueries());
  QCOMPARE(saved.ReadPath(), QDir(bin).filePath(CSavedQueries::kFileName));
  saved.Add(std::make_unique<CQueryData>(QStringLiteral("second")));
  QVERIFY(saved.SaveQueries());
  QCOMPARE(saved.SavePath(), QDir(user.path()).filePath(CSavedQueries::kFileName));
  QFile program(QDir(bin).filePath(CSavedQueries::kFileName));
  QVERIFY(program.open(QIODevice::ReadOnly));
  // The program's own copy still holds its one query, although two were saved.
  QCOMPARE(ReadQueryArchive(program.readAll()).records.size(), size_t(1));
}

// Both places fail for reasons that hold for root too: the program directory does not exist, and
// the user's directory would lie below a regular file.
void QueriesTest::saveIntoAnImpossibleDirectoryTellsOnce() {
  QTemporaryDir home;
  const QString blocker = QDir(home.path()).filePath(QStringLiteral("blocker"));
  WriteFile(blocker, "a file where a directory should be");
  CSavedQueries saved(nullptr, QDir(home.path()).filePath(QStringLiteral("missing")),
                      blocker + QStringLiteral("/sub"));
  QStringList notices;
  saved.SetNoticeFunction([&notices](const QString& text) { notices << text; });
  QVERIFY(!saved.LoadQueries());
  saved.Add(ExampleQuery());
  QVERIFY(!saved.SaveQueries());
  // The second failure is returned to the caller but not announced again, so repeated automatic
  // saves would not flood the user with messages.
  QVERIFY(!saved.SaveQueries());
  QCOMPARE(notices.size(), 1);
  QVERIFY(notices[0].contains(QDir::toNativeSeparators(saved.SavePath())));
}

void QueriesTest::failedSaveKeepsTheOldFileAndTellsOnce() {
  if (RunsAsRoot()) QSKIP("directory permissions do not bind root");
  QTemporaryDir program;
  const QString path = QDir(program.path()).filePath(CSavedQueries::kFileName);
  WriteFile(path, Hex(kExample));
  // The same directory is given for both places, so there is nowhere else for the save to go.
  CSavedQueries saved(nullptr, program.path(), program.path());
  QStringList notices;
  saved.SetNoticeFunction([&notices](const QString& text) { notices << text; });
  QVERIFY(saved.LoadQueries());
  // The path is formed while the directory was writable; now it refuses.
  QFile::setPermissions(program.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
  saved.Add(std::make_unique<CQueryData>(QStringLiteral("second")));
  // The directory refuses new files and the save fails before the existing file has changed. A
  // save that first emptied the old file would lose the stored query.
  QVERIFY(!saved.SaveQueries());
  QVERIFY(!saved.SaveQueries());
  QFile::setPermissions(program.path(),
                        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  QCOMPARE(notices.size(), 1);
  QVERIFY(notices[0].contains(QDir::toNativeSeparators(path)));
  QFile file(path);
  QVERIFY(file.open(QIODevice::ReadOnly));
  QCOMPARE(file.readAll(), Hex(kExample));
  // The failed attempts leave no partly written file beside the old one.
  QCOMPARE(QDir(program.path()).entryList(QDir::Files).size(), 1);
}

void QueriesTest::damagedFileIsKeptBesideItself() {
  QTemporaryDir program;
  const QString path = QDir(program.path()).filePath(CSavedQueries::kFileName);
  // Announces two records, holds the first in full and then one byte, which is only half of a tag.
  const QByteArray damaged = Hex("02000000") + Hex(kExample).mid(4) + Hex("01");
  WriteFile(path, damaged);
  // The first choice of name is taken, so the copy has to go to .bad.1 and leave the older one as
  // it is.
  WriteFile(path + QStringLiteral(".bad"), "older");
  CSavedQueries saved(nullptr, program.path(), program.path());
  QStringList notices;
  saved.SetNoticeFunction([&notices](const QString& text) { notices << text; });
  QVERIFY(saved.LoadQueries());  // the record read before the fault
  QCOMPARE(saved.Records().size(), size_t(1));
  QCOMPARE(notices.size(), 1);
  const QString copy = path + QStringLiteral(".bad.1");
  QVERIFY(notices[0].contains(QDir::toNativeSeparators(copy)));
  QFile file(copy);
  QVERIFY(file.open(QIODevice::ReadOnly));
  QCOMPARE(file.readAll(), damaged);
  // The original bytes are already kept in the copy, so overwriting the damaged file is allowed
  // and calls for no further notice.
  QVERIFY(saved.SaveQueries());
  QCOMPARE(notices.size(), 1);
}

void QueriesTest::changesAreSavedWithinASecond() {
  QTemporaryDir program;
  CSavedQueries saved(nullptr, program.path(), program.path());
  saved.LoadQueries();
  saved.Add(ExampleQuery());
  // Add does not write at once; the save follows later, without a call to SaveQueries.
  QVERIFY(!QFile::exists(saved.SavePath()));
  // The wait runs the event loop, without which a delayed save could not happen. Three seconds
  // leave room for a slow machine.
  QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(saved.SavePath()), 3000);
  QFile file(saved.SavePath());
  QVERIFY(file.open(QIODevice::ReadOnly));
  QCOMPARE(file.readAll(), Hex(kExample));
}

void QueriesTest::initTestCase() {
  QVERIFY(m_dataDir.isValid());
  QVERIFY(MakeDataDir(m_dataDir.path()));
  // Set before Connect, so that the embedded server finds the extended fixture when it starts up.
  qputenv("VARNIK_DATA_DIR", m_dataDir.path().toUtf8());
  CFwClientConnection* connection = CFwClientConnection::GetFwClientConnection();
  // The database file goes into the temporary directory too, so each run starts from the sample
  // and not from what an earlier one wrote.
  connection->SetLocalDatabasePath(m_dataDir.filePath(QStringLiteral("db.sqlite")).toStdString());
  std::string message;
  QCOMPARE(connection->Connect(CFwClientConnection::kEmbeddedServer, "admin", "", &message),
           VORN_S_OK);
  // The sink captures this object, so cleanupTestCase has to remove it before the object is gone.
  CErrorHandler::SetReportSink([this](const QString& text) { m_reports << text; });
}

void QueriesTest::cleanupTestCase() {
  CErrorHandler::SetReportSink(nullptr);
  CFwClientConnection::GetFwClientConnection()->Disconnect();
}

// The name typed by the user becomes the quoted pattern of a name query. Quotes and backslashes
// are escaped so that the text stays inside the quotes; an empty name matches everything.
void QueriesTest::simpleQueryText_data() {
  QTest::addColumn<QString>("objectName");
  QTest::addColumn<QString>("query");
  QTest::newRow("empty") << ""
                         << "name='*'";
  QTest::newRow("wildcard") << "a*"
                            << "name='a*'";
  QTest::newRow("quotes") << "it's \"x\""
                          << "name='it\\'s \\\"x\\\"'";
  // A backslash before a star already means a literal star and is passed through, unlike the other
  // backslashes in the next case.
  QTest::newRow("literal star kept") << "a\\*"
                                     << "name='a\\*'";
  // Both backslashes are doubled. The last one matters most: left single, it would escape the
  // closing quote and the pattern would never end.
  QTest::newRow("other backslash") << "a\\b\\"
                                   << "name='a\\\\b\\\\'";
  // The inner quotes are escaped, so the bars remain part of the name and do not join two
  // conditions.
  QTest::newRow("an expression stays a name") << "a' || name='b"
                                              << "name='a\\' || name=\\'b'";
}

void QueriesTest::simpleQueryText() {
  QFETCH(QString, objectName);
  QFETCH(QString, query);
  QCOMPARE(SimpleQueryText(objectName), query);
}

void QueriesTest::runs_data() {
  QTest::addColumn<bool>("bAdvanced");
  QTest::addColumn<QString>("table");
  QTest::addColumn<QString>("text");  // object name, or the advanced query
  QTest::addColumn<QStringList>("rows");
  QTest::addColumn<QString>("trimmedTable");
  const QString none = QStringLiteral("!No objects match the query");
  QTest::newRow("every table, skipping two in any case")
      << false << "*"
      << "a*" << QStringList{"*/alice", "*/a"} << "*";
  QTest::newRow("empty table means every table") << false << ""
                                                 << "alice" << QStringList{"/alice"} << "";
  QTest::newRow("one table, blanks trimmed") << false << "  hosts "
                                             << " a  " << QStringList{"hosts/a"} << "hosts";
  QTest::newRow("a name beginning with name is a pattern")
      << false << "hosts"
      << "name*" << QStringList{none} << "hosts";
  QTest::newRow("a quote in the name is no syntax error")
      << false << "hosts"
      << "a' || name='b" << QStringList{none} << "hosts";
  // The line breaks must not disturb the expression. zulu comes before a because results appear in
  // the reverse of the order in which they are delivered.
  QTest::newRow("advanced over three lines")
      << true << "hosts"
      << "name='a'\n||\r\nname='zulu'" << QStringList{"hosts/zulu", "hosts/a"} << "hosts";
  QTest::newRow("empty advanced query") << true << "hosts"
                                        << "  " << QStringList{"!No query specified"} << "hosts";
  QTest::newRow("unknown table") << false << "nope"
                                 << "a" << QStringList{"!Cannot load database table. *"} << "nope";
}

void QueriesTest::runs() {
  QFETCH(bool, bAdvanced);
  QFETCH(QString, table);
  QFETCH(QString, text);
  QFETCH(QStringList, rows);
  QFETCH(QString, trimmedTable);
  CQueryData query(QStringLiteral("q"));
  query.m_strTableName = table;
  (bAdvanced ? query.m_strQuery : query.m_strObjectName) = text;
  CResultsRecorder results;
  m_reports.clear();
  const int count = RunQuery(query, bAdvanced, results);
  // A message takes up a row but is not a result, so the run must then return 0.
  const bool bMessage = rows.size() == 1 && rows[0].startsWith(QLatin1Char('!'));
  QCOMPARE(count, bMessage ? 0 : int(rows.size()));
  // Compared first, because the loop below indexes both lists.
  QCOMPARE(results.rows.size(), rows.size());
  for (int i = 0; i < rows.size(); ++i) {
    if (rows[i].endsWith(QLatin1Char('*')))
      QVERIFY2(results.rows[i].startsWith(rows[i].chopped(1)), qPrintable(results.rows[i]));
    else
      QCOMPARE(results.rows[i], rows[i]);
  }
  // RunQuery trims the query's own fields in place, so the trimmed texts are what the caller holds
  // afterwards.
  QCOMPARE(query.m_strTableName, trimmedTable);
  QCOMPARE((bAdvanced ? query.m_strQuery : query.m_strObjectName), text.trimmed());
  // Interface failures are also shown as a report; nothing else is.
  QCOMPARE(m_reports.size(), rows[0].startsWith(QStringLiteral("!Cannot")) ? 1 : 0);
}

// Asks the client interface directly for the order of delivery and builds the reverse of it, so
// the test does not depend on how the server happens to order objects.
void QueriesTest::resultsComeInReverseOrderOfDelivery() {
  QStringList delivered;
  HVORNDB db = CFwClientConnection::GetFwClientConnection()->GetVORNDatabase();
  HVORNTBL table = nullptr;
  HVORNRESULT result = nullptr;
  HVORNITER iter = nullptr;
  QVERIFY(VORNDbGetTable(db, "hosts", &table) >= 0);
  QVERIFY(VORNTblSyncQueryObj(table, "name='*'", &result) >= 0);
  QVERIFY(VORNResultIterObj(result, &iter) >= 0);
  // The end shows either as a failing call or as a null object, so both are tested. Each object
  // delivered is released in the loop.
  for (HVORNOBJ object = nullptr; VORNIterObjGetNext(iter, &object) >= 0 && object;) {
    const char* name = nullptr;
    VORNObjGetName(object, &name);
    // Prepending is what turns the order round.
    delivered.prepend(QStringLiteral("hosts/") + QString::fromUtf8(name));
    VORNHandleRelease(object);
  }
  VORNHandleRelease(iter);
  VORNHandleRelease(result);
  VORNHandleRelease(table);
  QCOMPARE(delivered.size(), 5);

  CQueryData query;
  query.m_strTableName = QStringLiteral("hosts");
  CResultsRecorder results;
  QCOMPARE(RunQuery(query, false, results), 5);
  QCOMPARE(results.rows, delivered);
}

// With no table named, the run covers every table. A syntax error would be the same in each, so it
// must end the run with one report and one message row.
void QueriesTest::malformedQueryOverAllTablesIsReportedOnce() {
  CQueryData query;
  query.m_strQuery = QStringLiteral("name=");
  CResultsRecorder results;
  m_reports.clear();
  QCOMPARE(RunQuery(query, true, results), 0);
  QCOMPARE(m_reports.size(), 1);
  QVERIFY(m_reports[0].startsWith(QStringLiteral("Wrong query syntax.")));
  QCOMPARE(results.rows, QStringList{QLatin1Char('!') + m_reports[0]});
}

void QueriesTest::refusedClearRunsNothing() {
  CQueryData query;
  query.m_strObjectName = QStringLiteral(" a ");
  CResultsRecorder results;
  results.bRefuse = true;
  // The list is asked to clear before anything else. When it refuses, the run returns 0 and has
  // not even trimmed the query, as the blanks at the end show.
  QCOMPARE(RunQuery(query, false, results), 0);
  QVERIFY(results.rows.isEmpty());
  QCOMPARE(query.m_strObjectName, QStringLiteral(" a "));
}

void QueriesTest::modifierFilters() {
  // Write b, so that it has a modifier, a host and a time; the sample's
  // own objects may have none.
  QVERIFY(editor_test::ChangeOnServer(QStringLiteral("hosts"), QStringLiteral("b"),
                                      QStringLiteral("comments"), QStringLiteral("now")));
  HVORNDB db = CFwClientConnection::GetFwClientConnection()->GetVORNDatabase();
  HVORNTBL table = nullptr;
  HVORNOBJ b = nullptr;
  QVERIFY(VORNDbGetTable(db, "hosts", &table) >= 0);
  QVERIFY(VORNTblSyncGetObj(table, "b", &b) >= 0);
  VORNHandleRelease(table);
  // Takes over the handle returned above, which is therefore not released by hand. The object is
  // needed until the last filter check.
  ObjectHandle held(b);
  const char* host = nullptr;
  const char* modifier = nullptr;
  int64_t seconds = 0;
  QVERIFY(VORNObjGetLastModifierHost(b, &host) >= 0 && host);
  QVERIFY(VORNObjGetLastModifier(b, &modifier) >= 0);
  QCOMPARE(QString::fromUtf8(modifier), QStringLiteral("admin"));
  QVERIFY(VORNObjGetLastModificationTime(b, &seconds) >= 0);
  const QDateTime modified = QDateTime::fromSecsSinceEpoch(seconds);
  const COleDateTime at = COleDateTime::FromDateTime(modified);
  // One minute each way is about 0.0007 of a day, far more than rounding in the conversion from
  // seconds to days could hide.
  const COleDateTime before = COleDateTime::FromDateTime(modified.addSecs(-60));
  const COleDateTime after = COleDateTime::FromDateTime(modified.addSecs(60));

  // The filter's fields laid out in the order in which the cases fill them, with the expected
  // answer last.
  struct Case {
    const char* what;
    QString administrator, client;
    int bAfter, bBefore;
    COleDateTime dtAfter, dtBefore;
    bool bMatches;
  };
  const QString admin = QStringLiteral("admin");
  const QString me = QString::fromUtf8(host);
  // Both limits include the exact time, names are compared with case, and all filters in force
  // must pass together. That is why limits in the wrong order match nothing.
  const Case cases[] = {
      {"no filter", {}, {}, 0, 0, {}, {}, true},
      {"administrator", admin, me, 0, 0, {}, {}, true},
      {"administrator in another case", QStringLiteral("Admin"), {}, 0, 0, {}, {}, false},
      {"another host", {}, me + QStringLiteral("x"), 0, 0, {}, {}, false},
      {"after, at the very time", {}, {}, 1, 0, at, {}, true},
      {"after a later time", {}, {}, 1, 0, after, {}, false},
      {"before, at the very time", {}, {}, 0, 1, {}, at, true},
      {"before an earlier time", {}, {}, 0, 1, {}, before, false},
      {"between", {}, {}, 1, 1, before, after, true},
      {"after later than before", {}, {}, 1, 1, after, before, false},
  };
  for (const Case& c : cases) {
    CQueryData query;
    query.m_strAdministrator = c.administrator;
    query.m_strGuiClient = c.client;
    query.m_bModifiedAfter = c.bAfter;
    query.m_bModifiedBefore = c.bBefore;
    query.m_dtModifiedAfter = c.dtAfter;
    query.m_dtModifiedBefore = c.dtBefore;
    // The case's text is printed on failure, since a loop gives no other hint of which one failed.
    QVERIFY2(MatchesModifiedFilter(b, query) == c.bMatches, c.what);
  }
  CQueryData any;
  // No object is never a match, even when no filter is set.
  QVERIFY(!MatchesModifiedFilter(nullptr, any));

  // Through a run: only b passes the administrator filter.
  CQueryData query;
  query.m_strTableName = QStringLiteral("hosts");
  // The blanks also test that a run trims this field before comparing; untrimmed, the text would
  // equal no modifier.
  query.m_strAdministrator = QStringLiteral(" admin ");
  CResultsRecorder results;
  QCOMPARE(RunQuery(query, false, results), 1);
  QCOMPARE(results.rows, QStringList{QStringLiteral("hosts/b")});
}

// The separator takes the place of the break: with an empty one the lines run together, with a
// blank "a" and "b" stay apart.
void QueriesTest::flattenLines() {
  QCOMPARE(FlattenLines(QStringLiteral("a\r\nb\nc\r"), QString()), QStringLiteral("abc"));
  QCOMPARE(FlattenLines(QStringLiteral("a\nb"), QStringLiteral(" ")), QStringLiteral("a b"));
}

void QueriesTest::filtersSeeAnotherAccountsChangesOnARealServer() {
  CFwClientConnection* connection = CFwClientConnection::GetFwClientConnection();
  // There is one connection for the whole process, so the embedded database must be left before
  // the real server can be joined.
  connection->Disconnect();
  const char* const kPassword = "Qy5-pass";
  varnik::server::testing::TestServerOptions options;
  options.schemaDir = EDITOR_TEST_DATA_DIR "/schema";
  options.sampleDir = EDITOR_TEST_DATA_DIR "/sample";
  // Both accounts may write, since bob has to make the change that admin later looks for.
  options.accounts = {{"admin", kPassword, false}, {"bob", kPassword, false}};
  std::string error;
  auto server = varnik::server::testing::TestServer::Start(options, &error);
  QVERIFY2(server, error.c_str());
  std::string message;
  // bob writes zulu; admin then looks for what bob changed.
  QCOMPARE(connection->Connect(server->Address(), "bob", kPassword, &message), VORN_S_OK);
  QVERIFY(editor_test::ChangeOnServer(QStringLiteral("hosts"), QStringLiteral("zulu"),
                                      QStringLiteral("comments"), QStringLiteral("bob was here")));
  // The server records the account that was connected at the time of the write, so the search has
  // to come from a new login to show another account's change.
  connection->Disconnect();
  QCOMPARE(connection->Connect(server->Address(), "admin", kPassword, &message), VORN_S_OK);

  CQueryData query;
  query.m_strAdministrator = QStringLiteral("bob");
  CResultsRecorder results;
  QCOMPARE(RunQuery(query, false, results), 1);
  QCOMPARE(results.rows, QStringList{QStringLiteral("/zulu")});
  const char* host = nullptr;
  // The object kept by the recorder is asked for the host, so the filter below uses the name the
  // server really stored and not a guess at this machine's name.
  QVERIFY(VORNObjGetLastModifierHost(results.objects[0].get(), &host) >= 0 && host && *host);
  // Copied into the query now, because the next run clears the recorder and with it the object the
  // text came from.
  query.m_strGuiClient = QString::fromUtf8(host);
  QCOMPARE(RunQuery(query, false, results), 1);
  query.m_strGuiClient += QStringLiteral("-elsewhere");
  // The administrator still matches but the host does not, and one failing filter is enough to
  // drop the object.
  QCOMPARE(RunQuery(query, false, results), 0);
  query.m_strGuiClient.clear();
  query.m_strAdministrator = QStringLiteral("admin");
  // On this server admin has changed nothing, so the same objects give no match.
  QCOMPARE(RunQuery(query, false, results), 0);
  connection->Disconnect();
}

// Needs no display but still provides an event loop, which the test of the delayed save relies on.
QTEST_GUILESS_MAIN(QueriesTest)
#include "queries_test.moc"
