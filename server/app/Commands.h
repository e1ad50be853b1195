// The sub-commands of varnik-server. Each returns the process exit code:
// 0 success, 1 failure (message on standard error), 2 wrong usage.
#pragma once

namespace varnik::server {

int RunInit(int argc, char** argv);
int RunServe(int argc, char** argv);
int RunUser(int argc, char** argv);
int RunBackup(int argc, char** argv);
int RunCheck(int argc, char** argv);
int RunExport(int argc, char** argv);
int RunImport(int argc, char** argv);
void PrintUsage();

}  // namespace varnik::server
