// A client that logs in, takes the lock of one object, says "locked" on
// standard output and then waits to be killed: the dying client of the
// lock tests. Arguments: address user table object; the password is the
// first line of standard input.
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <string>

#include "session/CFwClientConnection.h"

int main(int argc, char** argv) {
  if (argc != 5) return 2;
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
      VORNTblSyncGetObj(table, argv[4], &obj) != VORN_S_OK ||
      VORNObjSyncAcquireLock(obj) != VORN_S_OK) {
    return 1;
  }
  std::printf("locked\n");
  std::fflush(stdout);
  for (;;) pause();
}
