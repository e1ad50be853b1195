#include "ObjectMaker.h"

#include <algorithm>
#include <cstdio>

#include "Values.h"

namespace varnik::generator {
namespace {

// Owned objects nest (a gateway's interface holds its tracking); past this
// depth optional parts stay empty so that no schema can recurse forever.
constexpr int kMaxDepth = 3;

// The name of the object at `index` whose class has `prefix`.
std::string Name(const std::string& prefix, std::uint64_t index) {
  char digits[24];
  std::snprintf(digits, sizeof digits, "%06llu", static_cast<unsigned long long>(index));
  return prefix + "-" + digits;
}

// Most containers of a real database are empty or short; a few are long.
std::uint64_t ElementCount(Random& rng, std::uint64_t most) {
  const auto roll = rng.Below(100);
  if (roll < 45) return 0;
  if (roll < 80) return 1 + rng.Below(std::min<std::uint64_t>(3, most));
  return 1 + rng.Below(most);
}

}  // namespace

ObjectMaker::ObjectMaker(const Schema& schema, const std::vector<ClassPlan>& plans,
                         const std::vector<TableLayout>& tables,
                         const std::vector<std::uint64_t>& counts)
    : schema_(schema), plans_(plans), tables_(tables), counts_(counts) {}

std::string ObjectMaker::NameOf(int table, std::uint64_t index) const {
  const TableLayout& layout = tables_[table];
  const int cls = layout.classes[layout.pattern[index % layout.pattern.size()]];
  return Name(plans_[cls].prefix, index);
}

nlohmann::json ObjectMaker::Make(int table, std::uint64_t index, Random& rng) const {
  const TableLayout& layout = tables_[table];
  const int cls = layout.classes[layout.pattern[index % layout.pattern.size()]];
  nlohmann::json object = nlohmann::json::object();
  object["table"] = schema_.tables()[table];
  object["name"] = Name(plans_[cls].prefix, index);
  object["class"] = schema_.classes()[cls].name;
  object["fields"] = Fields(cls, rng, 0);
  return object;
}

nlohmann::json ObjectMaker::Fields(int cls, Random& rng, int depth) const {
  nlohmann::json fields = nlohmann::json::object();
  for (const FieldPlan& p : plans_[cls].fields) {
    // A field with a default is often left to it, as real databases do.
    if (p.has_default && rng.Chance(25)) continue;
    if (p.container != Container::kNone) {
      fields[p.name] = MakeContainer(p, rng, depth);
      continue;
    }
    nlohmann::json value;
    if (Value(p, rng, depth, &value)) fields[p.name] = std::move(value);
  }
  return fields;
}

nlohmann::json ObjectMaker::MakeContainer(const FieldPlan& p, Random& rng, int depth) const {
  nlohmann::json items = nlohmann::json::array();
  if (p.type == kOwned && depth >= kMaxDepth) return items;
  if (p.type == kString && !p.words.empty()) {
    // A subset of the listed words, each once, in list order.
    for (const auto& word : p.words)
      if (rng.Chance(40)) items.push_back(word);
    return items;
  }
  const std::uint64_t count = ElementCount(rng, p.type == kOwned ? (depth == 0 ? 8 : 3) : 10);
  for (std::uint64_t i = 0; i < count; ++i) {
    nlohmann::json element;
    if (!Element(p, rng, depth, &element)) continue;
    // An unordered container holds a value once; owned objects are all distinct.
    if (p.type != kOwned && p.container == Container::kUnordered &&
        std::find(items.begin(), items.end(), element) != items.end())
      continue;
    items.push_back(std::move(element));
  }
  return items;
}

bool ObjectMaker::Value(const FieldPlan& p, Random& rng, int depth, nlohmann::json* out) const {
  if (p.type == kOwned || p.type == kReference || p.type == kLink) {
    // Optional parts are empty about half the time.
    if (p.nullable && (rng.Chance(50) || (p.type == kOwned && depth >= kMaxDepth))) return false;
  }
  return Element(p, rng, depth, out);
}

bool ObjectMaker::Element(const FieldPlan& p, Random& rng, int depth, nlohmann::json* out) const {
  switch (p.type) {
    case kString:
      *out = MakeString(p, rng);
      return true;
    case kNumber:
    case kUNumber:
    case kNumber64:
    case kUNumber64:
      *out = MakeNumber(p, rng);
      return true;
    case kBoolean:
      *out = rng.Chance(50);
      return true;
    case kOwned:
      if (p.owned_classes.empty()) return false;
      *out = Owned(p.owned_classes[rng.Below(p.owned_classes.size())], rng, depth + 1);
      return true;
    case kReference:
    case kLink:
      return Reference(p, rng, out);
  }
  return false;
}

bool ObjectMaker::Reference(const FieldPlan& p, Random& rng, nlohmann::json* out) const {
  if (p.targets.empty()) return false;
  const RefTarget& target = p.targets[rng.Below(p.targets.size())];
  const TableLayout& layout = tables_[target.table];
  const auto& places = layout.positions[target.slot];
  const std::uint64_t count = counts_[target.table];
  const std::uint64_t cycle = layout.pattern.size();
  // Objects of this class among the first `count` of the table.
  std::uint64_t available = count / cycle * places.size();
  for (auto place : places)
    if (place < count % cycle) ++available;
  if (available == 0) return false;
  const std::uint64_t r = rng.Below(available);
  const std::uint64_t index = r / places.size() * cycle + places[r % places.size()];
  const int cls = layout.classes[target.slot];
  *out = {{"table", schema_.tables()[target.table]}, {"name", Name(plans_[cls].prefix, index)}};
  return true;
}

nlohmann::json ObjectMaker::Owned(int cls, Random& rng, int depth) const {
  return {
      {"class", schema_.classes()[cls].name}, {"name", ""}, {"fields", Fields(cls, rng, depth)}};
}

}  // namespace varnik::generator
