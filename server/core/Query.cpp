// Evaluation of a parsed query against one object: on its encoded body where
// that is in the plain form, else on the decoded body.
#include "core/Query.h"

#include <algorithm>
#include <functional>

#include "core/QueryNode.h"

namespace varnik::server {

using varnik::v1::Value;

// The pieces must appear in order with anything, or nothing, between them; a single piece must
// equal the whole text. The first and last are anchored to the ends, and the middle ones are
// searched for in what remains.
bool Pattern::Matches(std::string_view text) const {
  if (m_pieces.size() == 1) return text == m_pieces[0];
  const std::string& first = m_pieces.front();
  const std::string& last = m_pieces.back();
  // Keeps the first and last piece from sharing characters: pieces "ab" and "ba" need four, so
  // "aba" does not match.
  if (text.size() < first.size() + last.size()) return false;
  if (text.substr(0, first.size()) != first) return false;
  if (text.substr(text.size() - last.size()) != last) return false;
  // Middle pieces, leftmost first: taking each as early as possible leaves
  // the most room for the rest, so no backtracking is needed.
  size_t pos = first.size();
  const size_t end = text.size() - last.size();
  for (size_t i = 1; i + 1 < m_pieces.size(); ++i) {
    const std::string& piece = m_pieces[i];
    // The search stops where the last piece begins. For pieces "a", "c", "c" and the text "abc",
    // end is 2 and "c" is sought in "ab" only, so the match fails.
    size_t at = text.substr(0, end).find(piece, pos);
    if (at == std::string_view::npos) return false;
    pos = at + piece.size();
  }
  return true;
}

using query_detail::Found;
using query_detail::Leaf;

namespace {

using Fields = google::protobuf::RepeatedPtrField<varnik::v1::FieldValue>;

// Patterns work on text, so numbers are compared by their decimal digits, and owned objects and
// references by name. Any other kind gives empty text, which still goes to the pattern.
std::string LeafText(const Value& v) {
  switch (v.kind_case()) {
    case Value::kStr:
      return v.str();
    case Value::kBoolean:
      return v.boolean() ? "true" : "false";
    case Value::kNumber:
      return std::to_string(v.number());
    case Value::kUnumber:
      return std::to_string(v.unumber());
    case Value::kNumber64:
      return std::to_string(v.number64());
    case Value::kUnumber64:
      return std::to_string(v.unumber64());
    case Value::kOwned:
      return v.owned().name();
    case Value::kReference:
      return v.reference().name();
    default:
      return std::string();
  }
}

// Follows a dotted path through a decoded body, InObject and InValue calling each other. i is the
// step being resolved; it grows only on entering an owned object.
class Walker {
 public:
  Walker(const SchemaIndex& schema, const std::vector<std::string>& path, const Leaf& leaf)
      : m_schema(schema), m_path(path), m_leaf(leaf) {}

  // Looks up m_path[i] among fields of an object of class className.
  bool InObject(std::string_view className, std::string_view name, const Fields& fields, size_t i) {
    const std::string& step = m_path[i];
    for (const auto& fv : fields) {
      // A stored value settles the step even when it does not match; the default is looked at only
      // when the field is absent.
      if (fv.field() == step) return InValue(fv.value(), i);
    }
    const auto* cls = m_schema.FindClass(className);
    const auto* def = cls ? m_schema.FindField(*cls, step) : nullptr;
    if (def) return def->has_default_value() && InValue(def->default_value(), i);
    // An owned object's own name and class, where its class has no such field.
    if (i > 0 && i + 1 == m_path.size() && step == "name") return m_leaf(name);
    if (i > 0 && i + 1 == m_path.size() && step == "class") return m_leaf(className);
    return false;
  }

  // A container matches when one of its elements does, and takes no step of its own. For the path
  // a, b with two owned objects in a, each element is entered at step 0 and its field b is looked
  // up at step 1. An empty container matches nothing.
  bool InValue(const Value& v, size_t i) {
    if (v.has_container() || v.has_ordered()) {
      const auto& elements = v.has_container() ? v.container().elements() : v.ordered().elements();
      return std::any_of(elements.begin(), elements.end(),
                         [&](const Value& e) { return InValue(e, i); });
    }
    if (i + 1 == m_path.size()) return m_leaf(LeafText(v));
    // Steps are left but there is nothing to enter; a reference is not followed to its object.
    if (!v.has_owned()) return false;
    return InObject(v.owned().class_name(), v.owned().name(), v.owned().fields(), i + 1);
  }

 private:
  const SchemaIndex& m_schema;
  const std::vector<std::string>& m_path;
  const Leaf& m_leaf;
};

struct Subject {
  const SchemaIndex& schema;
  std::string_view name;
  std::string_view className;
  const varnik::v1::ObjectBody* body;
  // When set, fields are read from these bytes instead of body; notPlain
  // turns true when they cannot be, and the result is then not to be used.
  const std::string_view* encoded = nullptr;
  bool* notPlain = nullptr;
};

bool Compare(const Query::Node& n, const Subject& s) {
  const Leaf leaf = [&](std::string_view text) { return n.pattern->Matches(text); };
  bool hit;
  if (n.path.size() == 1 && n.path[0] == "name") {
    hit = leaf(s.name);
  } else if (n.path.size() == 1 && n.path[0] == "class") {
    hit = leaf(s.className);
  } else if (s.encoded) {
    const Found found =
        query_detail::InEncodedBody(s.schema, n.path, s.className, s.name, *s.encoded, leaf);
    // The comparison counts as a miss for now, but a negation further up could turn that into a
    // hit, so the flag discards the whole result.
    if (found == Found::kNotPlain) *s.notPlain = true;
    hit = found == Found::kYes;
  } else {
    // A null body reads as an object without fields, so schema defaults still apply.
    static const varnik::v1::ObjectBody kEmpty;
    const auto& body = s.body ? *s.body : kEmpty;
    hit = Walker(s.schema, n.path, leaf).InObject(s.className, s.name, body.fields(), 0);
  }
  // Negation applies to the whole lookup, not to single elements: a container of "x" and "y" fails
  // a negated "x", and a field that is absent without a default passes it.
  return hit != n.negated;
}

bool Eval(const Query::Node& n, const Subject& s) {
  switch (n.kind) {
    case Query::Node::kAnd:
      return Eval(*n.left, s) && Eval(*n.right, s);
    case Query::Node::kOr:
      return Eval(*n.left, s) || Eval(*n.right, s);
    case Query::Node::kNot:
      return !Eval(*n.left, s);
    default:
      return Compare(n, s);
  }
}

// Returns text that every matching name must begin with, or an empty string when nothing can be
// said. It may be shorter than possible but must not be too long, since a scan uses it to limit
// the names it reads.
std::string Prefix(const Query::Node& n) {
  switch (n.kind) {
    case Query::Node::kAnd: {
      std::string a = Prefix(*n.left), b = Prefix(*n.right);
      // Both sides bind the name, so the longer bound holds: "ab" and "abc" give "abc". If they
      // contradict each other, nothing matches and either will do.
      return a.size() >= b.size() ? a : b;
    }
    case Query::Node::kOr: {
      std::string a = Prefix(*n.left), b = Prefix(*n.right);
      size_t k = 0;
      while (k < a.size() && k < b.size() && a[k] == b[k]) ++k;
      // A name may satisfy just one side, so only the common start is certain: "abc" and "abd"
      // give "ab".
      return a.substr(0, k);
    }
    case Query::Node::kNot:
      return std::string();
    default:
      // A negated test says nothing about how a name begins, and a longer path ending in "name" is
      // about an owned object.
      if (n.negated || n.path.size() != 1 || n.path[0] != "name") return std::string();
      return n.pattern->LiteralPrefix();
  }
}

}  // namespace

// Lets a caller holding one decoded value finish the path from step i under the same rules as a
// full walk.
bool query_detail::InDecodedValue(const SchemaIndex& schema, const std::vector<std::string>& path,
                                  size_t i, const Value& v, const Leaf& leaf) {
  return Walker(schema, path, leaf).InValue(v, i);
}

Query::Query(std::unique_ptr<Node> root, bool needsFields)
    : m_root(std::move(root)), m_needsFields(needsFields) {}
Query::~Query() = default;

std::string Query::NamePrefix() const { return Prefix(*m_root); }

bool Query::Matches(const SchemaIndex& schema, std::string_view name, std::string_view className,
                    const varnik::v1::ObjectBody* body) const {
  return Eval(*m_root, Subject{schema, name, className, body});
}

bool Query::MatchesEncoded(const SchemaIndex& schema, std::string_view name,
                           std::string_view className, std::string_view body) const {
  // Such a query tests only the object's own name and class, so the body is neither read nor
  // decoded.
  if (!m_needsFields) return Eval(*m_root, Subject{schema, name, className, nullptr});
  bool notPlain = false;
  const bool hit = Eval(*m_root, Subject{schema, name, className, nullptr, &body, &notPlain});
  // The flag rises only for comparisons that were evaluated: when an "or" is settled by its left
  // side, an unreadable field on the right costs no decoding.
  if (!notPlain) return hit;
  varnik::v1::ObjectBody decoded;
  // A body that cannot be parsed matches no query that needs fields, not even a negated one.
  if (!decoded.ParseFromArray(body.data(), static_cast<int>(body.size()))) return false;
  return Eval(*m_root, Subject{schema, name, className, &decoded});
}

}  // namespace varnik::server
