/*
 * Joins schema files into one indexed set and works out each class's full field list. Join runs
 * three passes whose order matters: IndexClasses gives each class its index, CheckBases proves
 * that each base name can be looked up, and Resolve then walks the bases recursively. The first
 * fault ends the work and the half-built set is discarded.
 */
#include "schemareader/SchemaSet.h"

#include <algorithm>
#include <map>
#include <unordered_set>

namespace varnik::schemareader {
namespace {

std::string Quoted(const std::string& name) { return "'" + name + "'"; }

bool Fail(SetFault* fault, std::size_t file, std::string text) {
  fault->file = file;
  fault->text = std::move(text);
  return false;
}

// kOpen marks a class whose bases are still being walked, kDone one whose field list is complete.
enum State { kUnvisited = 0, kOpen = 1, kDone = 2 };

}  // namespace

std::unique_ptr<SchemaSet> SchemaSet::Join(std::vector<SchemaFile> files, SetFault* fault) {
  std::unique_ptr<SchemaSet> set(new SchemaSet);
  // The files move into the set before indexing, because the entries keep pointers to the class
  // records inside m_files.
  set->m_files = std::move(files);
  if (!set->IndexClasses(fault) || !set->CheckBases(fault)) return nullptr;
  // Shared by all the Resolve calls, so a class already reached as a base is not worked out again.
  std::vector<int> state(set->m_classes.size(), kUnvisited);
  for (std::size_t i = 0; i < set->m_classes.size(); ++i)
    if (!set->Resolve(i, &state, fault)) return nullptr;
  return set;
}

int SchemaSet::FindClass(const std::string& name) const {
  auto it = m_byName.find(name);
  return it == m_byName.end() ? -1 : static_cast<int>(it->second);
}

bool SchemaSet::IndexClasses(SetFault* fault) {
  std::unordered_set<std::string> seenTables;
  auto addTable = [&](const std::string& table) {
    if (!table.empty() && seenTables.insert(table).second) m_tables.push_back(table);
  };
  for (std::size_t f = 0; f < m_files.size(); ++f) {
    for (const std::string& table : m_files[f].tables) addTable(table);
    for (const ClassRecord& cls : m_files[f].classes) {
      // The size before the push below is the index the class will get. For a repeated name
      // emplace keeps the old entry, which leads to the first file.
      auto [it, added] = m_byName.emplace(cls.name, m_classes.size());
      if (!added) {
        const std::string first = m_files[m_classes[it->second].file].path.filename().string();
        return Fail(fault, f,
                    "class " + Quoted(cls.name) + " defined twice (first in " + first + ")");
      }
      m_classes.push_back({&cls, f, {}});
      addTable(cls.table);
    }
  }
  return true;
}

bool SchemaSet::CheckBases(SetFault* fault) const {
  // Runs after all files are indexed, so a base may be declared in a later file than its derived
  // class.
  for (const Entry& entry : m_classes)
    for (const std::string& base : entry.record->bases)
      if (!m_byName.count(base))
        return Fail(fault, entry.file,
                    "class " + Quoted(entry.record->name) + ": unknown base class " + Quoted(base));
  return true;
}

// Depth first over the bases: a class met again while it is open closes a
// cycle. REQUIRES: every base is known (CheckBases).
bool SchemaSet::Resolve(std::size_t index, std::vector<int>* state, SetFault* fault) {
  // Stays valid through the recursion, since m_classes no longer grows.
  Entry& entry = m_classes[index];
  if ((*state)[index] == kDone) return true;
  // With A based on B and B on A, resolving A opens A, then B, then meets A still open and blames
  // A.
  if ((*state)[index] == kOpen)
    return Fail(fault, entry.file, "class " + Quoted(entry.record->name) + " inherits from itself");
  (*state)[index] = kOpen;
  std::map<std::string, std::size_t> origin;  // field name -> declaring class
  auto add = [&](const FieldRef& ref) {
    const std::string& name = m_classes[ref.cls].record->fields[ref.field].name;
    auto [it, added] = origin.emplace(name, ref.cls);
    if (added) {
      entry.fields.push_back(ref);
      return true;
    }
    // If B and C both derive from A, and D from B and C, A's fields reach D twice with the same
    // declaring class; the second arrival is dropped.
    if (it->second == ref.cls) return true;  // the same field along a second path
    return Fail(fault, entry.file,
                "class " + Quoted(entry.record->name) + ": field " + Quoted(name) +
                    " comes from both " + Quoted(m_classes[it->second].record->name) + " and " +
                    Quoted(m_classes[ref.cls].record->name));
  };
  for (const std::string& base : entry.record->bases) {
    const std::size_t b = m_byName.at(base);
    // The base's list must be complete before it is copied below.
    if (!Resolve(b, state, fault)) return false;
    for (const FieldRef& ref : m_classes[b].fields)
      if (!add(ref)) return false;
  }
  // A field that repeats an inherited name fails here, so a class cannot redeclare one.
  for (std::size_t i = 0; i < entry.record->fields.size(); ++i)
    if (!add({index, i})) return false;
  (*state)[index] = kDone;
  return true;
}

}  // namespace varnik::schemareader
