#include "schema/COMISchemaClassMgr.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <system_error>

#include "SchemaFile.h"
#include "SchemaGraph.h"
#include "schema/CServerFactory.h"

namespace fs = std::filesystem;
using varnik::schema::FileRecord;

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

// The schema files to read, in file-name order.
std::vector<fs::path> ListSchemaFiles(const fs::path& dir, const char* name,
                                      CServerFactory* factory) {
  std::vector<fs::path> paths;
  if (name) {
    paths.push_back(dir / name);
    return paths;
  }
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  if (ec) {
    factory->ReportFault(dir.string(), "cannot read the folder: " + ec.message());
    return paths;
  }
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) {
      factory->ReportFault(dir.string(), "cannot read the folder: " + ec.message());
      break;
    }
    const fs::path& path = it->path();
    std::error_code typeError;
    if (path.extension() == ".json" && it->is_regular_file(typeError)) paths.push_back(path);
  }
  std::sort(paths.begin(), paths.end(),
            [](const fs::path& a, const fs::path& b) { return a.filename() < b.filename(); });
  return paths;
}

std::vector<FileRecord> ReadSchemaFiles(const std::vector<fs::path>& paths,
                                        CServerFactory* factory) {
  std::vector<FileRecord> files;
  for (const fs::path& path : paths) {
    FileRecord file;
    std::string fault;
    if (varnik::schema::ReadSchemaFile(path, &file, &fault))
      files.push_back(std::move(file));
    else
      factory->ReportFault(path.string(), fault);
  }
  return files;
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

  std::vector<FileRecord> files = ReadSchemaFiles(ListSchemaFiles(dir, name, factory), factory);
  varnik::schema::DropInconsistentFiles(
      &files, [factory](const std::string& file, const std::string& fault) {
        factory->ReportFault(file, fault);
      });

  std::map<std::string, COMISchemaClass*> byName;
  for (const FileRecord& file : files) {
    for (const auto& record : file.classes) {
      auto* cls = new COMISchemaClass(record.name, record.table);
      mgr->m_classes.emplace_back(record.name, cls);
      byName.emplace(record.name, cls);
    }
  }
  // Every base is known here: inconsistent files are gone.
  size_t next = 0;
  for (const FileRecord& file : files) {
    for (const auto& record : file.classes) {
      COMISchemaClass* cls = mgr->m_classes[next++].second;
      for (const std::string& base : record.bases) {
        COMISchemaClass* baseClass = byName.at(base);
        baseClass->AddRef();
        cls->m_bases.push_back(baseClass);
      }
    }
  }
  return mgr;
}
