#include "schema/COMISchemaClassMgr.h"

#include <filesystem>

#include "schema/CServerFactory.h"
#include "schemareader/SchemaFile.h"
#include "schemareader/SchemaSet.h"

namespace fs = std::filesystem;

// ------------------------------------------------------------------ class objects

COMISchemaClass::COMISchemaClass(std::string name, std::string table)
    : m_strName(std::move(name)), m_strTable(std::move(table)) {}

COMISchemaClass::~COMISchemaClass() {
  for (COMISchemaClass* base : m_bases) base->Release();
}

void COMISchemaClass::AddRef() { ++m_nRefs; }

void COMISchemaClass::Release() {
  if (--m_nRefs == 0) delete this;
}

COMISchemaClass* COMISchemaClass::GetBaseClass(int index) const {
  if (index < 0 || index >= GetBaseClassCount()) return nullptr;
  COMISchemaClass* base = m_bases[static_cast<size_t>(index)];
  base->AddRef();
  return base;
}

// ------------------------------------------------------------------ reading the folder

namespace {

namespace reader = varnik::schemareader;

// The schema files to read, in file-name order.
std::vector<fs::path> ListFiles(const fs::path& dir, const char* name, CServerFactory* factory) {
  if (name) return {dir / name};
  std::vector<fs::path> paths;
  std::string fault;
  if (!reader::ListSchemaFiles(dir, &paths, &fault)) factory->ReportFault(dir.string(), fault);
  return paths;
}

// The files that are valid on their own; each other one is reported.
std::vector<reader::SchemaFile> ReadFiles(const std::vector<fs::path>& paths,
                                          CServerFactory* factory) {
  std::vector<reader::SchemaFile> files;
  for (const fs::path& path : paths) {
    reader::SchemaFile file;
    std::string fault;
    if (reader::ReadSchemaFile(path, &file, &fault))
      files.push_back(std::move(file));
    else
      factory->ReportFault(path.string(), fault);
  }
  return files;
}

// Unlike the server, the local library reads what it can: the file a fault
// across files is blamed on is reported and left out, and the rest is
// joined again, since a file left out can leave another with an unknown
// base. Ends, at the latest, with no file.
std::unique_ptr<reader::SchemaSet> JoinSkippingFaults(std::vector<reader::SchemaFile> files,
                                                      CServerFactory* factory) {
  for (;;) {
    reader::SetFault fault;
    if (auto set = reader::SchemaSet::Join(files, &fault)) return set;
    factory->ReportFault(files[fault.file].path.string(), fault.text);
    files.erase(files.begin() + static_cast<std::ptrdiff_t>(fault.file));
  }
}

}  // namespace

// ------------------------------------------------------------------ manager

COMISchemaClassMgr::COMISchemaClassMgr(CServerFactory* factory) : m_pFactory(factory) {
  m_pFactory->AddRef();
}

COMISchemaClassMgr::~COMISchemaClassMgr() {
  for (const value_type& entry : m_classes) entry.second->Release();
  m_pFactory->Release();
}

std::unique_ptr<COMISchemaClassMgr> COMISchemaClassMgr::NewMgr(CServerFactory* factory,
                                                               const char* dir, const char* name,
                                                               const void* db) {
  if (!factory || !dir || db) return nullptr;
  std::unique_ptr<COMISchemaClassMgr> mgr(new COMISchemaClassMgr(factory));

  auto set = JoinSkippingFaults(ReadFiles(ListFiles(dir, name, factory), factory), factory);
  for (size_t i = 0; i < set->classCount(); ++i) {
    const reader::ClassRecord& record = set->cls(i);
    mgr->m_classes.emplace_back(record.name, new COMISchemaClass(record.name, record.table));
  }
  for (size_t i = 0; i < set->classCount(); ++i) {
    COMISchemaClass* cls = mgr->m_classes[i].second;
    for (const std::string& base : set->cls(i).bases) {
      COMISchemaClass* baseClass = mgr->m_classes[static_cast<size_t>(set->FindClass(base))].second;
      baseClass->AddRef();
      cls->m_bases.push_back(baseClass);
    }
  }
  return mgr;
}
