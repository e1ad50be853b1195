// varnik-server user add|remove|passwd|list: account management. Works
// while a server runs on the same file; changes apply to later logins.
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <string>

#include "app/Args.h"
#include "app/Commands.h"
#include "core/Passwords.h"
#include "core/SqliteStore.h"

namespace varnik::server {

namespace {

// One line from the terminal without echo, or from standard input when it
// is not a terminal. Never from the command line, where others could see it.
bool ReadLine(const char* prompt, std::string* out) {
  const bool tty = ::isatty(STDIN_FILENO);
  termios saved{};
  if (tty) {
    std::fprintf(stderr, "%s", prompt);
    tcgetattr(STDIN_FILENO, &saved);
    termios quiet = saved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
  }
  const bool ok = static_cast<bool>(std::getline(std::cin, *out));
  if (tty) {
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
    std::fprintf(stderr, "\n");
  }
  if (!out->empty() && out->back() == '\r') out->pop_back();
  return ok;
}

Status ReadNewPassword(std::string* password) {
  if (!ReadLine("Password: ", password)) return Status(VORN_E_INVALIDARG, "no password given");
  if (password->empty()) return Status(VORN_E_INVALIDARG, "the password is empty");
  if (::isatty(STDIN_FILENO)) {
    std::string again;
    if (!ReadLine("Repeat password: ", &again) || again != *password)
      return Status(VORN_E_INVALIDARG, "the passwords differ");
  }
  return Status::Ok();
}

Status SetPassword(Store& store, Account account) {
  std::string password;
  VARNIK_RETURN_IF_ERROR(ReadNewPassword(&password));
  VARNIK_RETURN_IF_ERROR(HashPassword(password, &account.passwordHash));
  return store.PutAccount(account);
}

Status Run(const std::string& action, const Args& args) {
  std::unique_ptr<SqliteStore> store;
  VARNIK_RETURN_IF_ERROR(
      SqliteStore::Open(args.Value("db"), SqliteStore::Mode::kOpenExisting, &store));
  if (action == "list") {
    std::vector<Account> accounts;
    VARNIK_RETURN_IF_ERROR(store->ListAccounts(&accounts));
    for (const auto& a : accounts)
      std::printf("%s\t%s\n", a.name.c_str(), a.readOnly ? "read-only" : "read-write");
    return Status::Ok();
  }
  const std::string& name = args.words[1];
  Account account;
  bool found = false;
  VARNIK_RETURN_IF_ERROR(store->GetAccount(name, &account, &found));
  if (action == "add") {
    if (found) return Status(VORN_E_OBJECT_EXISTS, "account '" + name + "' exists; use passwd");
    return SetPassword(*store, Account{name, {}, args.Has("read-only")});
  }
  if (!found) return Status(VORN_E_NOT_FOUND, "no account '" + name + "'");
  if (action == "passwd") return SetPassword(*store, account);
  return store->DeleteAccount(name, &found);
}

}  // namespace

int RunUser(int argc, char** argv) {
  Args args;
  std::string error;
  bool ok = ParseArgs(argc, argv, 2, {"db"}, {"read-only"}, &args, &error) && args.Has("db") &&
            !args.words.empty();
  const std::string action = ok ? args.words[0] : "";
  if (ok) {
    if (action == "list") {
      ok = args.words.size() == 1;
    } else if (action == "add" || action == "passwd" || action == "remove") {
      ok = args.words.size() == 2 && !args.words[1].empty() &&
           (action == "add" || !args.Has("read-only"));
    } else {
      ok = false;
    }
  }
  if (!ok) {
    std::fprintf(stderr, "varnik-server user: %s\n",
                 error.empty() ? "wrong arguments" : error.c_str());
    PrintUsage();
    return 2;
  }
  Status s = Run(action, args);
  if (!s.ok()) {
    std::fprintf(stderr, "varnik-server user %s: %s\n", action.c_str(), s.message().c_str());
    return 1;
  }
  return 0;
}

}  // namespace varnik::server
