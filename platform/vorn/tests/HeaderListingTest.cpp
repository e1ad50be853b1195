// Header listings and bodies read on demand, over TCP and in-process.
#include <string>
#include <vector>

#include "ServerFixture.h"

namespace varnik::vorn::testing {
namespace {

// Releases its field record at scope end. Its & operator returns the address of v, which lets a
// Value stand directly as the output argument of VORNObjGetFieldValue.
struct Value {
  tagVORN_FIELD_VALUE v{};
  ~Value() { VORNReleaseFieldValue(&v); }
  tagVORN_FIELD_VALUE* operator&() { return &v; }
};

// The objects of one listing, one reference each.
struct Listing {
  std::vector<HVORNOBJ> objects;
  ~Listing() {
    for (HVORNOBJ obj : objects) VORNHandleRelease(obj);
  }
  // Returns a borrowed handle, or null if no object has that name. It stays valid through the
  // Listing, so callers must neither release it nor use it after the Listing is gone.
  HVORNOBJ Named(const std::string& name) const {
    for (HVORNOBJ obj : objects) {
      const char* text = nullptr;
      VORNObjGetName(obj, &text);
      if (text && name == text) return obj;
    }
    return nullptr;
  }
};

VORNSTATUS ListHeaders(HVORNDB db, const char* query, Listing* out) {
  HVORNTBL tbl = nullptr;
  HVORNRESULT result = nullptr;
  HVORNITER iter = nullptr;
  VORNSTATUS st = VORNDbGetTable(db, "hosts", &tbl);
  if (st == VORN_S_OK) st = VORNTblSyncQueryHeaders(tbl, query, &result);
  if (st == VORN_S_OK) st = VORNResultIterObj(result, &iter);
  HVORNOBJ obj = nullptr;
  // The reference delivered with each object passes to the listing, whose destructor releases it,
  // so there is no release in this loop.
  while (st == VORN_S_OK && VORNIterObjGetNext(iter, &obj) == VORN_S_OK && obj)
    out->objects.push_back(obj);
  VORNHandleRelease(iter);
  VORNHandleRelease(result);
  VORNHandleRelease(tbl);
  return st;
}

// The result starts at 0, so a version that could not be read shows up as 0 if the call leaves the
// variable alone.
uint64_t VersionOf(HVORNOBJ obj) {
  uint64_t version = 0;
  VORNObjGetVersion(obj, &version);
  return version;
}

class HeaderListing : public ServerTest {
 protected:
  // Changes the client's copy; the caller still has to update the object. A failed ASSERT in a
  // helper leaves only the helper, not the test that called it.
  void SetNumber(HVORNOBJ obj, const char* field, int32_t n) {
    tagVORN_FIELD_VALUE v{VORN_VT_NUMBER, 0, {.n = n}};
    ASSERT_EQ(VORNObjSetFieldValue(obj, Field(obj, field), &v), VORN_S_OK);
  }
  // Writes a new object of class host whose comment is `bytes` long.
  void CreateHost(const char* name, size_t bytes) {
    HVORNOBJ obj = nullptr;
    ASSERT_EQ(VORNDbSyncCreateObj(Db(), "host", &obj), VORN_S_OK);
    ASSERT_EQ(VORNObjSetName(obj, name), VORN_S_OK);
    const std::string text(bytes, 'x');
    // The record wants a writable pointer, hence the cast. It borrows from text, which outlives
    // both calls below.
    tagVORN_FIELD_VALUE v{VORN_VT_STRING, 0, {.str = const_cast<char*>(text.c_str())}};
    // EXPECT is used from here on so that a failure still reaches the release at the end.
    EXPECT_EQ(VORNObjSetFieldValue(obj, Field(obj, "comment"), &v), VORN_S_OK);
    EXPECT_EQ(VORNObjSyncUpdate(obj), VORN_S_OK) << ExtendedText(Db());
    VORNHandleRelease(obj);
  }
};

TEST_P(HeaderListing, HeaderCopiesRefuseTheirFieldsUntilReadAndThenShowTheNewerWrite) {
  Listing listed;
  ASSERT_EQ(ListHeaders(Db(), nullptr, &listed), VORN_S_OK) << ExtendedText(Db());
  ASSERT_EQ(listed.objects.size(), 4u);
  HVORNOBJ web = listed.Named("web-01");
  ASSERT_TRUE(web);
  // A header copy already carries name, class, modification time and version; this version is kept
  // to show later that the body read replaced it.
  const uint64_t listedVersion = VersionOf(web);
  int64_t time = 0;
  EXPECT_EQ(VORNObjGetLastModificationTime(web, &time), VORN_S_OK);
  EXPECT_GT(time, 0);
  EXPECT_GT(listedVersion, 0u);
  HVORNCLASS cls = nullptr;
  const char* className = nullptr;
  ASSERT_EQ(VORNObjGetClass(listed.Named("gw-1"), &cls), VORN_S_OK);
  VORNClassGetName(cls, &className);
  EXPECT_STREQ(className, "router");
  VORNHandleRelease(cls);

  // Nothing of the fields can be read, changed or written back.
  EXPECT_EQ(VORNObjHasBody(web), 0);
  Value count;
  // The status tells a missing body apart from a missing value, so a caller knows to read the body
  // first.
  EXPECT_EQ(VORNObjGetFieldValue(web, Field(web, "count"), &count), VORN_E_NO_BODY);
  tagVORN_FIELD_VALUE seven{VORN_VT_NUMBER, 0, {.n = 7}};
  EXPECT_EQ(VORNObjSetFieldValue(web, Field(web, "count"), &seven), VORN_E_NO_BODY);
  EXPECT_EQ(VORNObjResetField(web, Field(web, "count")), VORN_E_NO_BODY);
  EXPECT_EQ(VORNObjSetName(web, "web-99"), VORN_E_NO_BODY);
  EXPECT_EQ(VORNObjSyncUpdate(web), VORN_E_NO_BODY);

  // Written after the listing: the body read brings the newer version.
  HVORNOBJ writer = Get(Db(), "hosts", "web-01");
  ASSERT_TRUE(writer);
  // A separate full copy writes 55, which makes the server's object newer than the header held in
  // web.
  SetNumber(writer, "count", 55);
  ASSERT_EQ(VORNObjSyncUpdate(writer), VORN_S_OK);
  const uint64_t writtenVersion = VersionOf(writer);
  VORNHandleRelease(writer);
  // Nobody writes db-01, so it serves as the control: its version must be the same after the
  // bodies are read.
  const uint64_t dbVersion = VersionOf(listed.Named("db-01"));

  // The bodies are filled into the handles passed in, so web, borrowed from the listing, becomes
  // usable without a new lookup.
  ASSERT_EQ(VORNDbSyncReadBodies(Db(), listed.objects.data(),
                                 static_cast<int32_t>(listed.objects.size())),
            VORN_S_OK)
      << ExtendedText(Db());
  for (HVORNOBJ obj : listed.objects) EXPECT_EQ(VORNObjHasBody(obj), 1);
  EXPECT_GT(writtenVersion, listedVersion);
  // Version and body arrive together. If web kept the listed version with the newer fields, the
  // guarded update below would be refused.
  EXPECT_EQ(VersionOf(web), writtenVersion);
  EXPECT_EQ(VersionOf(listed.Named("db-01")), dbVersion);
  ASSERT_EQ(VORNObjGetFieldValue(web, Field(web, "count"), &count), VORN_S_OK);
  EXPECT_EQ(count.v.u.n, 55);
  Value ports;
  ASSERT_EQ(VORNObjGetFieldValue(web, Field(web, "ports"), &ports), VORN_S_OK);
  int32_t n = 0;
  VORNOrderCntrGetCount(ports.v.u.ocntr, &n);
  EXPECT_EQ(n, 2);

  // The copy now writes under the version it was read with.
  SetNumber(web, "count", 56);
  EXPECT_EQ(VORNObjSyncUpdateIfVersion(web, writtenVersion), VORN_S_OK) << ExtendedText(Db());
  // Reading again leaves a copy that holds its body (and a change) alone.
  SetNumber(web, "count", 57);
  // The server holds 56 and the copy 57, not yet written. Fetching the body again would undo the
  // change, so 57 has to survive.
  EXPECT_EQ(VORNDbSyncReadBodies(Db(), &web, 1), VORN_S_OK);
  ASSERT_EQ(VORNObjGetFieldValue(web, Field(web, "count"), &count), VORN_S_OK);
  EXPECT_EQ(count.v.u.n, 57);

  // A query on a field still filters on the server; the matches are headers.
  Listing matched;
  // The query looks for 56 because the 57 was never sent, and the filter sees what the server has
  // stored.
  ASSERT_EQ(ListHeaders(Db(), "count='56'", &matched), VORN_S_OK) << ExtendedText(Db());
  ASSERT_EQ(matched.objects.size(), 1u);
  EXPECT_TRUE(matched.Named("web-01"));
  // Matching on count does not bring the fields along; a match still needs its body read.
  EXPECT_EQ(VORNObjHasBody(matched.objects[0]), 0);
}

TEST_P(HeaderListing, BodiesPastOneAnswerAreAskedForAgainAndDeletedOnesReported) {
  // Three bodies of 600 KB need two answers; the first object is gone.
  for (const char* name : {"big-0", "big-1", "big-2", "big-3"}) CreateHost(name, 600 * 1000);
  Listing listed;
  ASSERT_EQ(ListHeaders(Db(), "name='big-*'", &listed), VORN_S_OK) << ExtendedText(Db());
  ASSERT_EQ(listed.objects.size(), 4u);
  // The object is deleted after the listing was taken, so the listing still holds a header for
  // something the server no longer has.
  HVORNOBJ gone = Get(Db(), "hosts", "big-0");
  ASSERT_TRUE(gone);
  ASSERT_EQ(VORNObjSyncDelete(gone), VORN_S_OK);
  VORNHandleRelease(gone);

  // One missing object makes the whole call return VORN_E_NO_OBJECT, although the other three
  // bodies, 1,800,000 bytes of comment text, are delivered. After this status a caller has to ask
  // VORNObjHasBody for each object.
  EXPECT_EQ(VORNDbSyncReadBodies(Db(), listed.objects.data(), 4), VORN_E_NO_OBJECT);
  EXPECT_EQ(VORNObjHasBody(listed.Named("big-0")), 0);
  for (const char* name : {"big-1", "big-2", "big-3"}) {
    HVORNOBJ obj = listed.Named(name);
    ASSERT_EQ(VORNObjHasBody(obj), 1) << name;
    Value comment;
    ASSERT_EQ(VORNObjGetFieldValue(obj, Field(obj, "comment"), &comment), VORN_S_OK);
    // Checking the full 600,000 bytes shows that a body is not cut where one answer ends and the
    // next begins.
    EXPECT_EQ(std::string(comment.v.u.str).size(), 600u * 1000) << name;
  }
}

// Runs both tests over each transport, so splitting large reads must give the same result
// in-process as over TCP.
INSTANTIATE_TEST_SUITE_P(Transports, HeaderListing,
                         ::testing::Values(Transport::kTcp, Transport::kEmbedded), TransportName);

}  // namespace
}  // namespace varnik::vorn::testing
