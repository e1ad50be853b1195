/*
 * Compiles a loaded schema into lookup data for drawing random objects: a repeating class pattern
 * per table, and a name prefix with field plans per class. The table layouts must be built first,
 * because a reference field is resolved to a table and a class slot inside them. Strings and
 * 64-bit numbers get a kind guessed from the field name, which usable valid values override.
 * Entries refer to one another by index, so the results fit just the schema they were built from.
 */
#include "FieldPlan.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>

namespace varnik::generator {
namespace {

// Empty pieces are dropped, so braces and doubled delimiters leave no trace: "{1~100}" split at
// "{,}~" gives "1" and "100". Spaces are kept as part of a piece.
std::vector<std::string> Split(const std::string& text, const char* delimiters) {
  std::vector<std::string> out;
  std::string current;
  for (char c : text) {
    if (std::strchr(delimiters, c)) {
      if (!current.empty()) out.push_back(std::move(current));
      current.clear();
    } else {
      current += c;
    }
  }
  if (!current.empty()) out.push_back(std::move(current));
  return out;
}

bool Contains(const std::string& text, const char* part) {
  return text.find(part) != std::string::npos;
}

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

bool ParseSigned(const std::string& text, std::int64_t* out) {
  errno = 0;
  char* end = nullptr;
  long long v = std::strtoll(text.c_str(), &end, 10);
  if (errno || end == text.c_str() || *end) return false;
  *out = v;
  return true;
}

bool ParseUnsigned(const std::string& text, std::uint64_t* out) {
  // strtoull would accept "-1" and wrap it to 18446744073709551615, so a leading minus is refused
  // here.
  if (text.empty() || text[0] == '-') return false;
  errno = 0;
  char* end = nullptr;
  unsigned long long v = std::strtoull(text.c_str(), &end, 10);
  if (errno || end == text.c_str() || *end) return false;
  *out = v;
  return true;
}

// The first matching test wins, so order matters for names that fit two: one that contains serial
// and ends in _date becomes kDate, not kHex. Matching is case-sensitive.
StringKind GuessStringKind(const std::string& n) {
  if (n == "ipv6addr") return StringKind::kIpv6;
  if (Contains(n, "ipaddr") || n == "address" || n == "next_hop") return StringKind::kIpv4;
  if (Contains(n, "netmask")) return StringKind::kNetmask;
  if (n == "comments" || n == "rule_comment" || n == "body" || n == "ca_certificate" ||
      n == "match_expression" || n == "setting_value")
    return StringKind::kComment;
  if (n == "email" || n == "mail_from" || n == "mailing_list") return StringKind::kEmail;
  if (EndsWith(n, "_date")) return StringKind::kDate;
  if (n == "port" || n == "source_port") return StringKind::kPort;
  if (EndsWith(n, "_dn")) return StringKind::kDistinguishedName;
  if (n == "fingerprint" || n == "signature_hash" || Contains(n, "serial")) return StringKind::kHex;
  if (n == "full_name") return StringKind::kPersonName;
  if (n == "phone") return StringKind::kPhone;
  if (n == "fqdn" || Contains(n, "hostname") || n == "peer_id" || n == "client_host" ||
      n == "crl_distribution" || n == "urls" || n == "dns_servers" || n == "ntp_servers")
    return StringKind::kHostName;
  if (n == "tags" || n == "features" || n == "issues" || n == "cve_ids") return StringKind::kTag;
  return StringKind::kToken;
}

// 32-bit fields stay kPlain whatever their name. Time names are tested before sizes, so a 64-bit
// last_size would be kTimestamp.
NumberKind GuessNumberKind(const FieldPlan& p) {
  const std::string& n = p.name;
  if (p.type == kNumber64 || p.type == kUNumber64) {
    if (EndsWith(n, "_at") || Contains(n, "last_") || Contains(n, "not_") || n == "expires" ||
        n == "next_update")
      return NumberKind::kTimestamp;
    if (Contains(n, "bytes") || n == "hits" || n == "run_count" || Contains(n, "quota") ||
        Contains(n, "kbps") || Contains(n, "size"))
      return NumberKind::kCounter;
  }
  return NumberKind::kPlain;
}

void SetTypeRange(FieldPlan& p) {
  switch (p.type) {
    case kNumber:
      p.lo = std::numeric_limits<std::int32_t>::min();
      p.hi = std::numeric_limits<std::int32_t>::max();
      break;
    case kUNumber:
      p.lo = 0;
      p.hi = std::numeric_limits<std::uint32_t>::max();
      break;
    case kNumber64:
      p.lo = std::numeric_limits<std::int64_t>::min();
      p.hi = std::numeric_limits<std::int64_t>::max();
      break;
    case kUNumber64:
      p.ulo = 0;
      p.uhi = std::numeric_limits<std::uint64_t>::max();
      break;
  }
}

// Narrows the type range to bounds such as 1~100, {1~100} or {-5~5}. Bounds
// with a sign are honoured too: the data must be valid, not merely pass the
// editor's digit-only check.
void ApplyBounds(FieldPlan& p, const std::string& valid_values) {
  if (!Contains(valid_values, "~")) return;
  const auto items = Split(valid_values, "{,}~");
  // Anything but one pair leaves the type range as it was: "1~" gives one item, "1~5,8~9" gives
  // four.
  if (items.size() != 2) return;
  if (p.type == kUNumber64) {
    std::uint64_t lo = 0, hi = 0;
    if (ParseUnsigned(items[0], &lo) && ParseUnsigned(items[1], &hi) && lo <= hi) {
      p.ulo = lo;
      p.uhi = hi;
      p.number_kind = NumberKind::kBounded;
    }
    return;
  }
  std::int64_t lo = 0, hi = 0;
  if (ParseSigned(items[0], &lo) && ParseSigned(items[1], &hi) && lo <= hi) {
    // Intersects with the type range: {-5~5} on an unumber field gives max(0, -5) = 0 and
    // min(4294967295, 5) = 5.
    p.lo = std::max(p.lo, lo);
    p.hi = std::min(p.hi, hi);
    if (p.lo <= p.hi) p.number_kind = NumberKind::kBounded;
  }
}

// Widens the listed class names to their derived classes. Repeats are dropped because ObjectMaker
// draws evenly from these lists, and a class reached both by its own name and through a base would
// otherwise come up twice as often.
void AddTargets(FieldPlan& p, const Schema& schema, const std::vector<TableLayout>& tables,
                const std::vector<std::string>& names) {
  for (const auto& name : names) {
    const int cls = schema.FindClass(name);
    if (cls < 0) continue;
    for (int c : schema.SelfAndDerived(cls)) {
      if (p.type == kOwned) {
        if (std::find(p.owned_classes.begin(), p.owned_classes.end(), c) == p.owned_classes.end())
          p.owned_classes.push_back(c);
        continue;
      }
      const int t = schema.FindTable(schema.classes()[c].table);
      if (t < 0) continue;
      const auto& layout = tables[t].classes;
      // The search finds c because BuildTableLayouts files classes by the same table lookup;
      // ObjectMaker later uses the slot to index that layout's positions.
      const int slot =
          static_cast<int>(std::find(layout.begin(), layout.end(), c) - layout.begin());
      RefTarget target{t, slot};
      if (std::none_of(p.targets.begin(), p.targets.end(), [&](const RefTarget& r) {
            return r.table == target.table && r.slot == target.slot;
          }))
        p.targets.push_back(target);
    }
  }
}

FieldPlan PlanField(const FieldDef& f, const Schema& schema,
                    const std::vector<TableLayout>& tables) {
  FieldPlan p;
  p.name = f.name;
  p.type = f.type;
  p.container = f.container;
  p.has_default = f.hasDefault;
  switch (f.type) {
    case kString: {
      p.string_kind = GuessStringKind(f.name);
      // A tilde marks a range rather than a list, so such text yields no words and the guessed
      // kind stays.
      if (!Contains(f.validValues, "~")) p.words = Split(f.validValues, "{,}");
      if (!p.words.empty()) p.string_kind = StringKind::kWord;
      break;
    }
    case kNumber:
    case kUNumber:
    case kNumber64:
    case kUNumber64:
      SetTypeRange(p);
      // The guess must come before ApplyBounds, which replaces it with kBounded when the field has
      // usable bounds.
      p.number_kind = GuessNumberKind(p);
      ApplyBounds(p, f.validValues);
      break;
    case kOwned:
    case kReference:
    case kLink: {
      const auto names = Split(f.validValues, "{,}");
      p.nullable = names.empty() || std::find(names.begin(), names.end(), "NULL") != names.end();
      AddTargets(p, schema, tables, names);
      // With no class to choose from, no value can be made, so the field must be allowed to stay
      // empty.
      if (p.targets.empty() && p.owned_classes.empty()) p.nullable = true;
      break;
    }
    default:
      break;
  }
  return p;
}

// How often a class appears among its table's objects, relative to the others.
unsigned ClassWeight(const std::string& name) {
  // A weight is the number of places the class gets in its table's pattern; unlisted classes get
  // one.
  static const std::map<std::string, unsigned> weights = {
      {"host_plain", 12},   {"network", 4},     {"multicast_address", 1},
      {"tcp_service", 8},   {"udp_service", 4}, {"icmp_service", 2},
      {"other_service", 1}, {"external_ca", 3}, {"internal_ca", 1},
  };
  auto it = weights.find(name);
  return it == weights.end() ? 1 : it->second;
}

// host_plain becomes host and tcp_service becomes tcp-service. Two classes of a table may share a
// prefix without a name clash, since ObjectMaker appends the object's index in the table.
std::string PrefixOf(const std::string& cls) {
  std::string prefix = cls;
  const std::string plain = "_plain";
  if (EndsWith(prefix, plain)) prefix.resize(prefix.size() - plain.size());
  std::replace(prefix.begin(), prefix.end(), '_', '-');
  return prefix;
}

}  // namespace

// Layout t belongs to schema table t. A table without classes keeps an empty pattern, and callers
// must skip it, because ObjectMaker computes index % pattern.size().
std::vector<TableLayout> BuildTableLayouts(const Schema& schema) {
  std::vector<TableLayout> tables(schema.tables().size());
  const auto& classes = schema.classes();
  for (std::size_t c = 0; c < classes.size(); ++c) {
    if (classes[c].table.empty()) continue;
    const int t = schema.FindTable(classes[c].table);
    if (t >= 0) tables[t].classes.push_back(static_cast<int>(c));
  }
  for (auto& layout : tables) {
    layout.positions.resize(layout.classes.size());
    // Interleave the classes (round robin by remaining weight) so that every
    // short run of objects already holds a mix of classes.
    std::vector<unsigned> left;
    for (int c : layout.classes) left.push_back(ClassWeight(classes[c].name));
    // Each pass gives one place to every class with weight left, and the loop ends after a pass
    // that adds none. Weights 3 and 1 give pattern 0, 1, 0, 0 and positions {0, 2, 3} and {1};
    // ObjectMaker uses positions to find the index of a random object of a given class.
    for (bool any = true; any;) {
      any = false;
      for (std::size_t s = 0; s < left.size(); ++s) {
        if (left[s] == 0) continue;
        --left[s];
        any = true;
        layout.positions[s].push_back(static_cast<std::uint32_t>(layout.pattern.size()));
        layout.pattern.push_back(static_cast<int>(s));
      }
    }
  }
  return tables;
}

// Plan c belongs to class c of the schema, with or without a table. Skipping a class would shift
// the indices held by layouts and owned_classes.
std::vector<ClassPlan> BuildClassPlans(const Schema& schema,
                                       const std::vector<TableLayout>& tables) {
  std::vector<ClassPlan> plans;
  for (const auto& cls : schema.classes()) {
    ClassPlan plan;
    plan.prefix = PrefixOf(cls.name);
    for (const FieldDef* f : cls.fields) plan.fields.push_back(PlanField(*f, schema, tables));
    plans.push_back(std::move(plan));
  }
  return plans;
}

}  // namespace varnik::generator
