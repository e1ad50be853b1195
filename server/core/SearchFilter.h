// Find's candidate filter: whether an object may match a search of the
// editor, read from its encoded body without decoding it. The editor
// compares an object's name (flag 0x0002), and the rows its field details
// list would show: each field's name (0x0004) and the value text of every
// field and container element (0x0008), into owned objects to any depth,
// where a field the object does not hold shows its default (or the zero
// value of its type). The filter answers true for every object that rule
// could match, and may answer true for more: the editor confirms each
// candidate itself. A body that does not read as expected is a candidate.
//
// Threads: immutable once made; MayMatch may run on several threads.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/SchemaIndex.h"
#include "core/Status.h"
#include "core/Store.h"

namespace varnik::server {

class SearchFilter {
 public:
  static constexpr uint32_t kObjects = 0x0002;
  static constexpr uint32_t kFields = 0x0004;
  static constexpr uint32_t kValues = 0x0008;
  static constexpr uint32_t kWhole = 0x4000;
  static constexpr uint32_t kCase = 0x8000;

  // text as the editor compares it (lower case unless kCase). Without kCase
  // a text that is not ASCII cannot be decided here: VORN_E_INVALIDARG.
  static Status Make(const SchemaIndex& schema, std::string text, uint32_t flags,
                     std::unique_ptr<SearchFilter>* out);

  bool MayMatch(std::string_view name, std::string_view className, std::string_view body) const;

  // The comparison rule on one text (exposed for tests).
  bool TextMatches(std::string_view candidate) const;

 private:
  struct ClassInfo {
    const varnik::v1::ClassDef* def = nullptr;
    bool nameMatches = false;  // with kFields, some field's name matches
    // Per field, in the class's order: a field the object does not hold
    // may match through its default (or zero) value.
    std::vector<bool> unheldMatches;
    bool anyUnheldMatches = false;  // only then must a body's fields be told apart
    std::unordered_map<std::string_view, size_t> index;
  };
  // Class names looked up by the bytes of a body, without a copy.
  struct NameHash {
    using is_transparent = void;
    size_t operator()(std::string_view name) const { return std::hash<std::string_view>{}(name); }
  };

  SearchFilter(const SchemaIndex& schema, std::string text, uint32_t flags);
  void Prepare();
  bool NothingHeldMatches(const std::string& className, int depth);
  bool UnheldFieldMatches(const varnik::v1::FieldDef& field, int depth);
  const ClassInfo* Find(std::string_view className) const;
  bool ObjectMatches(std::string_view className, std::string_view bytes, int fieldsNumber,
                     int depth) const;
  bool ValueMatches(std::string_view bytes, int depth) const;
  // TextMatches of the decimal text of n.
  template <typename T>
  bool NumberMatches(T n) const;
  bool ReferenceMatches(std::string_view table, std::string_view name) const;
  bool OwnedMatches(std::string_view bytes, int depth) const;
  bool Has(uint32_t flag) const { return (m_flags & flag) != 0; }

  const SchemaIndex& m_schema;
  const std::string m_text;
  const uint32_t m_flags;
  std::unordered_map<std::string, ClassInfo, NameHash, std::equal_to<>> m_classes;
  // NothingHeldMatches while it is being worked out, against a schema
  // whose defaults nest classes in a loop.
  std::unordered_map<std::string, int> m_nothingHeld;  // 0 unknown, 1 no, 2 yes, 3 working
};

// The names of the table's objects that the filter lets through, in name
// order, a page of the store at a time (each read in a short transaction
// of its own); sink gets each non-empty page's names and returns false to
// stop.
Status ScanSearchCandidates(Store& store, const std::string& table, const SearchFilter& filter,
                            const std::function<bool(std::vector<std::string>&&)>& sink);

}  // namespace varnik::server
