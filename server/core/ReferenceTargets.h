// The objects that a written object's references name, and the check that
// they exist, made in the write's transaction so that no concurrent delete
// slips between the check and the write.
#pragma once

#include <cstddef>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/Status.h"
#include "core/Store.h"
#include "varnik.pb.h"

namespace varnik::server {

// One target: (table, name), views into the ReferenceTargets holding it.
using ReferenceTarget = std::pair<std::string_view, std::string_view>;

// (table, name) of each object referred to, null references left out, in
// order and each once. Filled by the checks of a written object (Validator.h)
// or by CollectReferenceTargets, which sort it when done. The texts are kept
// end to end in one buffer: a write's dozen targets cost two allocations,
// not a tree node and a name each.
class ReferenceTargets {
  struct Entry {
    size_t at;  // of the table in m_text; the name follows it
    size_t tableSize;
    size_t nameSize;
  };

 public:
  class const_iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = ReferenceTarget;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = ReferenceTarget;

    const_iterator() = default;
    ReferenceTarget operator*() const { return m_of->At(*m_at); }
    const_iterator& operator++() {
      ++m_at;
      return *this;
    }
    const_iterator operator++(int) {
      const_iterator was = *this;
      ++m_at;
      return was;
    }
    bool operator==(const const_iterator& other) const { return m_at == other.m_at; }

   private:
    friend class ReferenceTargets;
    const_iterator(const ReferenceTargets* of, const Entry* at) : m_of(of), m_at(at) {}
    const ReferenceTargets* m_of = nullptr;
    const Entry* m_at = nullptr;
  };

  // REQUIRES: Sort() before the targets are read again.
  void Add(std::string_view table, std::string_view name);
  // Puts the targets in order and drops repeats.
  void Sort();

  const_iterator begin() const { return const_iterator(this, m_entries.data()); }
  const_iterator end() const { return const_iterator(this, m_entries.data() + m_entries.size()); }
  size_t size() const { return m_entries.size(); }
  bool empty() const { return m_entries.empty(); }
  // The same targets.
  bool operator==(const ReferenceTargets& other) const;

 private:
  ReferenceTarget At(const Entry& e) const {
    const std::string_view text(m_text);
    return {text.substr(e.at, e.tableSize), text.substr(e.at + e.tableSize, e.nameSize)};
  }

  std::string m_text;  // every table and name, end to end
  std::vector<Entry> m_entries;
};

// Adds the targets of every reference in body, at any depth, and sorts them.
void CollectReferenceTargets(const varnik::v1::ObjectBody& body, ReferenceTargets* targets);

// Every target of object's references must exist in tx, except the object
// itself (it exists once written) and the targets its stored version
// already named (previousBody; empty for a new object): an object whose
// target was deleted since stays writable. VORN_E_NO_OBJECT names the first
// missing one. The targets previousBody names are read from its bytes
// (decoded only when they are not plain); the others are looked up without
// their bodies (Exists).
Status CheckReferenceTargets(StoreTransaction& tx, const StoredObject& object,
                             const ReferenceTargets& targets, const std::string& previousBody);

}  // namespace varnik::server
