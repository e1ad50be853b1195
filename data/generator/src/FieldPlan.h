// What the generator knows about one field once the schema is read: how to
// make a realistic, valid value for it. Built once per Generator, then read-only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Schema.h"

namespace varnik::generator {

// The look of a string value, guessed from the field's name.
enum class StringKind {
  kWord,   // one of the valid-values words
  kToken,  // short identifier-like text
  kIpv4,
  kIpv6,
  kNetmask,
  kComment,  // free text of varied length, often empty
  kEmail,
  kDate,
  kPort,
  kDistinguishedName,
  kHex,
  kPersonName,
  kPhone,
  kHostName,
  kTag,
};

enum class NumberKind { kBounded, kPlain, kTimestamp, kCounter };

// One place an object of a reference field may point at: class slot `slot` of
// table `table` (see TableLayout).
struct RefTarget {
  int table = 0;
  int slot = 0;
};

struct FieldPlan {
  std::string name;
  int type = kString;
  Container container = Container::kNone;
  bool has_default = false;
  bool nullable = false;  // an owned object or reference that may stay empty

  StringKind string_kind = StringKind::kToken;
  std::vector<std::string> words;  // valid-values words of a string field

  NumberKind number_kind = NumberKind::kPlain;
  std::int64_t lo = 0, hi = 0;     // bounds of number, unumber and number64
  std::uint64_t ulo = 0, uhi = 0;  // bounds of unumber64

  std::vector<RefTarget> targets;  // references
  std::vector<int> owned_classes;  // owned objects: class indices
};

// The concrete classes of one table and the repeating pattern that decides the
// class of object i: classes[pattern[i % pattern.size()]]. The pattern repeats
// a class by its weight, so common classes (hosts) outnumber rare ones.
struct TableLayout {
  std::vector<int> classes;
  std::vector<int> pattern;
  std::vector<std::vector<std::uint32_t>> positions;  // per slot: its places in pattern
};

struct ClassPlan {
  std::string prefix;  // object names are "<prefix>-<index>"
  std::vector<FieldPlan> fields;
};

std::vector<TableLayout> BuildTableLayouts(const Schema& schema);
std::vector<ClassPlan> BuildClassPlans(const Schema& schema,
                                       const std::vector<TableLayout>& tables);

}  // namespace varnik::generator
