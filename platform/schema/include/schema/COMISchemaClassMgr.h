// The schema classes installed in one local folder: their names and base
// classes, read from the folder's schema files (data/FORMAT.md).
//
// A file that cannot be read, is not valid JSON, does not have the expected
// shape, repeats a class name, names a base class that no valid file
// declares, or takes part in a cycle of base classes is skipped whole; the
// factory's ReportFault names the file and the fault. Reading never throws.
//
// Threads: a manager and its class objects are read-only once made and may
// be read from several threads; reference counts are atomic.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class CServerFactory;

// One schema class. Reference counted: the manager holds one reference on
// each of its classes; a class holds one on each of its base classes, so a
// class stays usable after its manager is gone for as long as it is held.
class COMISchemaClass {
 public:
  COMISchemaClass(const COMISchemaClass&) = delete;
  COMISchemaClass& operator=(const COMISchemaClass&) = delete;

  void AddRef();
  // Gives back one reference; the class is destroyed with its last one.
  void Release();

  // Never null; valid while the caller holds the class.
  const char* GetName() const { return m_strName.c_str(); }
  // The table of the class's objects; empty when it has none of its own.
  const std::string& GetTableName() const { return m_strTable; }
  int GetBaseClassCount() const { return static_cast<int>(m_bases.size()); }
  // The direct base class at index (0 .. count-1, in declared order), with
  // one reference that the caller gives back with Release; null for an index
  // out of range.
  COMISchemaClass* GetBaseClass(int index) const;

 private:
  friend class COMISchemaClassMgr;
  COMISchemaClass(std::string name, std::string table);
  ~COMISchemaClass();

  std::string m_strName;
  std::string m_strTable;
  std::vector<COMISchemaClass*> m_bases;  // one reference each
  std::atomic<long> m_nRefs{1};
};

class COMISchemaClassMgr {
 public:
  // Class name and class object (borrowed from the manager).
  using value_type = std::pair<std::string, COMISchemaClass*>;
  using iterator = std::vector<value_type>::const_iterator;

  // The manager of the classes in folder dir: every "*.json" file there, in
  // file-name order; name, when given, reads only the file of that name.
  // db joins the classes of a database and is not offered by the local
  // library: pass null (a non-null db gives null). A missing or unreadable
  // folder gives an empty manager (and a fault). Null factory: null.
  // The manager holds a reference on the factory while it lives.
  static std::unique_ptr<COMISchemaClassMgr> NewMgr(CServerFactory* factory, const char* dir,
                                                    const char* name = nullptr,
                                                    const void* db = nullptr);

  COMISchemaClassMgr(const COMISchemaClassMgr&) = delete;
  COMISchemaClassMgr& operator=(const COMISchemaClassMgr&) = delete;
  ~COMISchemaClassMgr();

  // Every class, in file-name order and, within a file, in declared order.
  iterator begin() const { return m_classes.begin(); }
  iterator end() const { return m_classes.end(); }
  size_t size() const { return m_classes.size(); }

 private:
  explicit COMISchemaClassMgr(CServerFactory* factory);

  CServerFactory* m_pFactory;
  std::vector<value_type> m_classes;
};
