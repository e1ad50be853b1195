// A client that logs in, takes the lock of one object, says "locked" on
// standard output and then waits to be killed: the dying client of the
// lock tests. Arguments: address user table object; the password is the
// first line of standard input.
//
// With a fifth argument it is instead a client that skips the lock, says
// "written" once done and ends: "FIELD=TEXT" writes TEXT into the field
// FIELD of the object (a string, number or boolean field; several
// assignments are separated by ';'), "--delete" deletes the object, and
// "--create=CLASS" creates it, of that class.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <string>

#include "session/CFwClientConnection.h"

namespace {

// The value of the text for a field of that type; false when it has none.
bool ParseValue(HVORNFLD field, std::string& text, tagVORN_FIELD_VALUE* value) {
  tagVORN_VALUE_TYPE type = VORN_VT_NONE;
  if (VORNFldGetType(field, &type) != VORN_S_OK) return false;
  value->type = type;
  switch (type) {
    case VORN_VT_STRING:
      value->u.str = text.data();
      return true;
    case VORN_VT_BOOLEAN:
      value->u.b = text == "true";
      return true;
    case VORN_VT_NUMBER:
      value->u.n = std::stoi(text);
      return true;
    case VORN_VT_UNUMBER:
      value->u.un = static_cast<uint32_t>(std::stoul(text));
      return true;
    case VORN_VT_NUMBER64:
      value->u.n64 = std::stoll(text);
      return true;
    case VORN_VT_UNUMBER64:
      value->u.un64 = std::stoull(text);
      return true;
    default:
      return false;
  }
}

bool Assign(HVORNOBJ obj, HVORNCLASS cls, const std::string& assignment) {
  const size_t eq = assignment.find('=');
  if (eq == std::string::npos) return false;
  HVORNFLD field = nullptr;
  std::string text = assignment.substr(eq + 1);
  tagVORN_FIELD_VALUE value{};
  const bool set = VORNClassGetField(cls, assignment.substr(0, eq).c_str(), &field) == VORN_S_OK &&
                   ParseValue(field, text, &value) &&
                   VORNObjSetFieldValue(obj, field, &value) == VORN_S_OK;
  VORNHandleRelease(field);
  return set;
}

int WriteWithoutLock(HVORNOBJ obj, const std::string& assignments) {
  bool written = false;
  if (assignments == "--delete") {
    written = VORNObjSyncDelete(obj) == VORN_S_OK;
  } else {
    HVORNCLASS cls = nullptr;
    written = VORNObjGetClass(obj, &cls) == VORN_S_OK;
    size_t start = 0;
    while (written && start <= assignments.size()) {
      const size_t end = std::min(assignments.find(';', start), assignments.size());
      written = Assign(obj, cls, assignments.substr(start, end - start));
      start = end + 1;
    }
    VORNHandleRelease(cls);
    written = written && VORNObjSyncUpdate(obj) == VORN_S_OK;
  }
  if (!written) return 1;
  std::printf("written\n");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5 && argc != 6) return 2;
  std::string password;
  std::getline(std::cin, password);
  auto* conn = CFwClientConnection::GetFwClientConnection();
  std::string message;
  if (conn->Connect(argv[1], argv[2], password, &message) != VORN_S_OK) {
    std::fprintf(stderr, "login: %s\n", message.c_str());
    return 1;
  }
  if (argc == 6 && std::string(argv[5]).rfind("--create=", 0) == 0) {
    HVORNOBJ made = nullptr;
    const bool created =
        VORNDbSyncCreateObj(conn->GetVORNDatabase(), argv[5] + 9, &made) == VORN_S_OK &&
        VORNObjSetName(made, argv[4]) == VORN_S_OK && VORNObjSyncUpdate(made) == VORN_S_OK;
    VORNHandleRelease(made);
    if (created) std::printf("written\n");
    conn->Disconnect();
    return created ? 0 : 1;
  }
  HVORNTBL table = nullptr;
  HVORNOBJ obj = nullptr;
  if (VORNDbGetTable(conn->GetVORNDatabase(), argv[3], &table) != VORN_S_OK ||
      VORNTblSyncGetObj(table, argv[4], &obj) != VORN_S_OK) {
    return 1;
  }
  if (argc == 6) {
    const int result = WriteWithoutLock(obj, argv[5]);
    VORNHandleRelease(obj);
    VORNHandleRelease(table);
    conn->Disconnect();
    return result;
  }
  if (VORNObjSyncAcquireLock(obj) != VORN_S_OK) return 1;
  std::printf("locked\n");
  std::fflush(stdout);
  for (;;) pause();
}
