// The client's own copy of objects, without a server: schema answers, value
// records, defaults, containers and owned objects on client-only objects,
// lazy decoding of received bodies, and the status mapping.
#include <grpcpp/create_channel.h>
#include <grpcpp/security/credentials.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Handles.h"
#include "PlainValue.h"
#include "TestSchema.h"
#include "vorn/VORNClient.h"
#include "vorn_internal/Database.h"

namespace {

namespace v1 = varnik::v1;
using varnik::vorn::testing::MakeTestSchema;

// Releases a handle at scope end.
template <class H>
struct Held {
  // Null until a call fills it, so the destructor is harmless after a failed call:
  // VORNHandleRelease takes null and returns 0, as ReferenceCounting checks.
  H h = nullptr;
  ~Held() { VORNHandleRelease(h); }
  // Gives the address of the handle inside, so a Held can stand where a call wants an out
  // parameter. Nothing is released here: a Held filled a second time would lose its first handle,
  // which is why the loops below declare theirs inside the body.
  H* operator&() { return &h; }
  operator H() const { return h; }
};

// A length-delimited field: its tag byte, the length, the bytes.
std::string Delimited(char tag, const std::string& bytes) {
  std::string out(1, tag);
  // The length is a protobuf varint: seven bits a byte, lowest first, the high bit set while more
  // follow. A length of 300 gives 0xAC 0x02. The size test forces one round for an empty string,
  // whose length must still be written as a single 0 byte.
  for (size_t n = bytes.size(); out.size() == 1 || n; n >>= 7) {
    out += static_cast<char>((n & 0x7f) | (n >> 7 ? 0x80 : 0));
  }
  return out + bytes;
}

// Owns one value record and releases its contents at scope end. Having no constructor it stays an
// aggregate, so it can be filled in place with a plain value, as the received-body tests do with a
// number. A record whose string is a literal or a local array must stay a bare
// tagVORN_FIELD_VALUE, since this destructor would release that string.
struct Value {
  tagVORN_FIELD_VALUE v{};
  ~Value() { VORNReleaseFieldValue(&v); }
  tagVORN_FIELD_VALUE* operator&() { return &v; }
};

// Gives each test its own database on the test schema, a nameless "host" object that exists only
// in the client, and the host class for looking up fields. Calls that need the server fail, and
// the tests use that on purpose.
class ValueModel : public ::testing::Test {
 protected:
  void SetUp() override {
    // Nothing listens on port 1: calls that reach out fail as not connected.
    auto channel = grpc::CreateChannel("127.0.0.1:1", grpc::InsecureChannelCredentials());
    // A gRPC channel connects lazily, so making it succeeds with nobody listening and the schema
    // handed in here answers the local calls.
    m_db = varnik::vorn::CreateDatabase(channel, "token", MakeTestSchema(), {2, 2});
    ASSERT_EQ(VORNDbSyncCreateObj(m_db, "host", &m_obj), VORN_S_OK);
    ASSERT_EQ(VORNDbGetClassByName(m_db, "host", &m_cls), VORN_S_OK);
  }
  // Also runs after a failed assertion in SetUp, when some of these handles may still be null;
  // releasing null is allowed. A test that gives up m_obj itself must set it to null first.
  void TearDown() override {
    VORNHandleRelease(m_cls);
    VORNHandleRelease(m_obj);
    VORNHandleRelease(m_db);
  }
  // Looks the name up in the host class alone; fields of an owned port_spec need a handle from
  // that object's own class. It returns a value, so it can use EXPECT but not ASSERT: an unknown
  // name is reported and null comes back. The fixture keeps the handle, so callers don't release
  // it.
  HVORNFLD Field(const char* name) {
    HVORNFLD f = nullptr;
    EXPECT_EQ(VORNClassGetField(m_cls, name, &f), VORN_S_OK) << name;
    m_fields.push_back(f);
    return f;
  }
  // Runs after TearDown, so the field handles are released last, when the fixture has already let
  // go of its class, object and database. They have to stay valid for that long.
  ~ValueModel() override {
    for (HVORNFLD f : m_fields) VORNHandleRelease(f);
  }

  // These start as null so that TearDown can release them whatever SetUp reached.
  HVORNDB m_db = nullptr;
  HVORNOBJ m_obj = nullptr;
  HVORNCLASS m_cls = nullptr;
  std::vector<HVORNFLD> m_fields;
};

TEST_F(ValueModel, IteratorsReportOneWhileElementsRemain) {
  Held<HVORNITER> it;
  ASSERT_EQ(VORNDbIterTables(m_db, &it), VORN_S_OK);
  std::vector<std::string> names;
  // Despite its name, the IsDone call answers 1 while there is something left to fetch and stops
  // the loop with another value. Code that reads it the usual way round would skip a full
  // iterator.
  while (VORNIterTblIsDone(it) == 1) {
    Held<HVORNTBL> t;
    ASSERT_EQ(VORNIterTblGetNext(it, &t), VORN_S_OK);
    const char* name = nullptr;
    VORNTblGetName(t, &name);
    // Copied into a std::string while the table handle is still held; t is released at the end of
    // this round.
    names.push_back(name);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"hosts", "empty_table"}));
  Held<HVORNTBL> past;
  // One step past the end is an error and leaves no handle behind, so a caller may release the out
  // parameter either way.
  EXPECT_NE(VORNIterTblGetNext(it, &past), VORN_S_OK);
  EXPECT_EQ(past.h, nullptr);

  Held<HVORNITER> fields;
  ASSERT_EQ(VORNClassIterFields(m_cls, &fields), VORN_S_OK);
  int n = 0;
  while (VORNIterFldIsDone(fields)) {
    Held<HVORNFLD> f;
    ASSERT_EQ(VORNIterFldGetNext(fields, &f), VORN_S_OK);
    ++n;
  }
  // The number of fields the test schema gives class host; adding one to the schema changes this
  // count.
  EXPECT_EQ(n, 15);
}

TEST_F(ValueModel, UnknownNamesAreRefused) {
  Held<HVORNTBL> t;
  EXPECT_EQ(VORNDbGetTable(m_db, "nope", &t), VORN_E_NO_TABLE);
  Held<HVORNCLASS> c;
  EXPECT_EQ(VORNDbGetClassByName(m_db, "nope", &c), VORN_E_NO_CLASS);
  Held<HVORNOBJ> o;
  EXPECT_EQ(VORNDbSyncCreateObj(m_db, "nope", &o), VORN_E_NO_CLASS);
  Held<HVORNFLD> f;
  EXPECT_EQ(VORNClassGetField(m_cls, "nope", &f), VORN_E_NO_FIELD);
  // A class without a table of its own says so.
  Held<HVORNCLASS> part;
  ASSERT_EQ(VORNDbGetClassByName(m_db, "port_spec", &part), VORN_S_OK);
  // Starts as a non-null text so that the null checked below must have been written by the call.
  // Having no table is a successful answer with a null name, not an error.
  const char* table = "x";
  EXPECT_EQ(VORNClassGetTableName(part, &table), VORN_S_OK);
  EXPECT_EQ(table, nullptr);
}

TEST_F(ValueModel, FieldHandlesGiveTypesDefaultsAndTexts) {
  // One field and what its handle must report. The field type tells what an element is and the
  // value type what shape the field reads as: "tags" is a string field whose value is a container,
  // and "peer" is a link read as a reference. hasItem says whether the schema gives a default that
  // shows as a non-zero item.
  struct Case {
    const char* field;
    tagVORN_FIELD_TYPE fieldType;
    tagVORN_VALUE_TYPE valueType;
    bool hasItem;
  };
  for (const Case& c : std::vector<Case>{{"comment", VORN_FT_STRING, VORN_VT_STRING, true},
                                         {"count", VORN_FT_NUMBER, VORN_VT_NUMBER, false},
                                         {"limit", VORN_FT_UNUMBER, VORN_VT_UNUMBER, true},
                                         {"big", VORN_FT_NUMBER64, VORN_VT_NUMBER64, true},
                                         {"ubig", VORN_FT_UNUMBER64, VORN_VT_UNUMBER64, false},
                                         {"enabled", VORN_FT_BOOLEAN, VORN_VT_BOOLEAN, false},
                                         {"visible", VORN_FT_BOOLEAN, VORN_VT_BOOLEAN, true},
                                         {"gateway", VORN_FT_REFERENCE, VORN_VT_REFERENCE, true},
                                         {"peer", VORN_FT_LINK, VORN_VT_REFERENCE, false},
                                         {"tags", VORN_FT_STRING, VORN_VT_CONTAINER, false},
                                         {"ports", VORN_FT_OWNED, VORN_VT_ORDERED, false}}) {
    SCOPED_TRACE(c.field);
    HVORNFLD f = Field(c.field);
    tagVORN_FIELD_TYPE ft{};
    tagVORN_VALUE_TYPE vt{};
    // Set to -1 so that a call leaving it untouched would look like a default and fail the fields
    // that have none.
    intptr_t item = -1;
    ASSERT_EQ(VORNFldGetFieldType(f, &ft), VORN_S_OK);
    ASSERT_EQ(VORNFldGetType(f, &vt), VORN_S_OK);
    ASSERT_EQ(VORNFldGetDefaultValue(f, &item), VORN_S_OK);
    EXPECT_EQ(ft, c.fieldType);
    EXPECT_EQ(vt, c.valueType);
    EXPECT_EQ(item != 0, c.hasItem);
  }
  // The item is a bare intptr_t whose meaning depends on the field type: for a string it points to
  // the text, for a 32-bit unsigned number it is the number itself, for a 64-bit number it points
  // to the value. A reader has to know the type before casting.
  intptr_t item = 0;
  VORNFldGetDefaultValue(Field("comment"), &item);
  EXPECT_STREQ(reinterpret_cast<const char*>(item), "none");
  VORNFldGetDefaultValue(Field("limit"), &item);
  // 4000000000 is above the signed 32-bit maximum of 2147483647, so the value must be taken back
  // as unsigned.
  EXPECT_EQ(static_cast<uint32_t>(item), 4000000000u);
  VORNFldGetDefaultValue(Field("big"), &item);
  EXPECT_EQ(*reinterpret_cast<const int64_t*>(item), -5000000000);
  HVORNFLD gw = Field("gateway");
  VORNFldGetDefaultValue(gw, &item);
  const char* text = nullptr;
  // A reference default is turned into text through the field that gave the item. An item that is
  // not the field's own, here one off, is refused.
  ASSERT_EQ(VORNFldGetDefaultText(gw, item, &text), VORN_S_OK);
  EXPECT_STREQ(text, "gw-1 ('hosts' table)");
  EXPECT_NE(VORNFldGetDefaultText(gw, item + 1, &text), VORN_S_OK);
  const char* desc = nullptr;
  VORNFldGetDescription(gw, &desc);
  EXPECT_STREQ(desc, "about gateway");
}

// Reading a field never set gives the schema's default, or an empty value of the right type when
// there is none. The type is filled in both cases, so a caller can switch on it without first
// asking whether the field was set.
TEST_F(ValueModel, UnsetFieldsReadAsTheirDefaults) {
  Value s, n, u, b, r, peer;
  ASSERT_EQ(VORNObjGetFieldValue(m_obj, Field("comment"), &s), VORN_S_OK);
  EXPECT_EQ(s.v.type, VORN_VT_STRING);
  EXPECT_STREQ(s.v.u.str, "none");
  VORNObjGetFieldValue(m_obj, Field("limit"), &u);
  EXPECT_EQ(u.v.u.un, 4000000000u);
  VORNObjGetFieldValue(m_obj, Field("visible"), &b);
  EXPECT_EQ(b.v.type, VORN_VT_BOOLEAN);
  EXPECT_NE(b.v.u.b, 0);
  VORNObjGetFieldValue(m_obj, Field("gateway"), &r);
  ASSERT_EQ(r.v.type, VORN_VT_REFERENCE);
  const char* name = nullptr;
  VORNRefGetObjectName(r.v.u.ref, &name);
  EXPECT_STREQ(name, "gw-1");
  VORNObjGetFieldValue(m_obj, Field("peer"), &peer);
  EXPECT_EQ(peer.v.type, VORN_VT_REFERENCE);
  // No default for a reference means a null handle under the reference type, so callers must check
  // the handle before using it.
  EXPECT_EQ(peer.v.u.ref, nullptr);
  VORNObjGetFieldValue(m_obj, Field("count"), &n);
  EXPECT_EQ(n.v.type, VORN_VT_NUMBER);
  EXPECT_EQ(n.v.u.n, 0);
}

TEST_F(ValueModel, SetChecksTypeAndResetRestoresDefault) {
  HVORNFLD big = Field("big");
  tagVORN_FIELD_VALUE in{};
  in.type = VORN_VT_NUMBER64;
  // The lowest 64-bit value, which would show any narrowing on the way in or out.
  in.u.n64 = INT64_MIN;
  ASSERT_EQ(VORNObjSetFieldValue(m_obj, big, &in), VORN_S_OK);

  // A number where a number64 belongs, and a string in a boolean: refused,
  // and the field keeps what it had.
  tagVORN_FIELD_VALUE wrong{};
  wrong.type = VORN_VT_NUMBER;
  wrong.u.n = 7;
  EXPECT_EQ(VORNObjSetFieldValue(m_obj, big, &wrong), VORN_E_TYPE_MISMATCH);
  char text[] = "true";
  wrong.type = VORN_VT_STRING;
  wrong.u.str = text;
  // The text "true" is not converted to a boolean; the type of the record has to match the field
  // exactly.
  EXPECT_EQ(VORNObjSetFieldValue(m_obj, Field("enabled"), &wrong), VORN_E_TYPE_MISMATCH);
  Value got;
  VORNObjGetFieldValue(m_obj, big, &got);
  EXPECT_EQ(got.v.u.n64, INT64_MIN);

  ASSERT_EQ(VORNObjResetField(m_obj, big), VORN_S_OK);
  Value reset;
  VORNObjGetFieldValue(m_obj, big, &reset);
  // Resetting brings back the schema's default, not zero and not the value held before.
  EXPECT_EQ(reset.v.u.n64, -5000000000);
}

TEST_F(ValueModel, ValueRecordsOwnTheirCopies) {
  char text[] = "abc";
  tagVORN_FIELD_VALUE in{};
  in.type = VORN_VT_STRING;
  in.u.str = text;
  ASSERT_EQ(VORNObjSetFieldValue(m_obj, Field("comment"), &in), VORN_S_OK);
  text[0] = 'X';  // the interface kept its own copy
  CVORNFieldValue a;
  VORNObjGetFieldValue(m_obj, Field("comment"), &a);
  CVORNFieldValue b(a);
  // Different addresses: copying a record copies its string, so each of the two can release its
  // own.
  EXPECT_NE(a.Get().u.str, b.Get().u.str);
  EXPECT_STREQ(b.Get().u.str, "abc");
  // An assignment that released the old string before copying the new one would lose the text
  // here, as both are the same record.
  b = b;  // self-assignment keeps the value
  EXPECT_STREQ(b.Get().u.str, "abc");
  // IsValid answers like a status: 0 means usable and anything else means not. Testing it as a
  // boolean would turn the meaning round.
  EXPECT_NE(VORNCntr(a).IsValid(), 0);  // not a container
}

// A container read from a field is a live part of the object, not a snapshot: adding to it changes
// the object with no call to set the field. This also holds for a field never set, which begins as
// an empty container.
TEST_F(ValueModel, ContainerChangesReachTheParentField) {
  HVORNFLD tags = Field("tags");
  CVORNFieldValue value;
  ASSERT_EQ(VORNObjGetFieldValue(m_obj, tags, &value), VORN_S_OK);
  VORNCntr cntr = value;
  ASSERT_EQ(cntr.IsValid(), 0);
  char a[] = "a", b[] = "b";
  tagVORN_FIELD_VALUE e{};
  e.type = VORN_VT_STRING;
  e.u.str = a;
  ASSERT_EQ(cntr.Add(e), VORN_S_OK);
  e.u.str = b;
  ASSERT_EQ(cntr.Add(e), VORN_S_OK);
  tagVORN_FIELD_VALUE n{};
  n.type = VORN_VT_NUMBER;
  // The elements of "tags" are strings. The refused number leaves nothing behind, as the count of
  // 2 below shows.
  EXPECT_EQ(cntr.Add(n), VORN_E_TYPE_MISMATCH);

  // Read afresh: the object's field holds both.
  CVORNFieldValue again;
  VORNObjGetFieldValue(m_obj, tags, &again);
  Held<HVORNITER> it;
  ASSERT_EQ(VORNCntrIterElements(again.Get().u.cntr, &it), VORN_S_OK);
  int32_t count = 0;
  VORNIterCntrGetCount(it, &count);
  EXPECT_EQ(count, 2);
  std::string seen;
  while (VORNIterCntrIsDone(it) == 1) {
    Value v;
    ASSERT_EQ(VORNIterCntrGetNext(it, &v), VORN_S_OK);
    seen += v.v.u.str;
  }
  EXPECT_EQ(seen, "ab");

  // Removal goes by content: the text is matched, not the address, and one match is taken out. The
  // second attempt finds no "a" left.
  e.u.str = a;
  EXPECT_EQ(cntr.Remove(e), VORN_S_OK);
  EXPECT_EQ(cntr.Remove(e), VORN_E_NOT_FOUND);
  // The handle in again was read before the removal and still sees it, so both handles share one
  // container.
  VORNCntrGetCount(again.Get().u.cntr, &count);
  EXPECT_EQ(count, 1);
}

TEST_F(ValueModel, OrderedContainerIndexes) {
  CVORNFieldValue value;
  ASSERT_EQ(VORNObjGetFieldValue(m_obj, Field("numbers"), &value), VORN_S_OK);
  VORNOrderCntr cntr = value;
  ASSERT_EQ(cntr.IsValid(), 0);
  tagVORN_FIELD_VALUE e{};
  e.type = VORN_VT_NUMBER;
  for (int32_t n : {10, 30}) {
    e.u.n = n;
    // Adding at the index equal to the count appends: 10 goes to index 0 of an empty container, 30
    // to index 1 of a container of one.
    ASSERT_EQ(cntr.AddAt(n == 10 ? 0 : 1, e), VORN_S_OK);
  }
  e.u.n = 20;
  ASSERT_EQ(cntr.AddAt(1, e), VORN_S_OK);  // between
  // The container is now 10, 20, 30. Adding accepts 0 to 3, the last being an append, so 4 and -1
  // fall just outside.
  EXPECT_EQ(cntr.AddAt(4, e), VORN_E_INDEX);
  EXPECT_EQ(cntr.AddAt(-1, e), VORN_E_INDEX);

  int32_t index = 0;
  e.u.n = 30;
  ASSERT_EQ(cntr.IndexOf(e, &index), VORN_S_OK);
  EXPECT_EQ(index, 2);
  e.u.n = 99;
  cntr.IndexOf(e, &index);
  // A value not found is reported through the index as -1, so the index must be checked before it
  // is used.
  EXPECT_EQ(index, -1);

  CVORNFieldValue at;
  ASSERT_EQ(cntr.GetAt(1, at), VORN_S_OK);
  EXPECT_EQ(at.Get().u.n, 20);
  // Reading accepts 0 to 2 here, one less than adding does, because there is no element at the
  // count itself.
  EXPECT_EQ(cntr.GetAt(3, at), VORN_E_INDEX);
  // Removing the first element moves the rest down, leaving 20, 30. Index 2 is then out of range
  // and index 0 holds 20.
  ASSERT_EQ(cntr.RemoveAt(0), VORN_S_OK);
  EXPECT_EQ(cntr.RemoveAt(2), VORN_E_INDEX);
  ASSERT_EQ(cntr.GetAt(0, at), VORN_S_OK);
  EXPECT_EQ(at.Get().u.n, 20);
}

TEST_F(ValueModel, ReferencesCompareByTableAndName) {
  CVORNFieldValue value;
  VORNObjGetFieldValue(m_obj, Field("links"), &value);
  VORNOrderCntr cntr = value;
  // Three separate handles: same names the same object as one, while other shares the object name
  // but not the table. Equality must therefore use both parts and not the handle.
  VORNRef one("hosts", "a"), same("hosts", "a"), other("other", "a");
  tagVORN_FIELD_VALUE e{};
  e.type = VORN_VT_REFERENCE;
  e.u.ref = one.Handle();
  ASSERT_EQ(cntr.AddAt(0, e), VORN_S_OK);
  // Neither of the answers expected below, so a call that failed to write it would show.
  int32_t index = -2;
  e.u.ref = same.Handle();
  cntr.IndexOf(e, &index);
  EXPECT_EQ(index, 0);
  e.u.ref = other.Handle();
  cntr.IndexOf(e, &index);
  EXPECT_EQ(index, -1);
}

// An owned object is reached through its parent's field and changed in place; nothing is set back
// on the parent. It has no name, table or modification time of its own here, so the calls asking
// for those must say so and not borrow the parent's.
TEST_F(ValueModel, OwnedObjectsAreLivePartsOfTheParent) {
  HVORNFLD listener = Field("listener");
  Value owned;
  ASSERT_EQ(VORNObjGetFieldValue(m_obj, listener, &owned), VORN_S_OK);
  ASSERT_EQ(owned.v.type, VORN_VT_OWNED);
  ASSERT_NE(owned.v.u.obj, nullptr);  // the default: a new port_spec
  const char* name = "x";
  VORNObjGetName(owned.v.u.obj, &name);
  EXPECT_EQ(name, nullptr);
  Held<HVORNTBL> table;
  EXPECT_EQ(VORNObjGetTbl(owned.v.u.obj, &table), VORN_E_NO_TABLE);
  int64_t t = 0;
  EXPECT_EQ(VORNObjGetLastModificationTime(owned.v.u.obj, &t), VORN_E_NO_VALUE);

  Held<HVORNCLASS> cls;
  ASSERT_EQ(VORNObjGetClass(owned.v.u.obj, &cls), VORN_S_OK);
  // The part has its own class, so its fields are looked up there; the fixture's Field would
  // search class host.
  Held<HVORNFLD> port, labels;
  VORNClassGetField(cls, "port", &port);
  VORNClassGetField(cls, "labels", &labels);
  tagVORN_FIELD_VALUE n{};
  n.type = VORN_VT_NUMBER;
  n.u.n = 8443;
  ASSERT_EQ(VORNObjSetFieldValue(owned.v.u.obj, port, &n), VORN_S_OK);
  CVORNFieldValue lab;
  VORNObjGetFieldValue(owned.v.u.obj, labels, &lab);
  char text[] = "tls";
  tagVORN_FIELD_VALUE s{};
  s.type = VORN_VT_STRING;
  s.u.str = text;
  // Two levels down: the container belongs to the part, which belongs to the host object. The
  // change has to be seen from the top again.
  ASSERT_EQ(VORNCntr(lab).Add(s), VORN_S_OK);

  // The parent's copy holds the change; the part outlives a released parent.
  HVORNOBJ parent = m_obj;
  // The test releases the parent itself further down, so TearDown must find null here and not
  // release it a second time.
  m_obj = nullptr;
  Value again;
  ASSERT_EQ(VORNObjGetFieldValue(parent, listener, &again), VORN_S_OK);
  VORNHandleRelease(parent);
  Value p;
  VORNObjGetFieldValue(again.v.u.obj, port, &p);
  // The parent's handle is already released; the part's handle alone keeps the object and the port
  // set earlier readable.
  EXPECT_EQ(p.v.u.n, 8443);
  int32_t count = 0;
  CVORNFieldValue lab2;
  VORNObjGetFieldValue(again.v.u.obj, labels, &lab2);
  VORNCntrGetCount(lab2.Get().u.cntr, &count);
  EXPECT_EQ(count, 1);
}

// Adding an owned object stores a copy of it, so one object can be added twice and gives two
// separate elements. Searching goes by identity: the original is not found, while an element
// fetched from the container is.
TEST_F(ValueModel, OwnedElementsRemoveByIdentityAndAreCopiedWhenAdded) {
  CVORNFieldValue value;
  VORNObjGetFieldValue(m_obj, Field("ports"), &value);
  VORNOrderCntr cntr = value;
  Held<HVORNOBJ> a;
  ASSERT_EQ(VORNDbSyncCreateObj(m_db, "port_spec", &a), VORN_S_OK);
  tagVORN_FIELD_VALUE e{};
  e.type = VORN_VT_OWNED;
  e.u.obj = a;
  ASSERT_EQ(cntr.AddAt(0, e), VORN_S_OK);
  ASSERT_EQ(cntr.AddAt(1, e), VORN_S_OK);
  int32_t index = 0;
  cntr.IndexOf(e, &index);
  EXPECT_EQ(index, -1);  // the container holds copies, not a itself

  CVORNFieldValue second;
  ASSERT_EQ(cntr.GetAt(1, second), VORN_S_OK);
  cntr.IndexOf(second.Get(), &index);
  EXPECT_EQ(index, 1);  // identical equal copies are still told apart
  e.u.obj = nullptr;
  // An owned element must be an object; null is refused as a bad argument rather than stored as an
  // empty element.
  EXPECT_EQ(cntr.AddAt(0, e), VORN_E_INVALIDARG);
}

// A received object keeps its body as bytes and reads fields from them. The decoded flag and the
// exact bytes of EncodeBody show that reads and plain writes don't turn the body into a tree, and
// that an explicit decode afterwards loses nothing.
TEST_F(ValueModel, ReceivedBodiesDecodeOnlyWhenRead) {
  // Encode an object the way the server sends it.
  v1::ObjectBody body;
  v1::FieldValue* fv = body.add_fields();
  fv->set_field("count");
  fv->mutable_value()->set_number(-3);
  v1::FieldValue* tags = body.add_fields();
  tags->set_field("tags");
  tags->mutable_value()->mutable_container()->add_elements()->set_str("x");
  v1::ObjectRecord record;
  record.set_table("hosts");
  record.set_name("web");
  record.set_class_name("host");
  record.set_modified_time(1700000000);
  record.set_modifier("admin");
  record.set_modifier_host("localhost");
  const std::string bytes = body.SerializeAsString();
  record.set_body(bytes);

  auto db = static_cast<varnik::vorn::DbImpl*>(m_db)->state;
  Held<HVORNOBJ> obj;
  obj.h = varnik::vorn::ObjectFromRecord(db, &record);
  auto* impl = static_cast<varnik::vorn::ObjectImpl*>(obj.h);
  EXPECT_FALSE(impl->node->decoded);
  EXPECT_EQ(impl->node->EncodeBody(), bytes);  // sent back untouched

  int64_t t = 0;
  ASSERT_EQ(VORNObjGetLastModificationTime(obj, &t), VORN_S_OK);
  EXPECT_EQ(t, 1700000000);
  Value count;
  ASSERT_EQ(VORNObjGetFieldValue(obj, Field("count"), &count), VORN_S_OK);
  EXPECT_EQ(count.v.u.n, -3);
  {
    // In a block of its own so that the container handle is released before the copy is checked.
    Value tagsValue;
    ASSERT_EQ(VORNObjGetFieldValue(obj, Field("tags"), &tagsValue), VORN_S_OK);
  }
  // Only read: the copy is still the bytes received.
  EXPECT_FALSE(impl->node->decoded);
  EXPECT_EQ(impl->node->EncodeBody(), bytes);
  // A plain value set: still not decoded, and the rest goes back as received.
  Value five{{VORN_VT_NUMBER, 0, {.n = 5}}};
  ASSERT_EQ(VORNObjSetFieldValue(obj, Field("count"), &five), VORN_S_OK);
  EXPECT_FALSE(impl->node->decoded);
  ASSERT_EQ(VORNObjGetFieldValue(obj, Field("count"), &count), VORN_S_OK);
  EXPECT_EQ(count.v.u.n, 5);
  // The expected bytes come from the same message with one number replaced. They match only if the
  // new count takes the old one's place ahead of the tags.
  v1::ObjectBody changed = body;
  changed.mutable_fields(0)->mutable_value()->set_number(5);
  EXPECT_EQ(impl->node->EncodeBody(), changed.SerializeAsString());
  // A field the body lacks comes after the received ones.
  tagVORN_FIELD_VALUE text{VORN_VT_STRING, 0, {.str = const_cast<char*>("set")}};
  // The record is a bare one, not a Value, as its text is a literal that nobody may release.
  ASSERT_EQ(VORNObjSetFieldValue(obj, Field("comment"), &text), VORN_S_OK);
  v1::FieldValue* comment = changed.add_fields();
  comment->set_field("comment");
  comment->mutable_value()->set_str("set");
  EXPECT_EQ(impl->node->EncodeBody(), changed.SerializeAsString());
  // Decoding now keeps the values set.
  ASSERT_EQ(impl->node->EnsureDecoded(db->schema), VORN_S_OK);
  v1::ObjectBody again;
  ASSERT_TRUE(again.ParseFromString(impl->node->EncodeBody()));
  // Compared as parsed messages, not as raw bytes: what matters after decoding is that the fields,
  // their order and their values are the same.
  EXPECT_EQ(again.DebugString(), changed.DebugString());

  // A body naming a field its class lacks is refused, not dropped.
  body.add_fields()->set_field("no_such_field");
  record.set_body(body.SerializeAsString());
  Held<HVORNOBJ> bad;
  bad.h = varnik::vorn::ObjectFromRecord(db, &record);
  Value v;
  // The object is still created from the bad body; the error appears at the first read, even
  // though "count" itself is well formed.
  EXPECT_EQ(VORNObjGetFieldValue(bad, Field("count"), &v), VORN_E_NO_FIELD);
}

// Objects as the server sends them, read without being decoded into a tree:
// parts read and then changed must still change the copy, and parts only
// read must leave it as received.
class ReceivedBody : public ValueModel {
 protected:
  // The base goes first because Receive needs its database. The body has four of the host's
  // fields: a container, a long string, an ordered container holding an owned object, and an owned
  // object with a class and no fields. "links" and "count" are left out so that the tests can read
  // and set a field the body lacks.
  void SetUp() override {
    ValueModel::SetUp();
    v1::FieldValue* tags = m_body.add_fields();
    tags->set_field("tags");
    tags->mutable_value()->mutable_container()->add_elements()->set_str("x");
    v1::FieldValue* comment = m_body.add_fields();
    comment->set_field("comment");
    comment->mutable_value()->set_str("a comment longer than the small-string buffer");
    v1::FieldValue* ports = m_body.add_fields();
    ports->set_field("ports");
    v1::OwnedObject* port =
        ports->mutable_value()->mutable_ordered()->add_elements()->mutable_owned();
    port->set_class_name("port_spec");
    v1::FieldValue* p = port->add_fields();
    p->set_field("port");
    p->mutable_value()->set_number(443);
    v1::FieldValue* listener = m_body.add_fields();
    listener->set_field("listener");
    listener->mutable_value()->mutable_owned()->set_class_name("port_spec");
  }
  // A received copy of m_body (or of bytes); the caller releases it.
  HVORNOBJ Receive(const std::string* bytes = nullptr) {
    v1::ObjectRecord record;
    record.set_table("hosts");
    record.set_name("web");
    record.set_class_name("host");
    record.set_body(bytes ? *bytes : m_body.SerializeAsString());
    return varnik::vorn::ObjectFromRecord(static_cast<varnik::vorn::DbImpl*>(m_db)->state, &record);
  }
  // What would go to the server for this copy, parsed back so that a test can search it. An
  // unparsable encoding is reported and whatever was parsed is returned.
  static v1::ObjectBody Sent(HVORNOBJ obj) {
    v1::ObjectBody sent;
    EXPECT_TRUE(
        sent.ParseFromString(static_cast<varnik::vorn::ObjectImpl*>(obj)->node->EncodeBody()));
    return sent;
  }
  v1::ObjectBody m_body;
};

TEST_F(ReceivedBody, PartsOnlyReadLeaveTheCopyAsReceived) {
  Held<HVORNOBJ> obj;
  obj.h = Receive();
  for (int round = 0; round < 2; ++round) {  // a field read twice gives the same value
    Value comment, tags, ports, listener, absent;
    ASSERT_EQ(VORNObjGetFieldValue(obj, Field("comment"), &comment), VORN_S_OK);
    EXPECT_STREQ(comment.v.u.str, "a comment longer than the small-string buffer");
    ASSERT_EQ(VORNObjGetFieldValue(obj, Field("tags"), &tags), VORN_S_OK);
    int32_t n = 0;
    VORNCntrGetCount(tags.v.u.cntr, &n);
    EXPECT_EQ(n, 1);
    ASSERT_EQ(VORNObjGetFieldValue(obj, Field("ports"), &ports), VORN_S_OK);
    CVORNFieldValue port;
    // Goes through every level the body has: the ordered container, its owned element, and that
    // element's number. Each level hands out a live part, and merely having done so must not mark
    // the copy as changed.
    ASSERT_EQ(VORNOrderCntr(ports.v.u.ocntr).GetAt(0, port), VORN_S_OK);
    Held<HVORNCLASS> portClass;
    Held<HVORNFLD> portField;
    VORNObjGetClass(port.Get().u.obj, &portClass);
    VORNClassGetField(portClass, "port", &portField);
    Value number;
    ASSERT_EQ(VORNObjGetFieldValue(port.Get().u.obj, portField, &number), VORN_S_OK);
    EXPECT_EQ(number.v.u.n, 443);
    ASSERT_EQ(VORNObjGetFieldValue(obj, Field("listener"), &listener), VORN_S_OK);
    EXPECT_NE(listener.v.u.obj, nullptr);
    // Reading an absent field gives its default, which must not be added to the body.
    ASSERT_EQ(VORNObjGetFieldValue(obj, Field("links"), &absent), VORN_S_OK);  // not in body
  }
  // Byte equality, checked after the handles of both rounds are released.
  EXPECT_EQ(static_cast<varnik::vorn::ObjectImpl*>(obj.h)->node->EncodeBody(),
            m_body.SerializeAsString());
}

// Parts are changed through handles taken in different ways: a second handle to one container, an
// element kept after its container's handle is gone, and an owned object renamed. Each change must
// show in what the copy would send, next to the fields nobody touched.
TEST_F(ReceivedBody, PartsReadThenChangedChangeTheCopy) {
  Held<HVORNOBJ> obj;
  obj.h = Receive();
  {
    Value tags;
    ASSERT_EQ(VORNObjGetFieldValue(obj, Field("tags"), &tags), VORN_S_OK);
    Value same;  // a second handle to the same live container
    ASSERT_EQ(VORNObjGetFieldValue(obj, Field("tags"), &same), VORN_S_OK);
    CVORNFieldValue y;
    y = tagVORN_FIELD_VALUE{VORN_VT_STRING, 0, {.str = const_cast<char*>("y")}};
    ASSERT_EQ(VORNCntr(same.v.u.cntr).Add(y.Get()), VORN_S_OK);
    int32_t n = 0;
    VORNCntrGetCount(tags.v.u.cntr, &n);
    // The "x" received and the "y" added through the other handle.
    EXPECT_EQ(n, 2);
  }
  HVORNOBJ keptPort = nullptr;  // outlives the container it came from
  {
    Value ports;
    ASSERT_EQ(VORNObjGetFieldValue(obj, Field("ports"), &ports), VORN_S_OK);
    tagVORN_FIELD_VALUE port{};
    // A bare record, so that its object handle is not released with the block. It passes to
    // keptPort and is released by hand below.
    ASSERT_EQ(VORNOrderCntrGetAt(ports.v.u.ocntr, 0, &port), VORN_S_OK);
    keptPort = port.u.obj;
  }
  {
    HVORNCLASS portClass = nullptr;
    HVORNFLD portField = nullptr;
    VORNObjGetClass(keptPort, &portClass);
    VORNClassGetField(portClass, "port", &portField);
    tagVORN_FIELD_VALUE eight{VORN_VT_NUMBER, 0, {.n = 8080}};
    // The container's handle is already released at this point; the element must still be tied to
    // the object it came from for 8080 to replace 443 in the encoding.
    EXPECT_EQ(VORNObjSetFieldValue(keptPort, portField, &eight), VORN_S_OK);
    VORNHandleRelease(portField);
    VORNHandleRelease(portClass);
    VORNHandleRelease(keptPort);
  }
  {
    Value listener;
    ASSERT_EQ(VORNObjGetFieldValue(obj, Field("listener"), &listener), VORN_S_OK);
    ASSERT_EQ(VORNObjSetName(listener.v.u.obj, "main"), VORN_S_OK);
  }
  const std::string sent = Sent(obj).DebugString();
  EXPECT_NE(sent.find("str: \"y\""), std::string::npos) << sent;
  EXPECT_NE(sent.find("number: 8080"), std::string::npos) << sent;
  EXPECT_NE(sent.find("name: \"main\""), std::string::npos) << sent;
  EXPECT_NE(sent.find("a comment longer"), std::string::npos) << sent;  // the rest as it was
  // Changing a plain field afterwards keeps the changed parts.
  Value count{{VORN_VT_NUMBER, 0, {.n = 7}}};
  // "count" is not in the received body. Setting it must not fall back to the received bytes of
  // the parts changed above.
  ASSERT_EQ(VORNObjSetFieldValue(obj, Field("count"), &count), VORN_S_OK);
  const std::string after = Sent(obj).DebugString();
  EXPECT_NE(after.find("str: \"y\""), std::string::npos) << after;
  EXPECT_NE(after.find("number: 8080"), std::string::npos) << after;
  EXPECT_NE(after.find("number: 7"), std::string::npos) << after;
}

TEST_F(ReceivedBody, BodiesInAnotherFieldOrderReadTheSame) {
  // The value before the name: valid protobuf, not the form we write.
  v1::Value value;
  value.set_str("reordered");
  std::string valueBytes = value.SerializeAsString();
  std::string fv;
  // Protobuf tags for length-delimited fields: 0x12 is field 2, the value, and 0x0a is field 1,
  // the name. One byte is enough for each length as every part here is shorter than 128; a longer
  // text would need the varint that Delimited writes.
  fv += static_cast<char>(0x12);
  fv += static_cast<char>(valueBytes.size());
  fv += valueBytes;
  fv += static_cast<char>(0x0a);
  fv += static_cast<char>(7);
  fv += "comment";
  std::string bytes;
  bytes += static_cast<char>(0x0a);
  bytes += static_cast<char>(fv.size());
  bytes += fv;
  Held<HVORNOBJ> obj;
  obj.h = Receive(&bytes);
  Value comment;
  ASSERT_EQ(VORNObjGetFieldValue(obj, Field("comment"), &comment), VORN_S_OK);
  EXPECT_STREQ(comment.v.u.str, "reordered");
}

// Containers and owned objects are read straight from their bytes when they
// are in the form our encoders write; that reading must give what decoding
// the message gives, and leave every other form, and every value the schema
// refuses, to the message path.
TEST_F(ValueModel, PlainReadingMatchesTheMessagePath) {
  // Makes v an owned object of the given class and returns it so that fields can be added. The
  // class name is not checked, which lets the cases below name one the schema lacks.
  auto owned = [](v1::Value* v, const char* cls) {
    v1::OwnedObject* o = v->mutable_owned();
    o->set_class_name(cls);
    return o;
  };
  auto field = [](v1::OwnedObject* o, const char* name) {
    v1::FieldValue* f = o->add_fields();
    f->set_field(name);
    return f->mutable_value();
  };
  v1::Value strings, refs, numbers, ports, emptyOwned, noOwned, noClass, noField, wrongKind;
  strings.mutable_container()->add_elements()->set_str("a");
  strings.mutable_container()->add_elements()->set_str("a string past the small buffer");
  // Two references, the second with a table and no object name, so a part left out of the bytes is
  // covered too.
  v1::Reference* r = refs.mutable_ordered()->add_elements()->mutable_reference();
  r->set_table("hosts");
  r->set_name("gw-1");
  refs.mutable_ordered()->add_elements()->mutable_reference()->set_table("hosts");
  // A negative number, zero and both ends of the 32-bit range. The lowest is written as a
  // subtraction because 2147483648 does not fit an int.
  for (int n : {-1, 0, 2147483647, -2147483647 - 1})
    numbers.mutable_ordered()->add_elements()->set_number(n);
  v1::OwnedObject* p = owned(ports.mutable_ordered()->add_elements(), "port_spec");
  p->set_name("first");
  field(p, "port")->set_number(443);
  field(p, "labels")->mutable_container()->add_elements()->set_str("tls");
  owned(ports.mutable_ordered()->add_elements(), "port_spec");
  owned(&emptyOwned, "port_spec");
  // Present but without a class name, unlike emptyOwned, which names its class and has no fields.
  noOwned.mutable_owned();
  owned(noClass.mutable_ordered()->add_elements(), "no_such_class");
  field(owned(noField.mutable_ordered()->add_elements(), "port_spec"), "no_such_field")
      ->set_number(1);
  wrongKind.mutable_container()->add_elements()->set_number(1);
  // The class after the fields, and a container with a field it does not
  // know: valid messages, not the form we write.
  v1::Value five;
  // The bytes built next put the owned object's field ahead of its class name, so a reader going
  // straight through meets "port" before it knows which class to look it up in.
  five.set_number(5);
  const std::string classLast = Delimited(
      0x3a, Delimited(0x1a, Delimited(0x0a, "port") + Delimited(0x12, five.SerializeAsString())) +
                Delimited(0x12, "port_spec"));
  const std::string unknownInContainer =
      Delimited(0x4a, strings.container().SerializeAsString() + "\x28\x01");

  // One encoded value, the host field it is read as, and the outcome. plain tells whether the
  // direct reader takes it; status is what the message path and the interface give. The two are
  // separate: plain false with VORN_S_OK is a valid value left to the message path, not an error.
  struct Case {
    const char* what;
    const char* field;
    std::string bytes;
    bool plain;  // read straight from the bytes
    VORNSTATUS status;
  };
  const Case cases[] = {
      {"strings", "tags", strings.SerializeAsString(), true, VORN_S_OK},
      {"references", "links", refs.SerializeAsString(), true, VORN_S_OK},
      {"numbers", "numbers", numbers.SerializeAsString(), true, VORN_S_OK},
      {"owned elements", "ports", ports.SerializeAsString(), true, VORN_S_OK},
      {"owned without fields", "listener", emptyOwned.SerializeAsString(), true, VORN_S_OK},
      {"empty owned", "extra", noOwned.SerializeAsString(), true, VORN_S_OK},
      {"unknown class", "ports", noClass.SerializeAsString(), false, VORN_E_NO_CLASS},
      {"unknown field", "ports", noField.SerializeAsString(), false, VORN_E_NO_FIELD},
      {"wrong element kind", "tags", wrongKind.SerializeAsString(), false, VORN_E_TYPE_MISMATCH},
      {"wrong value kind", "tags", numbers.SerializeAsString(), false, VORN_E_TYPE_MISMATCH},
      {"class after fields", "listener", classLast, false, VORN_S_OK},
      {"unknown container field", "tags", unknownInContainer, false, VORN_S_OK},
  };
  const auto& state = static_cast<varnik::vorn::DbImpl*>(m_db)->state;
  const varnik::vorn::ClassInfo* host = state->schema.FindClass("host");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Dereferenced without a check, so a case must name a field that class host has.
    const varnik::vorn::FieldInfo& f = *host->Find(c.field);
    auto data = reinterpret_cast<const uint8_t*>(c.bytes.data());
    varnik::vorn::ValueData direct, parsed;
    EXPECT_EQ(
        varnik::vorn::DecodePlainValue(data, c.bytes.size(), f, false, state->schema, &direct),
        c.plain);
    v1::Value message;
    // Even the refused cases are valid protobuf: their errors come from the schema, not from
    // parsing.
    ASSERT_TRUE(message.ParseFromString(c.bytes));
    EXPECT_EQ(varnik::vorn::DecodeValue(message, f, false, state->schema, &parsed), c.status);
    // When the direct reader declines, direct is not looked at. When it accepts, both results must
    // encode alike, and to exactly the bytes that were read.
    if (c.plain) {
      v1::Value a, b;
      varnik::vorn::EncodeValue(direct, &a);
      varnik::vorn::EncodeValue(parsed, &b);
      EXPECT_EQ(a.DebugString(), b.DebugString());
      EXPECT_EQ(a.SerializeAsString(), c.bytes);
    }
    // And through the interface, as a field of a received object.
    const std::string bodyBytes =
        Delimited(0x0a, Delimited(0x0a, c.field) + Delimited(0x12, c.bytes));
    // The body built above holds one field entry, with the name first and then the case's bytes as
    // its value.
    v1::ObjectRecord record;
    record.set_table("hosts");
    record.set_name("web");
    record.set_class_name("host");
    record.set_body(bodyBytes);
    Held<HVORNOBJ> obj;
    obj.h = varnik::vorn::ObjectFromRecord(state, &record);
    Value read;
    // The same status as the message path gives, whichever way the value was read: a caller can't
    // tell that the direct reader declined.
    EXPECT_EQ(VORNObjGetFieldValue(obj, Field(c.field), &read), c.status);
  }
}

TEST_F(ValueModel, ClientOnlyObjectsAndDeadChannel) {
  int64_t t = 0;
  EXPECT_EQ(VORNObjGetLastModificationTime(m_obj, &t), VORN_E_NO_VALUE);
  const char* who = "x";
  EXPECT_EQ(VORNObjGetLastModifier(m_obj, &who), VORN_E_NO_VALUE);
  // No name yet: nothing can be written.
  EXPECT_EQ(VORNObjSyncUpdate(m_obj), VORN_E_NO_NAME);
  VORNSyncObj sync;
  sync.Attach(m_obj);
  EXPECT_EQ(sync.SetName("web"), VORN_S_OK);
  // Takes the object back out of the wrapper, so that the fixture's handle is still there for the
  // calls below and for TearDown to release.
  sync.Detach();
  EXPECT_EQ(VORNObjSyncUpdate(m_obj), VORN_E_NOT_CONNECTED);
  char* text = nullptr;
  EXPECT_EQ(VORNDbGetExtendedErrorMessage(m_db, 0, &text), VORN_S_OK);
  ASSERT_NE(text, nullptr);
  // The message belongs to the caller and goes back through the library's own free function.
  VORNFreeString(text);
  // A read answered only after the client stopped polling for it.
  Held<HVORNTBL> hosts;
  ASSERT_EQ(VORNDbGetTable(m_db, "hosts", &hosts), VORN_S_OK);
  // Twice, so that a read after a failed one is seen to fail the same way and again leave the
  // handle null.
  for (int i = 0; i < 2; ++i) {
    Held<HVORNOBJ> read;
    EXPECT_EQ(VORNTblSyncGetObj(hosts, "web", &read), VORN_E_NOT_CONNECTED);
    EXPECT_EQ(read.h, nullptr);
  }
}

TEST(VornStatus, GrpcFailuresMapInOnePlace) {
  // Travels serialized in the details of a gRPC status. When it is there, its code and text win
  // over the status's own: the first case gives VORN_E_LOCKED and this text, not the "x" of the
  // status.
  v1::ErrorInfo info;
  info.set_code(VORN_E_LOCKED);
  info.set_text("locked by admin at host-a");
  struct Case {
    grpc::Status status;
    VORNSTATUS code;
    std::string text;
  };
  std::vector<Case> cases{
      {grpc::Status(grpc::StatusCode::FAILED_PRECONDITION, "x", info.SerializeAsString()),
       VORN_E_LOCKED, "locked by admin at host-a"},
      {grpc::Status(grpc::StatusCode::UNAVAILABLE, "gone"), VORN_E_NOT_CONNECTED, "gone"},
      {grpc::Status(grpc::StatusCode::UNAUTHENTICATED, "token"), VORN_E_SESSION, "token"},
      {grpc::Status(grpc::StatusCode::DEADLINE_EXCEEDED, "slow"), VORN_E_TIMEOUT, "slow"},
      {grpc::Status(grpc::StatusCode::RESOURCE_EXHAUSTED, "big"), VORN_E_TOO_LARGE, "big"},
      {grpc::Status(grpc::StatusCode::INTERNAL, "odd", "not a message"), VORN_E_FAIL, "odd"},
      {grpc::Status::OK, VORN_S_OK, ""},
  };
  // The INTERNAL case carries details that do not parse as an ErrorInfo, so the mapping must fall
  // back to the general failure and the status's own message.
  for (const Case& c : cases) {
    std::string text;
    EXPECT_EQ(varnik::vorn::StatusFromGrpc(c.status, &text), c.code) << c.text;
    EXPECT_EQ(text, c.text);
  }
  EXPECT_STREQ(VORNGetStatusText(VORN_E_QUERY_SYNTAX), "Wrong query syntax");
  // A code without a text of its own still gets a printable string, not null.
  EXPECT_STREQ(VORNGetStatusText(12345), "Unknown error");
}

TEST(VornHandles, ReferenceCounting) {
  HVORNREF ref = nullptr;
  // A reference may name a table and no object. The name then reads back as null, which the "x"
  // below makes certain was written by the call.
  ASSERT_EQ(VORNRefCreate("t", nullptr, &ref), VORN_S_OK);
  const char* name = "x";
  VORNRefGetObjectName(ref, &name);
  EXPECT_EQ(name, nullptr);
  // Both calls return the count after the change: created with 1, then 2, 1 and 0. At 0 the
  // reference is gone and ref must not be used again.
  EXPECT_EQ(VORNHandleAddRef(ref), 2);
  EXPECT_EQ(VORNHandleRelease(ref), 1);
  EXPECT_EQ(VORNHandleRelease(ref), 0);
  // Null is accepted and counts as 0. Held and the fixture's TearDown depend on this when a call
  // gave them no handle.
  EXPECT_EQ(VORNHandleRelease(nullptr), 0);
  EXPECT_EQ(VORNHandleAddRef(nullptr), 0);
}

}  // namespace
