// Makes one generated object (or owned object) from the compiled plans.
// Stateless apart from its references to the plans and the plan's table
// counts, which must outlive it; const members are safe from several threads.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "FieldPlan.h"
#include "Random.h"

namespace varnik::generator {

class ObjectMaker {
 public:
  // counts[t]: how many objects table t holds under the current plan;
  // references point only below these counts.
  ObjectMaker(const Schema& schema, const std::vector<ClassPlan>& plans,
              const std::vector<TableLayout>& tables, const std::vector<std::uint64_t>& counts);

  // Object `index` of table `table`, in the sample form. REQUIRES: the table
  // has a concrete class.
  nlohmann::json Make(int table, std::uint64_t index, Random& rng) const;

  // The name of object `index` of `table` (its class follows from the index).
  std::string NameOf(int table, std::uint64_t index) const;

 private:
  nlohmann::json Fields(int cls, Random& rng, int depth) const;
  // False when the value stays empty (the field is then left out).
  bool Value(const FieldPlan& p, Random& rng, int depth, nlohmann::json* out) const;
  bool Element(const FieldPlan& p, Random& rng, int depth, nlohmann::json* out) const;
  nlohmann::json MakeContainer(const FieldPlan& p, Random& rng, int depth) const;
  bool Reference(const FieldPlan& p, Random& rng, nlohmann::json* out) const;
  nlohmann::json Owned(int cls, Random& rng, int depth) const;

  const Schema& schema_;
  const std::vector<ClassPlan>& plans_;
  const std::vector<TableLayout>& tables_;
  const std::vector<std::uint64_t>& counts_;
};

}  // namespace varnik::generator
