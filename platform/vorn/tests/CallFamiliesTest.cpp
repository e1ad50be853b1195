// Every call family against a real server, over TCP and in-process.
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "ServerFixture.h"
#include "session/QVErrorMessage.h"

namespace varnik::vorn::testing {
namespace {

// Owns one field record filled by a C call. The overloaded & yields the inner record, so a test
// can write &count where the call wants a tagVORN_FIELD_VALUE pointer. The record starts zeroed,
// so the destructor has a defined record to release even if nothing filled it.
struct Value {
  tagVORN_FIELD_VALUE v{};
  ~Value() { VORNReleaseFieldValue(&v); }
  tagVORN_FIELD_VALUE* operator&() { return &v; }
};

// Owns one object handle and converts to it, so it can be passed straight to the object calls.
// Code here fills h directly; setting it a second time would not release the earlier handle.
struct ObjRef {
  HVORNOBJ h = nullptr;
  ~ObjRef() { VORNHandleRelease(h); }
  operator HVORNOBJ() const { return h; }
};

// Names of every object a query gives, in delivery order.
std::vector<std::string> QueryNames(HVORNDB db, const char* table, const char* query,
                                    VORNSTATUS* status) {
  std::vector<std::string> names;
  HVORNTBL tbl = nullptr;
  HVORNRESULT result = nullptr;
  HVORNITER iter = nullptr;
  *status = VORNDbGetTable(db, table, &tbl);
  // Each step runs only if the one before succeeded, so *status keeps the first failure and the
  // later handles stay null.
  if (*status == VORN_S_OK) *status = VORNTblSyncQueryObj(tbl, query, &result);
  if (*status == VORN_S_OK) *status = VORNResultIterObj(result, &iter);
  HVORNOBJ obj = nullptr;
  // A null object ends the loop just as a status other than VORN_S_OK does; neither changes
  // *status, which reports the table, query and iterator steps.
  while (*status == VORN_S_OK && VORNIterObjGetNext(iter, &obj) == VORN_S_OK && obj) {
    const char* name = nullptr;
    VORNObjGetName(obj, &name);
    // A null name is stored as an empty string, because std::string cannot be built from a null
    // pointer.
    names.push_back(name ? name : "");
    // Each delivered object carries a reference. It is released after the name has been copied
    // into the vector.
    VORNHandleRelease(obj);
  }
  VORNHandleRelease(iter);
  VORNHandleRelease(result);
  VORNHandleRelease(tbl);
  return names;
}

using CallFamilies = ServerTest;

TEST_P(CallFamilies, SchemaComesWithTheLogin) {
  HVORNITER it = nullptr;
  ASSERT_EQ(VORNDbIterTables(Db(), &it), VORN_S_OK);
  std::set<std::string> tables;
  // Despite its name, IsDone is nonzero while another element is waiting and zero at the end; the
  // loops below rely on the same sense.
  while (VORNIterTblIsDone(it) == 1) {
    HVORNTBL t = nullptr;
    ASSERT_EQ(VORNIterTblGetNext(it, &t), VORN_S_OK);
    const char* name = nullptr;
    VORNTblGetName(t, &name);
    // The set copies the text, so nothing points into the table once its handle is released on the
    // next line.
    tables.insert(name);
    VORNHandleRelease(t);
  }
  VORNHandleRelease(it);
  EXPECT_EQ(tables, (std::set<std::string>{"hosts", "groups", "empty_table"}));

  // Classes of one table, as the create dialog collects them.
  std::set<std::string> hostClasses;
  // The variable it is reused for several iterators, so each one is released before the next call
  // overwrites it.
  ASSERT_EQ(VORNDbIterClasses(Db(), &it), VORN_S_OK);
  while (VORNIterClassIsDone(it)) {
    HVORNCLASS c = nullptr;
    ASSERT_EQ(VORNIterClassGetNext(it, &c), VORN_S_OK);
    const char *name = nullptr, *table = nullptr;
    VORNClassGetName(c, &name);
    VORNClassGetTableName(c, &table);
    // The iterator covers the classes of the whole database, so the table name picks out those of
    // hosts; a class with a null table name is passed over.
    if (table && std::strcmp(table, "hosts") == 0) hostClasses.insert(name);
    VORNHandleRelease(c);
  }
  VORNHandleRelease(it);
  EXPECT_EQ(hostClasses, (std::set<std::string>{"host", "router"}));

  // Inherited fields come first, then the class's own.
  HVORNCLASS router = nullptr;
  ASSERT_EQ(VORNDbGetClassByName(Db(), "router", &router), VORN_S_OK);
  ASSERT_EQ(VORNClassIterFields(router, &it), VORN_S_OK);
  std::vector<std::string> fields;
  while (VORNIterFldIsDone(it)) {
    HVORNFLD f = nullptr;
    VORNIterFldGetNext(it, &f);
    const char* name = nullptr;
    VORNFldGetName(f, &name);
    fields.push_back(name);
    VORNHandleRelease(f);
  }
  VORNHandleRelease(it);
  ASSERT_EQ(fields.size(), 15u);
  EXPECT_EQ(fields.front(), "comment");
  EXPECT_EQ(fields.back(), "routes");

  HVORNFLD gateway = nullptr;
  ASSERT_EQ(VORNClassGetField(router, "gateway", &gateway), VORN_S_OK);
  intptr_t item = 0;
  const char *text = nullptr, *valid = nullptr;
  // The default comes as an intptr_t item whose meaning depends on the field. Here it is handed
  // back to VORNFldGetDefaultText to get the readable text; for the 64-bit field below it is an
  // address.
  VORNFldGetDefaultValue(gateway, &item);
  ASSERT_EQ(VORNFldGetDefaultText(gateway, item, &text), VORN_S_OK);
  EXPECT_STREQ(text, "gw-1 ('hosts' table)");
  VORNFldGetValidValues(gateway, &valid);
  EXPECT_STREQ(valid, "{host,router}");
  HVORNFLD big = nullptr;
  VORNClassGetField(router, "big", &big);
  VORNFldGetDefaultValue(big, &item);
  // An item of 0 means there is none, so this has to stop the test before the item is used as a
  // pointer.
  ASSERT_NE(item, 0);
  // The item of a 64-bit field points to an int64_t. The value -5000000000 lies below the 32-bit
  // minimum of -2147483648, so a truncated default would fail here.
  EXPECT_EQ(*reinterpret_cast<const int64_t*>(item), -5000000000);
  HVORNFLD count = nullptr;
  VORNClassGetField(router, "count", &count);
  VORNFldGetDefaultValue(count, &item);
  EXPECT_EQ(item, 0);  // a default of 0 gives no item
  VORNHandleRelease(count);
  VORNHandleRelease(big);
  VORNHandleRelease(gateway);
  VORNHandleRelease(router);
}

TEST_P(CallFamilies, GetAndQuery) {
  VORNSTATUS st;
  std::vector<std::string> all = QueryNames(Db(), "hosts", nullptr, &st);
  ASSERT_EQ(st, VORN_S_OK);
  // Comparing as sets leaves the delivery order open, so the test does not depend on how the
  // server sorts.
  EXPECT_EQ(std::set<std::string>(all.begin(), all.end()),
            (std::set<std::string>{"web-01", "web-02", "gw-1", "db-01"}));
  std::vector<std::string> web = QueryNames(Db(), "hosts", "name='web*'", &st);
  EXPECT_EQ(std::set<std::string>(web.begin(), web.end()),
            (std::set<std::string>{"web-01", "web-02"}));
  EXPECT_TRUE(QueryNames(Db(), "empty_table", "", &st).empty());
  // Finding no objects is a success with an empty list, not an error status.
  EXPECT_EQ(st, VORN_S_OK);

  QueryNames(Db(), "hosts", "name='web*' && (", &st);
  EXPECT_EQ(st, VORN_E_QUERY_SYNTAX);
  // Pins the numeric value as well as the name. The cast compares the bits as unsigned, since
  // failure statuses are negative.
  EXPECT_EQ(static_cast<uint32_t>(st), 0x800415D5u);
  EXPECT_FALSE(ExtendedText(Db()).empty());
  // The error quotes 12 bytes of the query, which end inside a character;
  // and a query that is not UTF-8 at all.
  for (const char* query :
       {"name='a' x\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", "name='\xC3'"}) {
    // Counted from the x, one byte and five two-byte characters make 11, so the 12th byte is the
    // first half of the sixth character. In the second query the lead byte C3 is followed by a
    // quote, which is not valid UTF-8. Both must still yield a readable error text.
    QueryNames(Db(), "hosts", query, &st);
    EXPECT_EQ(st, VORN_E_QUERY_SYNTAX) << ExtendedText(Db());
    EXPECT_NE(ExtendedText(Db()).find("Malformed query"), std::string::npos);
  }

  ObjRef obj;
  obj.h = Get(Db(), "hosts", "web-01");
  ASSERT_TRUE(obj.h);
  const char *name = nullptr, *who = nullptr, *host = nullptr;
  VORNObjGetName(obj, &name);
  EXPECT_STREQ(name, "web-01");
  int64_t t = 0;
  EXPECT_EQ(VORNObjGetLastModificationTime(obj, &t), VORN_S_OK);
  EXPECT_GT(t, 0);
  HVORNCLASS cls = nullptr;
  VORNObjGetClass(obj, &cls);
  const char* className = nullptr;
  VORNClassGetName(cls, &className);
  EXPECT_STREQ(className, "host");
  VORNHandleRelease(cls);
  (void)who;
  (void)host;

  VORNSTATUS missing;
  ObjRef none;
  // The optional last argument of Get receives the status, so a failed lookup can be told apart by
  // its code while the handle stays null.
  none.h = Get(Db(), "hosts", "no-such-host", &missing);
  EXPECT_EQ(missing, VORN_E_NO_OBJECT);
  EXPECT_EQ(none.h, nullptr);
  HVORNTBL tbl = nullptr;
  // An unknown table has its own status, distinct from that of an unknown object in a known table.
  EXPECT_EQ(VORNDbGetTable(Db(), "no_such_table", &tbl), VORN_E_NO_TABLE);
}

TEST_P(CallFamilies, StoredValuesOfEveryKind) {
  ObjRef obj;
  obj.h = Get(Db(), "hosts", "web-01");
  ASSERT_TRUE(obj.h);
  Value count, comment, listener, tags, ports, links;
  VORNObjGetFieldValue(obj, Field(obj, "count"), &count);
  EXPECT_EQ(count.v.u.n, 5);
  VORNObjGetFieldValue(obj, Field(obj, "comment"), &comment);
  EXPECT_STREQ(comment.v.u.str, "none");  // not stored: the default
  VORNObjGetFieldValue(obj, Field(obj, "listener"), &listener);
  // The type is asserted before u.obj is used, since the union member is meaningful only for the
  // matching type.
  ASSERT_EQ(listener.v.type, VORN_VT_OWNED);
  Value port;
  // The nested object is borrowed from the listener record: it is used while listener lives and is
  // not released separately.
  VORNObjGetFieldValue(listener.v.u.obj, Field(listener.v.u.obj, "port"), &port);
  EXPECT_EQ(port.v.u.n, 443);
  VORNObjGetFieldValue(obj, Field(obj, "tags"), &tags);
  int32_t n = 0;
  VORNCntrGetCount(tags.v.u.cntr, &n);
  EXPECT_EQ(n, 2);
  VORNObjGetFieldValue(obj, Field(obj, "ports"), &ports);
  ASSERT_EQ(ports.v.type, VORN_VT_ORDERED);
  Value second;
  // Indexes count from 0, so index 1 is the second port, p2.
  ASSERT_EQ(VORNOrderCntrGetAt(ports.v.u.ocntr, 1, &second), VORN_S_OK);
  const char* name = nullptr;
  VORNObjGetName(second.v.u.obj, &name);
  EXPECT_STREQ(name, "p2");
  VORNObjGetFieldValue(obj, Field(obj, "links"), &links);
  Value link;
  ASSERT_EQ(VORNOrderCntrGetAt(links.v.u.ocntr, 0, &link), VORN_S_OK);
  const char *table = nullptr, *target = nullptr;
  // A reference is read as a pair of names, here groups and dmz; the target object itself is not
  // fetched.
  VORNRefGetTableName(link.v.u.ref, &table);
  VORNRefGetObjectName(link.v.u.ref, &target);
  EXPECT_STREQ(table, "groups");
  EXPECT_STREQ(target, "dmz");
}

TEST_P(CallFamilies, ChangesWrittenByUpdateReadBack) {
  ObjRef obj;
  obj.h = Get(Db(), "hosts", "web-02");
  ASSERT_TRUE(obj.h);
  // Pairs a field name with the record to store, so that one table drives both the writes and the
  // comparison after reading back.
  struct Scalar {
    const char* field;
    tagVORN_FIELD_VALUE value;
  };
  // A writable array, because the record holds a char pointer. The record only borrows it, so no
  // scalar record is released, and the array must last until the comparison further down.
  char text[] = "changed";
  std::vector<Scalar> scalars(7);
  scalars[0] = {"comment", {VORN_VT_STRING, 0, {.str = text}}};
  // Written as a subtraction because 2147483648 alone does not fit a 32-bit int. The number rows
  // sit at an end of their range, where a wrong width or sign would show.
  scalars[1] = {"count", {VORN_VT_NUMBER, 0, {.n = -2147483647 - 1}}};
  scalars[2] = {"limit", {VORN_VT_UNUMBER, 0, {.un = 4294967295u}}};
  scalars[3] = {"big", {VORN_VT_NUMBER64, 0, {.n64 = INT64_MIN}}};
  scalars[4] = {"ubig", {VORN_VT_UNUMBER64, 0, {.un64 = UINT64_MAX}}};
  scalars[5] = {"enabled", {VORN_VT_BOOLEAN, 0, {.b = 1}}};
  scalars[6] = {"visible", {VORN_VT_BOOLEAN, 0, {.b = 0}}};
  for (const Scalar& s : scalars) {
    ASSERT_EQ(VORNObjSetFieldValue(obj, Field(obj, s.field), &s.value), VORN_S_OK) << s.field;
  }
  // A reference, an owned object's field, container elements.
  VORNRef ref("hosts", "db-01");
  // The record borrows the handle from ref, which releases it at the end of the test; r itself
  // must not be released.
  tagVORN_FIELD_VALUE r{VORN_VT_REFERENCE, 0, {.ref = ref.Handle()}};
  ASSERT_EQ(VORNObjSetFieldValue(obj, Field(obj, "peer"), &r), VORN_S_OK);
  Value listener;
  VORNObjGetFieldValue(obj, Field(obj, "listener"), &listener);
  tagVORN_FIELD_VALUE p{VORN_VT_NUMBER, 0, {.n = 8080}};
  // The owned object is changed in place. No call puts it back into obj, yet updating obj carries
  // the 8080, as the read-back below checks.
  ASSERT_EQ(VORNObjSetFieldValue(listener.v.u.obj, Field(listener.v.u.obj, "port"), &p), VORN_S_OK);
  CVORNFieldValue numbers;
  VORNObjGetFieldValue(obj, Field(obj, "numbers"), &numbers);
  // The conversion gives a wrapper on the same container, so edits made through order belong to
  // obj without setting the field again.
  VORNOrderCntr order = numbers;
  for (int32_t i = 0; i < 3; ++i) {
    tagVORN_FIELD_VALUE e{VORN_VT_NUMBER, 0, {.n = i * 10}};
    ASSERT_EQ(order.AddAt(0, e), VORN_S_OK);  // 20, 10, 0
  }
  ASSERT_EQ(order.RemoveAt(1), VORN_S_OK);  // 20, 0
  HVORNOBJ owned = nullptr;
  ASSERT_EQ(VORNDbSyncCreateObj(Db(), "port_spec", &owned), VORN_S_OK);
  VORNObjSetName(owned, "added");
  CVORNFieldValue ports;
  VORNObjGetFieldValue(obj, Field(obj, "ports"), &ports);
  tagVORN_FIELD_VALUE o{VORN_VT_OWNED, 0, {.obj = owned}};
  // The temporary wrapper takes and drops its own reference within this statement, while the
  // element stays in the container.
  ASSERT_EQ(VORNOrderCntr(ports).AddAt(0, o), VORN_S_OK);
  // The test gives up its reference before the update. The element is still written, so the
  // container must keep its own hold on the object.
  VORNHandleRelease(owned);

  int64_t before = 0;
  uint64_t versionBefore = 0;
  VORNObjGetLastModificationTime(obj, &before);
  ASSERT_EQ(VORNObjGetVersion(obj, &versionBefore), VORN_S_OK);
  ASSERT_EQ(VORNObjSyncUpdate(obj), VORN_S_OK) << ExtendedText(Db());
  int64_t after = 0;
  uint64_t versionAfter = 0;
  VORNObjGetLastModificationTime(obj, &after);
  ASSERT_EQ(VORNObjGetVersion(obj, &versionAfter), VORN_S_OK);
  // Two writes can fall in the same second, so the time may stay equal, whereas the version has to
  // rise strictly.
  EXPECT_GE(after, before);
  EXPECT_GT(versionAfter, versionBefore);
  const char *who = nullptr, *host = nullptr;
  ASSERT_EQ(VORNObjGetLastModifier(obj, &who), VORN_S_OK);
  EXPECT_STREQ(who, "admin");
  ASSERT_EQ(VORNObjGetLastModifierHost(obj, &host), VORN_S_OK);
  EXPECT_STRNE(host, "");

  ObjRef back;
  // Reads through a new Get instead of the handle just changed, so the checks below do not merely
  // look at the local edits.
  back.h = Get(Db(), "hosts", "web-02");
  ASSERT_TRUE(back.h);
  for (const Scalar& s : scalars) {
    Value got;
    ASSERT_EQ(VORNObjGetFieldValue(back, Field(back, s.field), &got), VORN_S_OK);
    EXPECT_EQ(got.v.type, s.value.type) << s.field;
    // Strings are compared by content, since the stored pointers differ.
    if (got.v.type == VORN_VT_STRING) {
      EXPECT_STREQ(got.v.u.str, s.value.u.str);
    } else {
      // Types ordered below VORN_VT_NUMBER64 are compared on the low 32 bits, the others on all
      // 64. The count of -2147483648 is thus compared as 0x80000000, whatever the upper half of
      // the union holds. The test depends on the order of the type enum.
      EXPECT_EQ(got.v.u.un64 & (got.v.type >= VORN_VT_NUMBER64 ? ~0ull : 0xffffffffull),
                s.value.u.un64 & (got.v.type >= VORN_VT_NUMBER64 ? ~0ull : 0xffffffffull))
          << s.field;
    }
  }
  Value peer, listener2, numbers2, ports2;
  VORNObjGetFieldValue(back, Field(back, "peer"), &peer);
  const char* peerName = nullptr;
  VORNRefGetObjectName(peer.v.u.ref, &peerName);
  EXPECT_STREQ(peerName, "db-01");
  VORNObjGetFieldValue(back, Field(back, "listener"), &listener2);
  Value port;
  VORNObjGetFieldValue(listener2.v.u.obj, Field(listener2.v.u.obj, "port"), &port);
  EXPECT_EQ(port.v.u.n, 8080);
  VORNObjGetFieldValue(back, Field(back, "numbers"), &numbers2);
  std::vector<int32_t> seen;
  HVORNITER it = nullptr;
  VORNOrderCntrIterElements(numbers2.v.u.ocntr, &it);
  while (VORNIterOrdCntrIsDone(it)) {
    // Declared inside the loop so that each element's record is released before the next one is
    // fetched.
    Value e;
    VORNIterOrdCntrGetNext(it, &e);
    seen.push_back(e.v.u.n);
  }
  VORNHandleRelease(it);
  // A vector is compared here because order matters: inserting 0, 10 and 20 at the front gives 20,
  // 10, 0, and removing index 1 leaves 20, 0.
  EXPECT_EQ(seen, (std::vector<int32_t>{20, 0}));
  VORNObjGetFieldValue(back, Field(back, "ports"), &ports2);
  Value first;
  ASSERT_EQ(VORNOrderCntrGetAt(ports2.v.u.ocntr, 0, &first), VORN_S_OK);
  const char* ownedName = nullptr;
  VORNObjGetName(first.v.u.obj, &ownedName);
  EXPECT_STREQ(ownedName, "added");

  // Reset removes the stored value: the default comes back after a write.
  ASSERT_EQ(VORNObjResetField(back, Field(back, "comment")), VORN_S_OK);
  ASSERT_EQ(VORNObjSyncUpdate(back), VORN_S_OK);
  ObjRef again;
  // A third handle is fetched so that the default is seen in what was stored, not in the copy that
  // was reset.
  again.h = Get(Db(), "hosts", "web-02");
  Value comment;
  VORNObjGetFieldValue(again, Field(again, "comment"), &comment);
  EXPECT_STREQ(comment.v.u.str, "none");
}

TEST_P(CallFamilies, CreateThenUpdateThenDelete) {
  ObjRef made;
  ASSERT_EQ(VORNDbSyncCreateObj(Db(), "router", &made.h), VORN_S_OK);
  ASSERT_EQ(VORNObjSetName(made, "edge-9"), VORN_S_OK);
  VORNSTATUS st;
  ObjRef absent;
  absent.h = Get(Db(), "hosts", "edge-9", &st);
  EXPECT_EQ(st, VORN_E_NO_OBJECT);  // client-only until written

  uint64_t none = 1;
  EXPECT_EQ(VORNObjGetVersion(made, &none), VORN_E_NO_VALUE);  // never written
  ASSERT_EQ(VORNObjSyncUpdate(made), VORN_S_OK) << ExtendedText(Db());
  int64_t time = 0;
  uint64_t first = 0;
  EXPECT_EQ(VORNObjGetLastModificationTime(made, &time), VORN_S_OK);
  // The update leaves the new version in the same handle, so a guarded write can follow without
  // another Get.
  EXPECT_EQ(VORNObjGetVersion(made, &first), VORN_S_OK);
  // The second write, of the same second or not, gets a new version.
  ASSERT_EQ(VORNObjSyncUpdateIfVersion(made, first), VORN_S_OK) << ExtendedText(Db());
  uint64_t second = 0;
  VORNObjGetVersion(made, &second);
  EXPECT_GT(second, first);
  // The object now stands at second, so a write that expects first is out of date and must be
  // refused.
  EXPECT_EQ(VORNObjSyncUpdateIfVersion(made, first), VORN_E_CHANGED);

  ObjRef stored;
  stored.h = Get(Db(), "hosts", "edge-9");
  ASSERT_TRUE(stored.h);
  HVORNTBL tbl = nullptr;
  // Only the class router was named at creation; the table hosts follows from the class.
  ASSERT_EQ(VORNObjGetTbl(stored, &tbl), VORN_S_OK);
  const char* tableName = nullptr;
  VORNTblGetName(tbl, &tableName);
  EXPECT_STREQ(tableName, "hosts");
  VORNHandleRelease(tbl);

  // A second new object of that name is refused and changes nothing.
  ObjRef twin;
  VORNDbSyncCreateObj(Db(), "host", &twin.h);
  VORNObjSetName(twin, "edge-9");
  // Names are unique across the classes of a table: the new object is a host, the existing one a
  // router, and they still collide.
  EXPECT_EQ(VORNObjSyncUpdate(twin), VORN_E_OBJECT_EXISTS);
  ObjRef still;
  still.h = Get(Db(), "hosts", "edge-9");
  HVORNCLASS cls = nullptr;
  VORNObjGetClass(still, &cls);
  const char* className = nullptr;
  VORNClassGetName(cls, &className);
  // Had the refused write replaced the object, its class would now be host.
  EXPECT_STREQ(className, "router");
  VORNHandleRelease(cls);

  uint64_t read = 0;
  ASSERT_EQ(VORNObjGetVersion(stored, &read), VORN_S_OK);
  // Neither the outdated update nor the refused twin moved the stored version, so it still equals
  // second.
  EXPECT_EQ(read, second);
  // A guarded delete follows the same rule as a guarded update: the outdated version is refused
  // and the object stays, then the current version removes it.
  EXPECT_EQ(VORNObjSyncDeleteIfVersion(stored, first), VORN_E_CHANGED);
  ASSERT_EQ(VORNObjSyncDeleteIfVersion(stored, read), VORN_S_OK) << ExtendedText(Db());
  ObjRef gone;
  gone.h = Get(Db(), "hosts", "edge-9", &st);
  EXPECT_EQ(st, VORN_E_NO_OBJECT);

  // Created again under the same name: a version never given before.
  ObjRef reborn;
  ASSERT_EQ(VORNDbSyncCreateObj(Db(), "router", &reborn.h), VORN_S_OK);
  ASSERT_EQ(VORNObjSetName(reborn, "edge-9"), VORN_S_OK);
  ASSERT_EQ(VORNObjSyncUpdate(reborn), VORN_S_OK) << ExtendedText(Db());
  uint64_t again = 0;
  ASSERT_EQ(VORNObjGetVersion(reborn, &again), VORN_S_OK);
  // Versions do not restart when a name is reused, so one remembered from the deleted object
  // cannot match its successor.
  EXPECT_GT(again, second);
  ASSERT_EQ(VORNObjSyncDelete(reborn), VORN_S_OK);
}

TEST_P(CallFamilies, LockAcquireAndRelease) {
  ObjRef obj;
  obj.h = Get(Db(), "hosts", "db-01");
  ASSERT_TRUE(obj.h);
  ASSERT_EQ(VORNObjSyncAcquireLock(obj), VORN_S_OK) << ExtendedText(Db());
  EXPECT_EQ(VORNObjSyncAcquireLock(obj), VORN_S_OK);  // held already by this session
  EXPECT_EQ(VORNObjReleaseLock(obj), VORN_S_OK);
  // No second session is opened here, so the case of a lock held elsewhere is covered by its text
  // alone.
  EXPECT_EQ(QVGetErrorMessage(VORN_E_LOCKED), "The object is locked by another session");
}

// Each test above runs once per transport, so an expectation has to hold over TCP and in-process
// alike.
INSTANTIATE_TEST_SUITE_P(Transports, CallFamilies,
                         ::testing::Values(Transport::kTcp, Transport::kEmbedded), TransportName);

}  // namespace
}  // namespace varnik::vorn::testing
