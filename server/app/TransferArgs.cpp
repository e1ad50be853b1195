// The options of backup, check, export and import.
#include <CLI/CLI.hpp>
#include <memory>

#include "app/Commands.h"
#include "app/TransferCommands.h"

namespace varnik::server {

namespace {

// The option keeps a reference to db and writes through it during the parse, so the string must
// outlive this call; each caller passes a member of its shared options.
void AddDatabase(CLI::App& command, std::string& db) {
  command.add_option("--db", db, "the database file")->required()->type_name("FILE");
}

}  // namespace

Command AddBackupCommand(CLI::App& app) {
  // Shared, because parsing happens after this function has returned: the copy held by the
  // returned lambda keeps the struct alive until the command runs.
  auto options = std::make_shared<BackupCommandOptions>();
  CLI::App* backup =
      app.add_subcommand("backup", "Copy a database, also while a server serves it.");
  AddDatabase(*backup, options->db);
  backup->add_option("--to", options->to, "the copy to make (must not exist)")
      ->required()
      ->type_name("FILE");
  // The lambda reads the options when it is run, not when it is made, and so sees the parsed
  // values.
  return {backup, [options] { return Backup(*options); }};
}

Command AddCheckCommand(CLI::App& app) {
  auto options = std::make_shared<CheckCommandOptions>();
  CLI::App* check = app.add_subcommand(
      "check", "Check a database file and every object against the schema; exit 1 on problems.");
  AddDatabase(*check, options->db);
  return {check, [options] { return Check(*options); }};
}

Command AddExportCommand(CLI::App& app) {
  auto options = std::make_shared<ExportCommandOptions>();
  CLI::App* command = app.add_subcommand("export", "Write objects to a file, one JSON a line.");
  AddDatabase(*command, options->db);
  // `--table A --table B` gives {A, B}. Without the limit below, a vector option would also take
  // the words that follow it, so `--table A B` would read B as a second table.
  command->add_option("--table", options->tables, "only this table (may be repeated)")
      ->type_name("T")
      ->allow_extra_args(false);  // one table per --table
  command->add_option("--query", options->query, "only the objects matching Q")->type_name("Q");
  command->add_option("--to", options->to, "the file to write")
      ->required()
      ->type_name("FILE.jsonl");
  return {command, [options] { return Export(*options); }};
}

Command AddImportCommand(CLI::App& app) {
  auto options = std::make_shared<ImportCommandOptions>();
  CLI::App* command = app.add_subcommand(
      "import", "Read objects from an export file; all of them are written, or none.");
  AddDatabase(*command, options->db);
  command->add_option("--from", options->from, "the file to read")
      ->required()
      ->type_name("FILE.jsonl");
  // Takes no value; when the flag is absent the field keeps its default, false.
  command->add_flag("--replace", options->replace, "replace objects that exist");
  return {command, [options] { return Import(*options); }};
}

}  // namespace varnik::server
