// A client that logs in, takes the lock of one object, says "locked" on
// standard output and then waits to be killed: the dying client of the
// lock tests. Arguments: address user table object; the password is the
// first line of standard input.
//
// With a fifth argument FIELD=TEXT it is instead a client that skips the
// lock: it writes TEXT into the string field FIELD of the object, says
// "written" and ends.
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <string>

#include "session/CFwClientConnection.h"

namespace {

int WriteWithoutLock(HVORNOBJ obj, const std::string& assignment) {
  const size_t eq = assignment.find('=');
  if (eq == std::string::npos) return 2;
  HVORNCLASS cls = nullptr;
  HVORNFLD field = nullptr;
  std::string text = assignment.substr(eq + 1);
  tagVORN_FIELD_VALUE value{VORN_VT_STRING, 0, {.str = text.data()}};
  const bool written =
      VORNObjGetClass(obj, &cls) == VORN_S_OK &&
      VORNClassGetField(cls, assignment.substr(0, eq).c_str(), &field) == VORN_S_OK &&
      VORNObjSetFieldValue(obj, field, &value) == VORN_S_OK && VORNObjSyncUpdate(obj) == VORN_S_OK;
  VORNHandleRelease(field);
  VORNHandleRelease(cls);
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
