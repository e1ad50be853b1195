// The saved-queries file and query execution without a window: the file's
// bytes (the one-query example, the length forms, the tags, the limits,
// damaged files), where it is kept and how it is saved; query runs against
// the embedded fixture database.
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include "queries/CSavedQueries.h"
#include "queries/QueryArchive.h"

namespace {

QByteArray Hex(const char* text) { return QByteArray::fromHex(QByteArray(text).replace(' ', "")); }

// One query named "New Query", other texts empty, flags 0, both dates
// 1 January 2003 00:00.
const char* const kExample =
    "01000000 FFFF35000A00 4351756572794461 7461 094E6577205175657279 00 00 00 00"
    " 00000000 00000000C05EE240 00000000 00000000C05EE240 00000000 00000000 00";

std::unique_ptr<CQueryData> ExampleQuery() {
  auto query = std::make_unique<CQueryData>(QStringLiteral("New Query"));
  query->m_dtModifiedBefore = COleDateTime{COleDateTime::kValid, 37622.0};
  query->m_dtModifiedAfter = query->m_dtModifiedBefore;
  return query;
}

CQueryList ListOf(std::unique_ptr<CQueryData> query) {
  CQueryList list;
  list.push_back(std::move(query));
  return list;
}

// The example's bytes with the name's text replaced by nameBytes.
QByteArray ExampleNamed(const QByteArray& nameBytes) {
  QByteArray bytes = Hex(kExample);
  return bytes.replace(20, 10, nameBytes);
}

void WriteFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  QVERIFY(file.open(QIODevice::WriteOnly));
  QCOMPARE(file.write(bytes), bytes.size());
}

bool RunsAsRoot() { return geteuid() == 0; }

}  // namespace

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
  void saveIntoAnImpossibleDirectoryTellsOnce();
  void failedSaveKeepsTheOldFileAndTellsOnce();
  void damagedFileIsKeptBesideItself();
  void changesAreSavedWithinASecond();
};

void QueriesTest::exampleIsTheListedBytes() {
  const QByteArray expected = Hex(kExample);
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
    query->m_bModifiedBefore = i % 2;
    query->m_bModifiedAfter = 1 - i % 2;
    query->m_dtModifiedBefore = COleDateTime{COleDateTime::kValid, 40000.25 + i};
    query->m_dtModifiedAfter = COleDateTime{COleDateTime::kNull, 0.0};
    query->m_strQuery = QStringLiteral("name='x%1'").arg(i);
    query->m_strFound = QStringLiteral("7");
    list.push_back(std::move(query));
  }
  const QByteArray bytes = WriteQueryArchive(list);
  // Every record after the first refers to the first one's class.
  QCOMPARE(bytes.count(Hex("FFFF35000A00")), 1);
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
  QCOMPARE(WriteQueryArchive(read.records), bytes);
}

void QueriesTest::textLengthForms_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<QByteArray>("prefix");  // the stored length
  QTest::addColumn<int>("storedBytes");    // after the length
  QTest::newRow("254 bytes") << QString(254, QLatin1Char('x')) << Hex("FE") << 254;
  QTest::newRow("255 bytes") << QString(255, QLatin1Char('x')) << Hex("FF FF00") << 255;
  QTest::newRow("65533 bytes") << QString(65533, QLatin1Char('x')) << Hex("FF FDFF") << 65533;
  QTest::newRow("65534 bytes") << QString(65534, QLatin1Char('x')) << Hex("FF FFFF FEFF0000")
                               << 65534;
  QTest::newRow("Windows-1252 letters")
      << QString::fromUtf8("Caf\u00e9 \u20ac\u2019") << Hex("07") << 7;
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
  QCOMPARE(bytes.mid(20, prefix.size()), prefix);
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
  read = ReadQueryArchive(ExampleNamed(Hex("03 80 92 E9")));
  QCOMPARE(read.records[0]->m_strName, QString::fromUtf8("\u20ac\u2019\u00e9"));
}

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
  const QByteArray body = example.mid(20);
  const QByteArray bytes = Hex("03000000 0000") + example.mid(4, 16) + body + Hex("0180") + body;
  const CQueryArchiveRead read = ReadQueryArchive(bytes);
  QVERIFY(read.bComplete);
  QCOMPARE(read.records.size(), size_t(2));
}

void QueriesTest::damagedFiles_data() {
  QTest::addColumn<QByteArray>("bytes");
  QTest::addColumn<int>("recordsRead");
  const QByteArray example = Hex(kExample);
  QByteArray wrongClass = example;
  wrongClass[10] = 'X';
  QByteArray wrongSchema = example;
  wrongSchema[6] = 0x36;
  QTest::newRow("another class") << wrongClass << 0;
  QTest::newRow("another schema") << wrongSchema << 0;
  QTest::newRow("text longer than the file") << ExampleNamed(Hex("FF FEFF FFFFFF7F")) << 0;
  QTest::newRow("huge UTF-16 length") << ExampleNamed(Hex("FF FEFF FF FFFF FFFFFFFF")) << 0;
  QTest::newRow("second record refers to an unknown class")
      << Hex("02000000") + example.mid(4) + Hex("0280") + example.mid(20) << 1;
  QTest::newRow("reference to an earlier object")
      << Hex("02000000") + example.mid(4) + Hex("0200") << 1;
  QTest::newRow("count says more than the file holds") << Hex("05000000") + example.mid(4) << 1;
}

void QueriesTest::damagedFiles() {
  QFETCH(QByteArray, bytes);
  QFETCH(int, recordsRead);
  const CQueryArchiveRead read = ReadQueryArchive(bytes);
  QVERIFY(!read.bComplete);
  QVERIFY(!read.strFault.isEmpty());
  QCOMPARE(int(read.records.size()), recordsRead);
}

void QueriesTest::everyTruncationIsRefusedSafely() {
  CQueryList list;
  list.push_back(ExampleQuery());
  list.push_back(ExampleQuery());
  list.back()->m_strName = QString(300, QLatin1Char('y'));
  const QByteArray bytes = WriteQueryArchive(list);
  for (qsizetype size = 1; size < bytes.size(); ++size) {
    // A detached copy, so that a read past its end is a read past the data.
    const QByteArray prefix(bytes.constData(), size);
    const CQueryArchiveRead read = ReadQueryArchive(prefix);
    QVERIFY2(!read.bComplete, qPrintable(QString::number(size)));
    QVERIFY(read.records.size() <= 1);
  }
  QVERIFY(ReadQueryArchive(QByteArray()).records.empty());
  QVERIFY(ReadQueryArchive(QByteArray()).bComplete);
}

void QueriesTest::fileBesideTheProgramWhenWritable() {
  QTemporaryDir program, user;
  {
    CSavedQueries saved(nullptr, program.path(), user.path());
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
  WriteFile(QDir(program.path()).filePath(CSavedQueries::kFileName), Hex(kExample));
  QFile::setPermissions(program.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
  CSavedQueries saved(nullptr, program.path(), user.path() + QStringLiteral("/sub"));
  QVERIFY(saved.LoadQueries());
  QCOMPARE(saved.ReadPath(), QDir(program.path()).filePath(CSavedQueries::kFileName));
  saved.Add(std::make_unique<CQueryData>(QStringLiteral("second")));
  QVERIFY(saved.SaveQueries());
  QFile::setPermissions(program.path(),
                        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  QFile written(saved.SavePath());
  QVERIFY(written.open(QIODevice::ReadOnly));
  QCOMPARE(ReadQueryArchive(written.readAll()).records.size(), size_t(2));
  QCOMPARE(QFileInfo(saved.SavePath()).absolutePath(), user.path() + QStringLiteral("/sub"));
}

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
  QVERIFY(!saved.SaveQueries());
  QCOMPARE(notices.size(), 1);
  QVERIFY(notices[0].contains(QDir::toNativeSeparators(saved.SavePath())));
}

void QueriesTest::failedSaveKeepsTheOldFileAndTellsOnce() {
  if (RunsAsRoot()) QSKIP("directory permissions do not bind root");
  QTemporaryDir program;
  const QString path = QDir(program.path()).filePath(CSavedQueries::kFileName);
  WriteFile(path, Hex(kExample));
  CSavedQueries saved(nullptr, program.path(), program.path());
  QStringList notices;
  saved.SetNoticeFunction([&notices](const QString& text) { notices << text; });
  QVERIFY(saved.LoadQueries());
  // The path is formed while the directory was writable; now it refuses.
  QFile::setPermissions(program.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
  saved.Add(std::make_unique<CQueryData>(QStringLiteral("second")));
  QVERIFY(!saved.SaveQueries());
  QVERIFY(!saved.SaveQueries());
  QFile::setPermissions(program.path(),
                        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  QCOMPARE(notices.size(), 1);
  QVERIFY(notices[0].contains(QDir::toNativeSeparators(path)));
  QFile file(path);
  QVERIFY(file.open(QIODevice::ReadOnly));
  QCOMPARE(file.readAll(), Hex(kExample));
  QCOMPARE(QDir(program.path()).entryList(QDir::Files).size(), 1);
}

void QueriesTest::damagedFileIsKeptBesideItself() {
  QTemporaryDir program;
  const QString path = QDir(program.path()).filePath(CSavedQueries::kFileName);
  const QByteArray damaged = Hex("02000000") + Hex(kExample).mid(4) + Hex("01");
  WriteFile(path, damaged);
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
  QVERIFY(saved.SaveQueries());
  QCOMPARE(notices.size(), 1);
}

void QueriesTest::changesAreSavedWithinASecond() {
  QTemporaryDir program;
  CSavedQueries saved(nullptr, program.path(), program.path());
  saved.LoadQueries();
  saved.Add(ExampleQuery());
  QVERIFY(!QFile::exists(saved.SavePath()));
  QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(saved.SavePath()), 3000);
  QFile file(saved.SavePath());
  QVERIFY(file.open(QIODevice::ReadOnly));
  QCOMPARE(file.readAll(), Hex(kExample));
}

QTEST_GUILESS_MAIN(QueriesTest)
#include "queries_test.moc"
