// The commands that copy, check and move a database's objects: backup,
// check, export and import. Each takes its options already parsed and
// returns the process exit code: 0 success, 1 failure (message on standard
// error; for check, problems found).
#pragma once

#include <string>
#include <vector>

namespace varnik::server {

struct BackupCommandOptions {
  std::string db;
  std::string to;
};
int Backup(const BackupCommandOptions& options);

struct CheckCommandOptions {
  std::string db;
};
int Check(const CheckCommandOptions& options);

struct ExportCommandOptions {
  std::string db;
  std::vector<std::string> tables;  // empty: every table
  std::string query;
  std::string to;
};
int Export(const ExportCommandOptions& options);

struct ImportCommandOptions {
  std::string db;
  std::string from;
  bool replace = false;
};
int Import(const ImportCommandOptions& options);

}  // namespace varnik::server
