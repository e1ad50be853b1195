// The parsed form of a query, shared by the parser and the evaluators.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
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

namespace query_detail {

// Called with the text of each value a comparison's path reaches.
using Leaf = std::function<bool(std::string_view)>;

// Whether the path, from its step i on, reaches a matching value in v.
bool InDecodedValue(const SchemaIndex& schema, const std::vector<std::string>& path, size_t i,
                    const varnik::v1::Value& v, const Leaf& leaf);

enum class Found { kNo, kYes, kNotPlain };

// The same on an object's encoded body, reading only the fields on the path.
// kNotPlain when a part it reads is not in the form the server's own encoder
// writes (fields repeated, out of order or unknown): decode it then.
Found InEncodedBody(const SchemaIndex& schema, const std::vector<std::string>& path,
                    std::string_view className, std::string_view name, std::string_view body,
                    const Leaf& leaf);

}  // namespace query_detail
}  // namespace varnik::server
