// The conflict view's three-way comparison without a window: which fields
// it lists, in what order, with which default choice; containers and owned
// objects as whole values; and the merged object it writes. On the
// embedded fixture database; the read copy is taken from the user's own
// copy before it is changed, as the editor takes it.
#include <QDir>
#include <QTemporaryDir>
#include <QtTest>
#include <functional>

#include "editing/ConflictMerge.h"
#include "session/CFwClientConnection.h"
#include "tests/ServerObjects.h"

using namespace editor_test;

namespace {

// Asked for anew on each call and not kept, because init() connects to a different database before
// every test.
HVORNDB Database() { return CFwClientConnection::GetFwClientConnection()->GetVORNDatabase(); }

// Each call reads a copy of its own: a test reads the same object twice and changes one as the
// user's while the other stays as the server has it. The table handle is released here, the object
// handle passes to the caller. If the table or the object is not found the result is empty, which
// the tests check with QVERIFY.
ObjectHandle Read(const char* table, const char* name) {
  HVORNTBL hTable = nullptr;
  HVORNOBJ object = nullptr;
  if (VORNDbGetTable(Database(), table, &hTable) >= 0) VORNTblSyncGetObj(hTable, name, &object);
  VORNHandleRelease(hTable);
  return ObjectHandle(object);
}

// Looks the field up through the object's class. The class handle is released before returning,
// while the field handle belongs to the returned pointer, which in the setters below lives until
// the call using it has finished.
VornPtr<VORNFldHandle> Field(HVORNOBJ object, const char* name) {
  HVORNCLASS cls = nullptr;
  HVORNFLD field = nullptr;
  if (VORNObjGetClass(object, &cls) >= 0) VORNClassGetField(cls, name, &field);
  VORNHandleRelease(cls);
  return VornPtr<VORNFldHandle>(field);
}

// Changes the copy in hand and nothing else; the server sees it after VORNObjSyncUpdate. The
// value's type goes with the field: "level" is set as a signed number, "port" through SetUnsigned.
bool SetNumber(HVORNOBJ object, const char* name, int32_t n) {
  tagVORN_FIELD_VALUE value{};
  value.type = VORN_VT_NUMBER;
  value.u.n = n;
  return VORNObjSetFieldValue(object, Field(object, name).get(), &value) >= 0;
}

bool SetUnsigned(HVORNOBJ object, const char* name, uint32_t n) {
  tagVORN_FIELD_VALUE value{};
  value.type = VORN_VT_UNUMBER;
  value.u.un = n;
  return VORNObjSetFieldValue(object, Field(object, name).get(), &value) >= 0;
}

bool SetBoolean(HVORNOBJ object, const char* name, bool b) {
  tagVORN_FIELD_VALUE value{};
  value.type = VORN_VT_BOOLEAN;
  value.u.b = b ? 1 : 0;
  return VORNObjSetFieldValue(object, Field(object, name).get(), &value) >= 0;
}

// The live value of a field (a container's or owned object's handle).
CVORNFieldValue Live(HVORNOBJ object, const char* name) {
  CVORNFieldValue value;
  VORNObjGetFieldValue(object, Field(object, name).get(), &value);
  return value;
}

// The value borrows the text and does not own it. Callers pass string literals, which outlive the
// call; the const_cast is there because the union member is a plain char pointer.
tagVORN_FIELD_VALUE Text(const char* text) {
  tagVORN_FIELD_VALUE value{};
  value.type = VORN_VT_STRING;
  value.u.str = const_cast<char*>(text);
  return value;
}

// The merge's row of the field, or -1.
int RowOf(const CConflictMerge& merge, const QString& name) {
  for (int i = 0; i < merge.Count(); ++i)
    if (merge.Field(i).strName == name) return i;
  return -1;
}

using Change = std::function<bool(HVORNOBJ)>;

}  // namespace

// QTest::addColumn and QFETCH carry these types through QVariant, which needs them declared as
// metatypes. The macro has to stand at global scope, hence after the namespace is closed.
Q_DECLARE_METATYPE(Change)
Q_DECLARE_METATYPE(EConflictChoice)

class ConflictMergeTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void init();
  void cleanup();
  void defaultChoiceFollowsWhoChangedTheField_data();
  void defaultChoiceFollowsWhoChangedTheField();
  void bothChangedComeFirstAndMustBeChosen();
  void containersAndOwnedObjectsCompareWhole_data();
  void containersAndOwnedObjectsCompareWhole();
  void choicesGoIntoTheServersCopy();

 private:
  // Holds the database files of all the tests and is removed together with the test object.
  QTemporaryDir m_home;
  // Numbers the database files, so that no two tests share one.
  int m_nDatabases = 0;
};

// Runs once, before the first init(), so the data directory is set by the time the first
// connection is made.
void ConflictMergeTest::initTestCase() {
  QVERIFY(m_home.isValid());
  qputenv("VARNIK_DATA_DIR", EDITOR_TEST_DATA_DIR);
}

// QtTest runs this before each test function and again for each data row, so every row starts on
// an unchanged database: db1.sqlite, db2.sqlite and so on. The path has to be set before Connect.
void ConflictMergeTest::init() {
  CFwClientConnection* connection = CFwClientConnection::GetFwClientConnection();
  connection->SetLocalDatabasePath(QDir(m_home.path())
                                       .filePath(QStringLiteral("db%1.sqlite").arg(++m_nDatabases))
                                       .toStdString());
  std::string message;
  QCOMPARE(connection->Connect(CFwClientConnection::kEmbeddedServer, "admin", "", &message),
           VORN_S_OK);
}

// Runs after the test function has returned, when the object handles it held as locals are already
// released.
void ConflictMergeTest::cleanup() { CFwClientConnection::GetFwClientConnection()->Disconnect(); }

// The level is 5 in the fixture, so 0 can stand for "leave it alone". Rows that are not listed
// still fill the choice column, but the test returns before it looks at it.
void ConflictMergeTest::defaultChoiceFollowsWhoChangedTheField_data() {
  QTest::addColumn<int>("mine");    // the user's new level; 0: unchanged
  QTest::addColumn<int>("theirs");  // the server's new level; 0: unchanged
  QTest::addColumn<bool>("listed");
  QTest::addColumn<bool>("both");
  QTest::addColumn<EConflictChoice>("choice");
  QTest::newRow("only mine") << 50 << 0 << true << false << EConflictChoice::kMine;
  QTest::newRow("only theirs") << 0 << 60 << true << false << EConflictChoice::kTheirs;
  QTest::newRow("both") << 50 << 60 << true << true << EConflictChoice::kUnchosen;
  // Both sides went from 5 to 50. There is nothing to decide between equal values, so the field is
  // left out although both changed it.
  QTest::newRow("both alike") << 50 << 50 << false << false << EConflictChoice::kUnchosen;
  QTest::newRow("neither") << 0 << 0 << false << false << EConflictChoice::kUnchosen;
}

void ConflictMergeTest::defaultChoiceFollowsWhoChangedTheField() {
  QFETCH(int, mine);
  QFETCH(int, theirs);
  QFETCH(bool, listed);
  QFETCH(bool, both);
  QFETCH(EConflictChoice, choice);
  ObjectHandle user = Read("Services", "http");
  ObjectHandle server = Read("Services", "http");
  QVERIFY(user && server);
  // Has to come before the changes below: the merge tells who changed a field by comparing each
  // side with this copy.
  ObjectHandle read = CopyObjectFields(Database(), user.get());
  QVERIFY(read);
  if (mine) QVERIFY(SetNumber(user.get(), "level", mine));
  if (theirs) QVERIFY(SetNumber(server.get(), "level", theirs));

  CConflictMerge merge(read.get(), user.get(), server.get());
  QCOMPARE(merge.Count(), listed ? 1 : 0);
  // Checked for unlisted rows too: a merge with no fields at all counts as complete, and so does
  // one where each field was changed by one side.
  QCOMPARE(merge.IsComplete(), !both);
  // The merge is empty in this case, so there is no Field(0) to look at.
  if (!listed) return;
  const CConflictField& field = merge.Field(0);
  QCOMPARE(field.strName, QStringLiteral("level"));
  QCOMPARE(field.strRead, QStringLiteral("5"));
  // For "only theirs" this expects 5 for mine and 60 for theirs: the side that left the field
  // alone shows the value as read.
  QCOMPARE(field.strMine, QString::number(mine ? mine : 5));
  QCOMPARE(field.strTheirs, QString::number(theirs ? theirs : 5));
  QCOMPARE(field.BothChanged(), both);
  QCOMPARE(merge.Choice(0), choice);
}

void ConflictMergeTest::bothChangedComeFirstAndMustBeChosen() {
  ObjectHandle user = Read("Services", "http");
  ObjectHandle server = Read("Services", "http");
  ObjectHandle read = CopyObjectFields(Database(), user.get());
  QVERIFY(read);
  // Class order: port, enabled, level, ...; level is the one both changed.
  QVERIFY(SetUnsigned(user.get(), "port", 81));
  QVERIFY(SetNumber(user.get(), "level", 50));
  QVERIFY(SetNumber(server.get(), "level", 60));
  CConflictMerge merge(read.get(), user.get(), server.get());
  // Port comes before level in the class, yet level is row 0 here because both sides changed it;
  // port, changed to 81 by the user alone, follows.
  QCOMPARE(merge.Count(), 2);
  QCOMPARE(merge.Field(0).strName, QStringLiteral("level"));
  QCOMPARE(merge.Field(1).strName, QStringLiteral("port"));
  QVERIFY(!merge.IsComplete());
  // Level was the one open question, so this answer completes the merge; port already has its
  // default.
  merge.Choose(0, EConflictChoice::kTheirs);
  QVERIFY(merge.IsComplete());

  // A second conflict: an answer stays while the question is the same;
  // a field whose server value moved on waits for a new one.
  QVERIFY(SetUnsigned(server.get(), "port", 82));
  // A merge does not follow later changes to the objects, so each new state of the server's copy
  // gets a merge of its own.
  CConflictMerge again(read.get(), user.get(), server.get());
  // Level is 50 against 60 in both merges, so its answer carries over. Port had the default for
  // mine, but its server value is now 82, so that choice must not slip through as an answer.
  again.KeepChoices(merge);
  QCOMPARE(again.Choice(RowOf(again, QStringLiteral("level"))), EConflictChoice::kTheirs);
  QCOMPARE(again.Choice(RowOf(again, QStringLiteral("port"))), EConflictChoice::kUnchosen);
  // Going from 60 to 61 is enough to drop the answer: theirs was chosen for 60, a value the server
  // no longer has.
  QVERIFY(SetNumber(server.get(), "level", 61));
  CConflictMerge third(read.get(), user.get(), server.get());
  third.KeepChoices(again);
  QCOMPARE(third.Choice(RowOf(third, QStringLiteral("level"))), EConflictChoice::kUnchosen);
}

// Each change is made to the user's copy only, and "listed" names the top-level field expected to
// show it, however deep the change lies.
void ConflictMergeTest::containersAndOwnedObjectsCompareWhole_data() {
  QTest::addColumn<QString>("table");
  QTest::addColumn<QString>("object");
  QTest::addColumn<Change>("change");
  QTest::addColumn<QString>("listed");  // empty: nothing listed
  // Taking "web" out and adding it again may move it within the container, but the set of elements
  // stays the same, so no difference may be reported.
  QTest::newRow("unordered container, same elements in another order")
      << "Services"
      << "http" << Change([](HVORNOBJ object) {
           // The container is the object's own and not a copy, so Remove and Add change the object
           // directly.
           VORNCntr tags = Live(object, "tags");
           return tags.Remove(Text("web")) >= 0 && tags.Add(Text("web")) >= 0;
         })
      << "";
  QTest::newRow("unordered container, one more element")
      << "Services"
      << "http" << Change([](HVORNOBJ object) {
           return VORNCntr(Live(object, "tags")).Add(Text("new")) >= 0;
         })
      << "tags";
  QTest::newRow("ordered container, same elements in another order")
      << "Services"
      << "http" << Change([](HVORNOBJ object) {
           // With peers a, b, c the added element gives a, b, c, a, and the removal leaves b, c,
           // a: the same elements, rotated. Adding comes first because index 3 is the end of the
           // list only while all three are still there.
           VORNOrderCntr peers = Live(object, "peers");
           CVORNFieldValue first;
           return peers.GetAt(0, first) >= 0 && peers.AddAt(3, first.Get()) >= 0 &&
                  peers.RemoveAt(0) >= 0;
         })
      << "peers";
  QTest::newRow("a field of an owned object's owned object")
      << "routers"
      << "r1" << Change([](HVORNOBJ object) {
           // The handles are taken from inside the two values, so both stay in scope until the
           // number is set. The change lies two objects down but is reported as "nat", the field
           // of the router itself.
           CVORNFieldValue nat = Live(object, "nat");
           CVORNFieldValue track = Live(nat.Get().u.obj, "track");
           return SetNumber(track.Get().u.obj, "level", 4);
         })
      << "nat";
  QTest::newRow("a field of an owned object in a container")
      << "routers"
      << "r1" << Change([](HVORNOBJ object) {
           // The rule is changed in place and the container keeps its length and order. It still
           // has to be listed, so the comparison must look into the owned objects.
           VORNOrderCntr rules = Live(object, "rules");
           CVORNFieldValue rule;
           return rules.GetAt(0, rule) >= 0 &&
                  SetObjectString(rule.Get().u.obj, "action", QStringLiteral("drop"));
         })
      << "rules";
}

void ConflictMergeTest::containersAndOwnedObjectsCompareWhole() {
  QFETCH(QString, table);
  QFETCH(QString, object);
  QFETCH(Change, change);
  QFETCH(QString, listed);
  // The temporary byte arrays live until the end of the statement, long enough for Read to use the
  // pointers.
  ObjectHandle user = Read(table.toUtf8().constData(), object.toUtf8().constData());
  ObjectHandle server = Read(table.toUtf8().constData(), object.toUtf8().constData());
  QVERIFY(user && server);
  ObjectHandle read = CopyObjectFields(Database(), user.get());
  QVERIFY(read);
  QVERIFY(change(user.get()));
  CConflictMerge merge(read.get(), user.get(), server.get());
  // A container or owned object makes one row as a whole, not one for each element or inner field
  // that differs.
  QCOMPARE(merge.Count(), listed.isEmpty() ? 0 : 1);
  if (listed.isEmpty()) return;
  QCOMPARE(merge.Field(0).strName, listed);
  // The read copy kept the whole value as it was, untouched by the change.
  QCOMPARE(merge.Field(0).strRead, merge.Field(0).strTheirs);
  // The server's copy was left alone, so the difference is the user's and needs no answer.
  QCOMPARE(merge.Choice(0), EConflictChoice::kMine);
}

void ConflictMergeTest::choicesGoIntoTheServersCopy() {
  ObjectHandle user = Read("Services", "http");
  // Plays the second client: it starts from the same state as the user's copy and is written
  // first, which makes the user's copy out of date.
  ObjectHandle other = Read("Services", "http");
  ObjectHandle read = CopyObjectFields(Database(), user.get());
  QVERIFY(read);
  QVERIFY(SetNumber(user.get(), "level", 50));
  QVERIFY(VORNCntr(Live(user.get(), "tags")).Add(Text("mine")) >= 0);
  QVERIFY(SetBoolean(user.get(), "enabled", false));
  QVERIFY(SetNumber(other.get(), "level", 60));
  QVERIFY(SetUnsigned(other.get(), "port", 8080));
  // The same value the user set above, so that one field is changed alike by both.
  QVERIFY(SetBoolean(other.get(), "enabled", false));
  QCOMPARE(VORNObjSyncUpdate(other.get()), VORN_S_OK);

  // Read again after the other client's write, because the merge needs the values and the version
  // the server has now.
  ObjectHandle server = Read("Services", "http");
  CConflictMerge merge(read.get(), user.get(), server.get());
  uint64_t version = 0;
  QCOMPARE(VORNObjGetVersion(server.get(), &version), VORN_S_OK);
  QCOMPARE(merge.TheirsVersion(), version);
  QCOMPARE(merge.Modifier(), QStringLiteral("admin"));
  QVERIFY(merge.ModificationTime() > 0);
  // enabled: both alike, nothing to choose.
  QCOMPARE(RowOf(merge, QStringLiteral("enabled")), -1);
  // Level, 50 against 60, is the single field that needs an answer. Tags stays at mine and port at
  // theirs by default.
  merge.Choose(RowOf(merge, QStringLiteral("level")), EConflictChoice::kMine);
  QVERIFY(merge.IsComplete());
  // The result goes into the server's copy, so fields without a row, such as "enabled", keep the
  // server's value.
  QCOMPARE(merge.ApplyChoices(user.get(), server.get()), VORN_S_OK);
  // Passes the version the merge was built on, tying the write to the state the choices were made
  // for.
  QCOMPARE(VORNObjSyncUpdateIfVersion(server.get(), version), VORN_S_OK);

  ObjectHandle written = Read("Services", "http");
  // Mine where chosen (level) or only mine (tags), theirs otherwise (port).
  ObjectHandle expected = CopyObjectFields(Database(), other.get());
  QVERIFY(SetNumber(expected.get(), "level", 50));
  QVERIFY(VORNCntr(Live(expected.get(), "tags")).Add(Text("mine")) >= 0);
  // Without a read copy the merge serves as a plain comparison of two objects and lists the fields
  // in which they differ.
  CConflictMerge compared(nullptr, expected.get(), written.get());
  // No rows means that the objects are equal. Otherwise the first row fails the test with the
  // field's name and both values in the message.
  for (int i = 0; i < compared.Count(); ++i)
    QVERIFY2(false, qPrintable(compared.Field(i).strName + QStringLiteral(": ") +
                               compared.Field(i).strMine + QStringLiteral(" / ") +
                               compared.Field(i).strTheirs));
}

QTEST_GUILESS_MAIN(ConflictMergeTest)
#include "conflict_merge_test.moc"
