// varnik-server user add|remove|passwd|list: account management. Works
// while a server runs on the same file; changes apply to later logins.
#include <termios.h>
#include <unistd.h>
#include <CLI/CLI.hpp>

#include <cstdio>
#include <iostream>
#include <string>

#include "app/Commands.h"
#include "core/Passwords.h"
#include "core/SqliteStore.h"

namespace varnik::server {

namespace {

// One line from the terminal without echo, or from standard input when it
// is not a terminal. Never from the command line, where others could see it.
bool ReadLine(const char* prompt, std::string* out) {
  // Decides both the prompt and the echo handling: piped input gets neither, and its terminal
  // calls are skipped.
  const bool tty = ::isatty(STDIN_FILENO);
  termios saved{};
  if (tty) {
    std::fprintf(stderr, "%s", prompt);
    tcgetattr(STDIN_FILENO, &saved);
    termios quiet = saved;
    // Only the echo goes off; line editing stays as it was, so backspace still works. TCSAFLUSH
    // also discards what was typed before the prompt.
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
  }
  // Fails only when the input ends before any character; a last line without a newline still
  // counts.
  const bool ok = static_cast<bool>(std::getline(std::cin, *out));
  if (tty) {
    // Restored whether or not the read succeeded, since the setting belongs to the terminal and
    // would outlast this process. The line break stands in for the Enter that was not echoed.
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
    std::fprintf(stderr, "\n");
  }
  // A piped "secret\r\n" arrives as "secret\r" and becomes "secret".
  if (!out->empty() && out->back() == '\r') out->pop_back();
  return ok;
}

Status ReadNewPassword(std::string* password) {
  if (!ReadLine("Password: ", password)) return Status(VORN_E_INVALIDARG, "no password given");
  if (password->empty()) return Status(VORN_E_INVALIDARG, "the password is empty");
  // Typing unseen invites mistakes, so a terminal is asked twice; a pipe needs to supply one line
  // only.
  if (::isatty(STDIN_FILENO)) {
    std::string again;
    if (!ReadLine("Repeat password: ", &again) || again != *password)
      return Status(VORN_E_INVALIDARG, "the passwords differ");
  }
  return Status::Ok();
}

// Takes the whole account by value and changes just its hash, so passwd keeps the stored read-only
// setting. When reading or hashing fails, nothing is written.
Status SetPassword(Store& store, Account account) {
  std::string password;
  VARNIK_RETURN_IF_ERROR(ReadNewPassword(&password));
  VARNIK_RETURN_IF_ERROR(HashPassword(password, &account.passwordHash));
  return store.PutAccount(account);
}

// A validator for CLI11, where an empty result means valid and other text is the error. Needed
// beside required(), which an argument of "" satisfies.
std::string NonEmpty(const std::string& text) {
  return text.empty() ? "the account name is empty" : "";
}

struct UserArgs {
  std::string action, name, db;
  bool readOnly = false;
};

Status Run(const UserArgs& args) {
  std::unique_ptr<SqliteStore> store;
  VARNIK_RETURN_IF_ERROR(SqliteStore::Open(args.db, SqliteStore::Mode::kOpenExisting, &store));
  if (args.action == "list") {
    std::vector<Account> accounts;
    VARNIK_RETURN_IF_ERROR(store->ListAccounts(&accounts));
    for (const auto& a : accounts)
      std::printf("%s\t%s\n", a.name.c_str(), a.readOnly ? "read-only" : "read-write");
    return Status::Ok();
  }
  const std::string& name = args.name;
  Account account;
  bool found = false;
  // Looked up before a password is asked for, so that a wrong name fails without a prompt.
  VARNIK_RETURN_IF_ERROR(store->GetAccount(name, &account, &found));
  if (args.action == "add") {
    if (found) return Status(VORN_E_OBJECT_EXISTS, "account '" + name + "' exists; use passwd");
    return SetPassword(*store, Account{name, {}, args.readOnly});
  }
  if (!found) return Status(VORN_E_NOT_FOUND, "no account '" + name + "'");
  if (args.action == "passwd") return SetPassword(*store, account);
  // Only remove is left here.
  return store->DeleteAccount(name, &found);
}

}  // namespace

Command AddUserCommand(CLI::App& app) {
  // One struct serves all four subcommands; this works because require_subcommand(1) lets just one
  // of them be chosen.
  auto args = std::make_shared<UserArgs>();
  CLI::App* user = app.add_subcommand(
      "user",
      "Manage accounts. Passwords are read from the terminal (not echoed) or as one line of "
      "standard input.");
  user->require_subcommand(1);
  struct Action {
    const char* name;
    const char* help;
    bool named, readOnlyFlag;
  };
  for (const Action& a : {Action{"add", "Add an account.", true, true},
                          Action{"passwd", "Set an account's password.", true, false},
                          Action{"remove", "Remove an account.", true, false},
                          Action{"list", "List the accounts.", false, false}}) {
    CLI::App* sub = user->add_subcommand(a.name, a.help);
    if (a.named) sub->add_option("NAME", args->name, "the account")->required()->check(NonEmpty);
    sub->add_option("--db", args->db, "the database file")->required()->type_name("FILE");
    if (a.readOnlyFlag) sub->add_flag("--read-only", args->readOnly, "the account may not write");
    // Runs as part of the parse, before the command's run function, and records which subcommand
    // was given; Run branches on that name.
    sub->callback([args, action = std::string(a.name)] { args->action = action; });
  }
  return {user, [args] {
            Status s = Run(*args);
            if (!s.ok()) {
              std::fprintf(stderr, "varnik-server user %s: %s\n", args->action.c_str(),
                           s.message().c_str());
              return 1;
            }
            return 0;
          }};
}

}  // namespace varnik::server
