/*
 * Builds a database around one generated table for the editor's benchmarks and times a plain
 * listing for them to compare with. The generator's objects reach CreateDatabase one by one
 * through the options.extra callback. The listing goes through the process-wide client connection,
 * so it reads whatever database that connection has open.
 */
#include "BenchSupport.h"

#include <QElapsedTimer>
#include <memory>

#include "core/DatabaseFile.h"
#include "generator/Generator.h"
#include "session/CFwClientConnection.h"

namespace editor_bench {

bool BuildTableDatabase(const std::string& path, const std::string& schemaDir,
                        const std::string& table, uint64_t count,
                        const std::vector<nlohmann::json>& first, std::string* error) {
  std::shared_ptr<varnik::generator::Generator> gen =
      varnik::generator::Generator::Load(schemaDir, {}, error);
  if (!gen) return false;
  varnik::server::CreateOptions options;
  options.schemaDir = schemaDir;
  options.checkReferenceTargets = false;
  options.extra = [gen, table, count, first](const auto& add) {
    varnik::server::Status failed;
    for (const nlohmann::json& object : first)
      if (failed = add(object); !failed.ok()) return failed;
    auto outcome = gen->GenerateTable(table, count, [&](nlohmann::json&& object) {
      // Kept outside the inner callback, so that the status of a refused object is still known
      // after the generator returns.
      failed = add(object);
      return failed.ok();
    });
    // Looked at before the outcome, so that a refusal by add is returned with its own status and
    // not as a generator error.
    if (!failed.ok()) return failed;
    if (!outcome.ok()) return varnik::server::Status(VORN_E_FAIL, outcome.error);
    return varnik::server::Status::Ok();
  };
  varnik::server::CreateSummary summary;
  const varnik::server::Status status = varnik::server::CreateDatabase(path, options, &summary);
  if (!status.ok()) *error = status.message();
  return status.ok();
}

double ListNamesThroughInterface(const std::string& table, int* pnObjects, bool headersOnly) {
  QElapsedTimer clock;
  clock.start();
  HVORNDB db = CFwClientConnection::GetFwClientConnection()->GetVORNDatabase();
  HVORNTBL hTable = nullptr;
  HVORNRESULT result = nullptr;
  HVORNITER iter = nullptr;
  int count = 0;
  // Negative statuses are failures, and the first one ends the chain. The count then stays 0 while
  // a time is still returned, so callers have to compare the count.
  if (VORNDbGetTable(db, table.c_str(), &hTable) >= 0 &&
      (headersOnly ? VORNTblSyncQueryHeaders : VORNTblSyncQueryObj)(hTable, nullptr, &result) >=
          0 &&
      VORNResultIterObj(result, &iter) >= 0) {
    for (;;) {
      HVORNOBJ object = nullptr;
      if (VORNIterObjGetNext(iter, &object) < 0 || !object) break;
      const char* name = nullptr;
      if (VORNObjGetName(object, &name) >= 0 && name) ++count;
      VORNHandleRelease(object);
    }
  }
  VORNHandleRelease(iter);
  VORNHandleRelease(result);
  VORNHandleRelease(hTable);
  *pnObjects = count;
  // Nanoseconds to milliseconds, with the releases included: 2,500,000 becomes 2.5.
  return clock.nsecsElapsed() / 1e6;
}

}  // namespace editor_bench
