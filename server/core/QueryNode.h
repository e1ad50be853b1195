// The parsed form of a query, shared by the parser and the evaluator.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/Query.h"

namespace varnik::server {

struct Query::Node {
  enum Kind { kCompare, kAnd, kOr, kNot };
  explicit Node(Kind k) : kind(k) {}

  Kind kind;
  std::unique_ptr<Node> left, right;  // kAnd/kOr: both; kNot: left
  // kCompare:
  std::vector<std::string> path;  // "name", "class", or field names
  bool negated = false;           // '!='
  std::unique_ptr<Pattern> pattern;
};

}  // namespace varnik::server
