// Recursive-descent parser of the query language:
//   or      := and ('||' and)*
//   and     := unary ('&&' unary)*
//   unary   := '!' unary | '(' or ')' | compare
//   compare := path ('=' | '!=') pattern
//   path    := word ('.' word)*
//   pattern := '...' or "..." with \' \" \* \\ as escapes
#include <cctype>

#include "core/QueryNode.h"
#include "core/Text.h"

namespace varnik::server {

namespace {

// Counts bytes, not characters, and is checked before any other work on the text.
constexpr size_t kMaxQueryBytes = 64 * 1024;
// Counts open '!' and '(' levels, since each adds stack frames. The outermost level is 0, so 100
// nested parentheses still parse and the 101st is refused.
constexpr int kMaxDepth = 100;

// The cast matters: a byte above 127 may be negative as a char, and passing that to isalnum is
// undefined.
bool IsWordChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-';
}

// Reads the text once from left to right. Each grammar method leaves m_pos just past what it took
// and fills *out with its subtree. The first error returns straight up through all callers, and
// *out may then be empty, so the tree is usable only after an Ok status.
class Parser {
 public:
  explicit Parser(std::string_view text) : m_text(text) {}

  Status Run(std::unique_ptr<Query::Node>* out) {
    VARNIK_RETURN_IF_ERROR(Or(out, 0));
    SkipBlanks();
    // Or stops quietly at the first token it cannot use, so the leftover is refused here. Without
    // this, name='a') would pass with its stray parenthesis ignored.
    if (m_pos < m_text.size()) return Error(m_pos, "expected '&&', '||' or the end of the query");
    return Status::Ok();
  }

  // Meaningful only after Run has succeeded, because Compare sets the flag while parsing.
  bool needsFields() const { return m_needsFields; }

 private:
  // The offset at is 0-based and becomes 1-based in the message. It may equal the text's size,
  // which is reported as the end.
  Status Error(size_t at, const std::string& what) const {
    std::string where = "at position " + std::to_string(at + 1);
    if (at >= m_text.size()) {
      where += " (the end)";
    } else {
      // Cut between characters: a cut one would make the whole text invalid.
      where += " (near \"" + ValidUtf8(CutAtCharBoundary(m_text.substr(at), 12)) + "\")";
    }
    return Status(VORN_E_QUERY_SYNTAX, "Malformed query " + where + ": " + what + ".");
  }

  void SkipBlanks() {
    while (m_pos < m_text.size() && std::isspace(static_cast<unsigned char>(m_text[m_pos])))
      ++m_pos;
  }

  // Blanks are skipped even when the token does not match, so a failed Take can still move m_pos.
  // Near the end substr gives a shorter piece, which simply compares unequal.
  bool Take(std::string_view token) {
    SkipBlanks();
    if (m_text.substr(m_pos, token.size()) != token) return false;
    m_pos += token.size();
    return true;
  }

  Status Or(std::unique_ptr<Query::Node>* out, int depth) {
    VARNIK_RETURN_IF_ERROR(And(out, depth));
    // Operands come from And, so && binds tighter: a='1' || b='2' && c='3' becomes Or(a, And(b,
    // c)). The loop makes chains lean left, with the tree so far as the left child.
    while (Take("||")) {
      auto node = std::make_unique<Query::Node>(Query::Node::kOr);
      node->left = std::move(*out);
      VARNIK_RETURN_IF_ERROR(And(&node->right, depth));
      *out = std::move(node);
    }
    return Status::Ok();
  }

  Status And(std::unique_ptr<Query::Node>* out, int depth) {
    VARNIK_RETURN_IF_ERROR(Unary(out, depth));
    while (Take("&&")) {
      auto node = std::make_unique<Query::Node>(Query::Node::kAnd);
      node->left = std::move(*out);
      VARNIK_RETURN_IF_ERROR(Unary(&node->right, depth));
      *out = std::move(node);
    }
    return Status::Ok();
  }

  Status Unary(std::unique_ptr<Query::Node>* out, int depth) {
    SkipBlanks();
    if (depth > kMaxDepth) return Error(m_pos, "nested too deeply");
    // A leading "!=" is not taken as a negation, so a comparison without its path gets the error
    // about a missing field name. The look-ahead reads at m_pos directly and relies on the blanks
    // skipped above.
    if (m_text.substr(m_pos, 2) != "!=" && Take("!")) {
      auto node = std::make_unique<Query::Node>(Query::Node::kNot);
      VARNIK_RETURN_IF_ERROR(Unary(&node->left, depth + 1));
      *out = std::move(node);
      return Status::Ok();
    }
    if (Take("(")) {
      const size_t open = m_pos - 1;
      VARNIK_RETURN_IF_ERROR(Or(out, depth + 1));
      if (!Take(")")) {
        SkipBlanks();
        return Error(m_pos,
                     "expected ')' to close the '(' at position " + std::to_string(open + 1));
      }
      return Status::Ok();
    }
    return Compare(out);
  }

  Status Compare(std::unique_ptr<Query::Node>* out) {
    auto node = std::make_unique<Query::Node>(Query::Node::kCompare);
    VARNIK_RETURN_IF_ERROR(Path(&node->path));
    if (Take("!=")) {
      node->negated = true;
    } else if (!Take("=")) {
      SkipBlanks();
      return Error(m_pos, "expected '=' or '!=' after '" + Bounded(JoinPath(node->path)) + "'");
    }
    std::vector<std::string> pieces;
    VARNIK_RETURN_IF_ERROR(QuotedPattern(&pieces));
    node->pattern = std::make_unique<Pattern>(std::move(pieces));
    // Only the single steps name and class can be answered without the body. A path such as
    // owner.name has two steps and needs it. One such comparison sets the flag for the whole
    // query.
    if (node->path.size() != 1 || (node->path[0] != "name" && node->path[0] != "class"))
      m_needsFields = true;
    *out = std::move(node);
    return Status::Ok();
  }

  static std::string JoinPath(const std::vector<std::string>& path) {
    std::string s;
    for (const auto& p : path) s += (s.empty() ? "" : ".") + p;
    return s;
  }

  Status Path(std::vector<std::string>* path) {
    SkipBlanks();
    // No blanks are skipped inside the loop, so a path must be written without spaces around its
    // dots. A dot must be followed by another word.
    for (;;) {
      const size_t start = m_pos;
      while (m_pos < m_text.size() && IsWordChar(m_text[m_pos])) ++m_pos;
      if (m_pos == start) {
        return Error(start, path->empty() ? "expected a field name, 'name', 'class', '!' or '('"
                                          : "expected a field name after '.'");
      }
      path->emplace_back(m_text.substr(start, m_pos - start));
      if (m_pos >= m_text.size() || m_text[m_pos] != '.') return Status::Ok();
      ++m_pos;
    }
  }

  // Splits the pattern at unescaped stars: 'ab*c' gives {"ab", "c"}, '*' gives two empty pieces
  // and '' gives one. An escaped star stays inside its piece as a literal character.
  Status QuotedPattern(std::vector<std::string>* pieces) {
    SkipBlanks();
    if (m_pos >= m_text.size() || (m_text[m_pos] != '\'' && m_text[m_pos] != '"'))
      return Error(m_pos, "expected a quoted pattern");
    const char quote = m_text[m_pos];
    const size_t open = m_pos++;
    // The first piece exists before any character is read, which keeps the rule that a Pattern has
    // at least one piece.
    pieces->emplace_back();
    while (m_pos < m_text.size() && m_text[m_pos] != quote) {
      char c = m_text[m_pos];
      if (c == '*') {
        pieces->emplace_back();
      } else if (c == '\\') {
        if (m_pos + 1 >= m_text.size()) break;
        char e = m_text[m_pos + 1];
        if (e != '\'' && e != '"' && e != '*' && e != '\\')
          return Error(m_pos, "unknown escape; use \\' \\\" \\* or \\\\");
        pieces->back() += e;
        // An escape takes two bytes: one is skipped here, the other at the end of the loop.
        ++m_pos;
      } else {
        pieces->back() += c;
      }
      ++m_pos;
    }
    if (m_pos >= m_text.size()) return Error(open, "the pattern opened here has no closing quote");
    ++m_pos;
    return Status::Ok();
  }

  std::string_view m_text;
  size_t m_pos = 0;
  bool m_needsFields = false;
};

}  // namespace

Status Query::Parse(std::string_view text, std::unique_ptr<Query>* out) {
  if (text.size() > kMaxQueryBytes)
    return Status(VORN_E_QUERY_SYNTAX, "Malformed query: longer than 64 KiB.");
  if (!IsValidUtf8(text))
    return Status(VORN_E_QUERY_SYNTAX, "Malformed query: the text is not valid UTF-8.");
  Parser parser(text);
  std::unique_ptr<Node> root;
  VARNIK_RETURN_IF_ERROR(parser.Run(&root));
  // Reached only on success, so a failed parse leaves *out as it was. The constructor is private,
  // hence new instead of make_unique.
  out->reset(new Query(std::move(root), parser.needsFields()));
  return Status::Ok();
}

}  // namespace varnik::server
