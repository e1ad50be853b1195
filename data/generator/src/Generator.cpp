/*
 * Yields reproducible random objects from a schema folder, either for one table or spread over the
 * tables that have classes. Loading compiles the schema once into layouts and plans, which later
 * calls just read. Both kinds of request become a list of counts by table index and go through one
 * loop, which makes objects and passes them to the sink until it declines. The same counts bound
 * the indices that references may name, so they matter even for tables that are not yielded.
 */
#include "generator/Generator.h"

#include <algorithm>
#include <cctype>
#include <map>

#include "FieldPlan.h"
#include "ObjectMaker.h"
#include "Random.h"
#include "Schema.h"

namespace varnik::generator {
namespace {

// Objects of tables that a GenerateTable plan does not fill are assumed to
// exist in this number, so that references still look like a real database's.
constexpr std::uint64_t kNominalCount = 100;

// Relative size of each table in a generated database, as in a large site:
// many hosts, services, users and endpoints; one or a few settings objects.
unsigned TableWeight(std::string table) {
  std::transform(table.begin(), table.end(), table.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  static const std::map<std::string, unsigned> weights = {
      {"network_objects", 300},
      {"services", 90},
      {"users", 120},
      {"endpoints", 80},
      {"audit_records", 60},
      {"network_groups", 40},
      {"end_point_status", 40},
      {"address_ranges", 25},
      {"interfaces", 25},
      {"protections", 25},
      {"applications", 20},
      {"user_groups", 15},
      {"domains", 15},
      {"service_groups", 12},
      {"routes", 12},
      {"certificates", 10},
      {"installation_history", 10},
      {"nat_rules", 10},
      {"vpn_tunnels", 8},
      {"dynamic_objects", 8},
      {"url_categories", 6},
      {"gateways", 5},
      {"cluster_members", 4},
      {"vpn_sites", 4},
      {"rule_bases", 3},
      {"times", 3},
      {"revocation_lists", 3},
      {"userdefaults", 1},
      {"setup", 1},
      {"properties", 1},
  };
  auto it = weights.find(table);
  return it == weights.end() ? 2 : it->second;
}

// One random source per object, so that object i is the same whatever was
// generated before it.
Random ObjectRandom(std::uint64_t seed, int table, std::uint64_t index) {
  std::uint64_t state = seed;
  std::uint64_t mixed = SplitMix64(state) ^ (static_cast<std::uint64_t>(table) << 40);
  // The index is mixed in after another round, so that table and index bits do not simply cancel
  // out.
  mixed = SplitMix64(mixed) ^ index;
  return Random(SplitMix64(mixed));
}

}  // namespace

// tables is indexed like the schema's tables and classes like its classes; the plans hold such
// indices, so all three must come from the same schema.
struct Generator::Impl {
  std::unique_ptr<Schema> schema;
  Options options;
  std::vector<TableLayout> tables;
  std::vector<ClassPlan> classes;
};

Generator::Generator(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

// Defined here because destroying the unique_ptr needs the complete Impl, which the header just
// declares.
Generator::~Generator() = default;

std::unique_ptr<Generator> Generator::Load(const std::filesystem::path& schema_dir,
                                           const Options& options, std::string* error) {
  std::string ignored;
  auto schema = Schema::Load(schema_dir, error ? error : &ignored);
  if (!schema) return nullptr;
  auto impl = std::make_unique<Impl>();
  impl->tables = BuildTableLayouts(*schema);
  impl->classes = BuildClassPlans(*schema, impl->tables);
  // The schema is handed over after both builders have run, since they read it through the local
  // pointer.
  impl->schema = std::move(schema);
  impl->options = options;
  return std::unique_ptr<Generator>(new Generator(std::move(impl)));
}

std::vector<std::string> Generator::Tables() const {
  std::vector<std::string> out;
  for (std::size_t t = 0; t < impl_->tables.size(); ++t)
    if (!impl_->tables[t].classes.empty()) out.push_back(impl_->schema->tables()[t]);
  return out;
}

// Example: n = 10 and weights 300, 90 and 10 give shares 7, 2 and 0 with remainders 200, 100 and
// 100; the one object left goes to the first, making 8, 2 and 0. A table may thus be planned with
// no objects.
std::vector<TableShare> Generator::PlanDatabase(std::uint64_t n) const {
  const auto& names = impl_->schema->tables();
  std::vector<unsigned> weights(names.size(), 0);
  std::uint64_t total = 0;
  for (std::size_t t = 0; t < names.size(); ++t)
    if (!impl_->tables[t].classes.empty()) total += weights[t] = TableWeight(names[t]);
  std::vector<TableShare> shares;
  if (total == 0) return shares;
  // Largest remainder: the counts add up to exactly n.
  std::vector<std::pair<std::uint64_t, std::size_t>> remainders;
  std::uint64_t given = 0;
  for (std::size_t t = 0; t < names.size(); ++t) {
    if (!weights[t]) continue;
    // n times a weight can exceed 64 bits; the quotient fits again, because no weight is larger
    // than the total.
    const auto whole = static_cast<unsigned __int128>(n) * weights[t];
    shares.push_back({names[t], static_cast<std::uint64_t>(whole / total)});
    remainders.push_back({static_cast<std::uint64_t>(whole % total), shares.size() - 1});
    given += shares.back().count;
  }
  // Stable, so that equal remainders keep schema order and the plan is repeatable.
  std::stable_sort(remainders.begin(), remainders.end(),
                   [](const auto& a, const auto& b) { return a.first > b.first; });
  // Fewer objects are left over than there are shares, so i stays within remainders.
  for (std::size_t i = 0; given < n; ++i, ++given) ++shares[remainders[i].second].count;
  return shares;
}

Outcome Generator::GenerateTable(const std::string& table, std::uint64_t n,
                                 const ObjectSink& sink) const {
  const int t = impl_->schema->FindTable(table);
  if (t < 0) return {0, false, "unknown table " + table};
  if (impl_->tables[t].classes.empty()) return {0, false, "table " + table + " has no class"};
  // The other tables yield nothing in this run; their counts just tell references how many names
  // to assume.
  std::vector<std::uint64_t> counts(impl_->tables.size(), kNominalCount);
  counts[t] = n;
  return Run(counts, t, sink);
}

Outcome Generator::GenerateDatabase(std::uint64_t n, const ObjectSink& sink) const {
  // A table left at 0 offers no targets, so a reference that draws it is left out.
  std::vector<std::uint64_t> counts(impl_->tables.size(), 0);
  for (const auto& share : PlanDatabase(n))
    counts[impl_->schema->FindTable(share.table)] = share.count;
  return Run(counts, -1, sink);
}

Outcome Generator::Run(const std::vector<std::uint64_t>& counts, int only_table,
                       const ObjectSink& sink) const {
  ObjectMaker maker(*impl_->schema, impl_->classes, impl_->tables, counts);
  Outcome outcome;
  for (std::size_t t = 0; t < counts.size(); ++t) {
    if (impl_->tables[t].classes.empty()) continue;
    if (only_table >= 0 && static_cast<std::size_t>(only_table) != t) continue;
    for (std::uint64_t i = 0; i < counts[t]; ++i) {
      Random rng = ObjectRandom(impl_->options.seed, static_cast<int>(t), i);
      // Counted before the call, so an object the sink refuses is included.
      ++outcome.emitted;
      if (!sink(maker.Make(static_cast<int>(t), i, rng))) {
        outcome.stopped = true;
        return outcome;
      }
    }
  }
  return outcome;
}

}  // namespace varnik::generator
