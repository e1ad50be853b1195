/*
 * Reads the schema classes into one global map and uses it to widen class lists. A class object
 * knows its bases, while the map needs the opposite direction, so the walk goes from each class up
 * through its bases and adds the class to the entry of each. BuildSchemaCatalogue has to run
 * before ExpandClassList is of use: with an empty map, all names but "NULL" are dropped.
 */
#include "database/SchemaCatalogue.h"

#include <QRegularExpression>
#include <filesystem>
#include <system_error>
#include <vector>

#include "database/InstalledData.h"
#include "schema/COMISchemaClassMgr.h"
#include "schema/CServerFactory.h"

namespace {

std::map<std::string, std::string> g_mapSchemaCatalogue;

// The error code overload reports a missing or unreadable folder without throwing, and both count
// as having no entries.
bool FolderHasEntries(const char* dir) {
  std::error_code ec;
  std::filesystem::directory_iterator it(dir, ec);
  return !ec && it != std::filesystem::directory_iterator();
}

void AppendDerived(const std::string& base, const std::string& derived) {
  auto [it, added] = g_mapSchemaCatalogue.emplace(base, derived);
  if (!added) it->second += "," + derived;
}

// Depth first: each base, then that base's own bases.
void AddToBases(COMISchemaClass* cls, const std::string& derived) {
  for (int i = 0; i < cls->GetBaseClassCount(); ++i) {
    COMISchemaClass* base = cls->GetBaseClass(i);
    if (!base) continue;
    AppendDerived(base->GetName(), derived);
    AddToBases(base, derived);
    base->Release();
  }
}

void FillFrom(CServerFactory* factory, const std::string& dir) {
  auto mgr = COMISchemaClassMgr::NewMgr(factory, dir.c_str());
  if (!mgr) return;
  std::vector<COMISchemaClassMgr::value_type> classes;
  classes.reserve(mgr->size());
  for (auto it = mgr->begin(); it != mgr->end(); ++it) classes.push_back(*it);

  // The first loop gives each class an entry that starts with its own name, which the second loop
  // then appends to. With B derived from A, the entries go from "A" and "B" to "A,B" and "B".
  for (const auto& [name, cls] : classes) g_mapSchemaCatalogue.emplace(name, name);
  for (const auto& [name, cls] : classes) AddToBases(cls, name);
}

}  // namespace

QString SchemaCatalogueFolder() {
  if (FolderHasEntries(kSchemaCatalogueDir)) return QString::fromLatin1(kSchemaCatalogueDir);
  const QString installed = FindInstalledData(QStringLiteral("schema"));
  return installed.isEmpty() ? QString() : installed + QLatin1Char('/');
}

void BuildSchemaCatalogue() {
  g_mapSchemaCatalogue.clear();
  CServerFactory* factory = new CServerFactory;
  factory->AddRef();
  const std::string dir = SchemaCatalogueFolder().toStdString();
  if (!dir.empty() && FolderHasEntries(dir.c_str())) FillFrom(factory, dir);
  factory->Release();
}

QString ExpandClassList(const QString& text) {
  static const QRegularExpression kDropped(QStringLiteral("[*<>{}]"));
  QString names = text;
  names.remove(kDropped);
  QStringList pieces;
  // With "A,B" stored for A, the text "{A,NULL}" becomes "A,B,NULL".
  for (const QString& name : names.split(u',', Qt::SkipEmptyParts)) {
    if (name == u"NULL") {
      pieces.append(name);
      continue;
    }
    auto it = g_mapSchemaCatalogue.find(name.toStdString());
    if (it != g_mapSchemaCatalogue.end()) pieces.append(QString::fromStdString(it->second));
  }
  return pieces.join(u',');
}

const std::map<std::string, std::string>& GetSchemaCatalogue() { return g_mapSchemaCatalogue; }
