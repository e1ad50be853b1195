// Generator of large, schema-valid object sets for benchmarks and load tests.
//
// A Generator reads a schema folder (the JSON files of data/schema, see
// data/FORMAT.md) and yields top-level objects one at a time in the sample
// form: {"table": T, "name": N, "class": C, "fields": {...}}, exactly one
// element of a sample file's "objects" array. Every value fits its field's
// type, range and valid values.
//
// Determinism: the same schema, seed and plan give the same objects in the
// same order. Names are "<prefix>-<index>" (for example host-000123); they are
// unique within a table for one plan. References point at objects of the same
// plan (by table and name) and may name an object that is yielded later;
// under GenerateTable they may name objects of other tables that the plan does
// not produce, so load such a set into a database without reference checks
// between objects, or into one that already holds those names.
//
// Threading: Load() gives an immutable Generator; its const members may be
// called from several threads at once, each with its own sink.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace varnik::generator {

// Receives one generated object, which it may move from. Return false to stop
// the generation early (for example after a failed write).
using ObjectSink = std::function<bool(nlohmann::json&& object)>;

struct Options {
  std::uint64_t seed = 1;
};

// How many objects one table receives under a plan.
struct TableShare {
  std::string table;
  std::uint64_t count = 0;
};

struct Outcome {
  std::uint64_t emitted = 0;  // objects handed to the sink
  bool stopped = false;       // the sink returned false
  std::string error;          // empty on success; nothing was emitted on error
  bool ok() const { return error.empty(); }
};

class Generator {
 public:
  // Reads every *.json file of schema_dir in file-name order. Returns null
  // and sets *error (when error is not null) if a file is unreadable, not
  // valid JSON, or describes an invalid schema (unknown or cyclic bases).
  static std::unique_ptr<Generator> Load(const std::filesystem::path& schema_dir,
                                         const Options& options, std::string* error);

  ~Generator();
  Generator(const Generator&) = delete;
  Generator& operator=(const Generator&) = delete;

  // Yields n objects of `table` (name compared without regard to case),
  // spread over the table's concrete classes. Fails, emitting nothing, if the
  // table is unknown or has no class with objects.
  Outcome GenerateTable(const std::string& table, std::uint64_t n, const ObjectSink& sink) const;

  // Yields n objects spread over every table that has a concrete class,
  // the main tables (network objects, services, users, rules...) largest.
  // Tables are yielded one after another, in PlanDatabase() order.
  Outcome GenerateDatabase(std::uint64_t n, const ObjectSink& sink) const;

  // The per-table counts GenerateDatabase(n) uses; they sum to n.
  std::vector<TableShare> PlanDatabase(std::uint64_t n) const;

  // Tables that can hold generated objects, in schema order.
  std::vector<std::string> Tables() const;

 private:
  struct Impl;  // the schema read and the plans compiled from it
  explicit Generator(std::unique_ptr<Impl> impl);

  // Yields counts[t] objects of every table t (of only_table alone when it is
  // not -1); references point below counts.
  Outcome Run(const std::vector<std::uint64_t>& counts, int only_table,
              const ObjectSink& sink) const;

  std::unique_ptr<Impl> impl_;
};

}  // namespace varnik::generator
