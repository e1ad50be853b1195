// The query language of QueryObjects (server/QUERY.md): comparisons of
// `name`, `class` or a field path with quoted patterns, joined by `&&`,
// `||`, `!` and parentheses. Parsed once by a recursive-descent parser into a
// tree, then evaluated against each object; query text never reaches SQL.
//
// Threads: a parsed Query is immutable; Matches may run on several threads.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/SchemaIndex.h"
#include "core/Status.h"
#include "varnik.pb.h"

namespace varnik::server {

// A pattern in which `*` stands for any run of characters (also none).
class Pattern {
 public:
  // pieces: the literal parts between stars; one piece means no star.
  explicit Pattern(std::vector<std::string> pieces) : m_pieces(std::move(pieces)) {}
  bool Matches(std::string_view text) const;
  // The literal text every match begins with.
  const std::string& LiteralPrefix() const { return m_pieces.front(); }

 private:
  std::vector<std::string> m_pieces;  // never empty
};

class Query {
 public:
  struct Node;

  // Parses text; a fault gives VORN_E_QUERY_SYNTAX with its 1-based position.
  static Status Parse(std::string_view text, std::unique_ptr<Query>* out);
  ~Query();

  // Text that every matching object's name starts with ("" when the query
  // does not fix one), so that the store can read only that name range.
  std::string NamePrefix() const;
  // False when the query looks only at names and classes, so bodies need
  // not be decoded.
  bool NeedsFields() const { return m_needsFields; }

  // body may be null when NeedsFields() is false. Fields an object does not
  // hold count with their schema default.
  bool Matches(const SchemaIndex& schema, std::string_view name, std::string_view className,
               const varnik::v1::ObjectBody* body) const;
  // The same on the encoded body, without decoding it: only the fields the
  // query names are read from the bytes (decoded after all when they are not
  // in the server's plain form). A body that does not decode matches nothing.
  bool MatchesEncoded(const SchemaIndex& schema, std::string_view name, std::string_view className,
                      std::string_view body) const;

 private:
  Query(std::unique_ptr<Node> root, bool needsFields);
  std::unique_ptr<Node> m_root;
  bool m_needsFields;
};

}  // namespace varnik::server
