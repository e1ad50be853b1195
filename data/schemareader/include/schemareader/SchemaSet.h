// The schema files of a folder taken together: what no single file can
// check (class names unique over all files, every base declared, no cycle of
// base classes, inherited fields that do not clash) and what follows from
// all of them (the tables, each class's whole list of fields).
//
// Immutable once joined; safe to read from several threads.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "schemareader/SchemaFile.h"

namespace varnik::schemareader {

// A fault found across files: the index of the file to blame in the joined
// list, and what is wrong.
struct SetFault {
  std::size_t file = 0;
  std::string text;
};

class SchemaSet {
 public:
  // One field of a class's whole list: the index of the class that declares
  // it (into classes()) and its index among that class's own fields.
  struct FieldRef {
    std::size_t cls;
    std::size_t field;
  };

  // Joins files, in the order given (file-name order for a folder). Null
  // with *fault set at the first fault: a class declared again in a later
  // file (blamed on the later file), an unknown base class, a cycle of base
  // classes, or a field name that a class gets from two classes.
  static std::unique_ptr<SchemaSet> Join(std::vector<SchemaFile> files, SetFault* fault);

  // The classes point into the files the set holds.
  SchemaSet(const SchemaSet&) = delete;
  SchemaSet& operator=(const SchemaSet&) = delete;

  const std::vector<SchemaFile>& files() const { return m_files; }
  // Every class, in file order and, within a file, in declared order.
  std::size_t classCount() const { return m_classes.size(); }
  const ClassRecord& cls(std::size_t index) const { return *m_classes[index].record; }
  // The index into files() of the file that declares class index.
  std::size_t fileOf(std::size_t index) const { return m_classes[index].file; }
  // Index of the class of that name (case-sensitive), or -1.
  int FindClass(const std::string& name) const;
  // Every declared table and every table a class names, in first-seen order.
  const std::vector<std::string>& tables() const { return m_tables; }
  // The whole list of fields of class index: inherited ones first (bases in
  // declared order, depth first; a field reached along two paths once), then
  // its own.
  const std::vector<FieldRef>& fields(std::size_t index) const { return m_classes[index].fields; }
  const FieldRecord& field(const FieldRef& ref) const { return cls(ref.cls).fields[ref.field]; }

 private:
  struct Entry {
    const ClassRecord* record;
    std::size_t file;
    std::vector<FieldRef> fields;
  };
  SchemaSet() = default;
  bool IndexClasses(SetFault* fault);
  bool CheckBases(SetFault* fault) const;
  bool Resolve(std::size_t index, std::vector<int>* state, SetFault* fault);

  std::vector<SchemaFile> m_files;
  std::vector<Entry> m_classes;
  std::unordered_map<std::string, std::size_t> m_byName;
  std::vector<std::string> m_tables;
};

}  // namespace varnik::schemareader
