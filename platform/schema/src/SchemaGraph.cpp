#include "SchemaGraph.h"

#include <map>
#include <optional>

namespace varnik::schema {
namespace {

struct ClassRef {
  size_t file;
  const ClassRecord* record;
};
using ClassIndex = std::map<std::string, ClassRef>;

void DropFile(std::vector<FileRecord>* files, size_t index, const std::string& fault,
              const FaultSink& report) {
  report((*files)[index].path, fault);
  files->erase(files->begin() + static_cast<std::ptrdiff_t>(index));
}

// Drops the first file that repeats a class name of an earlier file.
bool DropDuplicate(std::vector<FileRecord>* files, const FaultSink& report) {
  std::map<std::string, size_t> owner;
  for (size_t f = 0; f < files->size(); ++f) {
    for (const ClassRecord& cls : (*files)[f].classes) {
      auto [it, added] = owner.emplace(cls.name, f);
      if (!added) {
        DropFile(files, f,
                 "class " + cls.name + " is already declared in " + (*files)[it->second].path,
                 report);
        return true;
      }
    }
  }
  return false;
}

ClassIndex IndexClasses(const std::vector<FileRecord>& files) {
  ClassIndex index;
  for (size_t f = 0; f < files.size(); ++f)
    for (const ClassRecord& cls : files[f].classes) index.emplace(cls.name, ClassRef{f, &cls});
  return index;
}

bool DropUnknownBase(std::vector<FileRecord>* files, const FaultSink& report) {
  ClassIndex index = IndexClasses(*files);
  for (size_t f = 0; f < files->size(); ++f) {
    for (const ClassRecord& cls : (*files)[f].classes) {
      for (const std::string& base : cls.bases) {
        if (!index.count(base)) {
          DropFile(files, f, "class " + cls.name + " names an unknown base class " + base, report);
          return true;
        }
      }
    }
  }
  return false;
}

// Depth-first search over base classes. Gives the class at which a cycle
// closes, if any. REQUIRES: every base is in the index.
enum class Mark { kNone, kOpen, kDone };
std::optional<ClassRef> FindCycle(const ClassIndex& index, const std::string& name,
                                  std::map<std::string, Mark>* marks) {
  Mark& mark = (*marks)[name];
  if (mark == Mark::kDone) return std::nullopt;
  if (mark == Mark::kOpen) return index.at(name);
  mark = Mark::kOpen;
  for (const std::string& base : index.at(name).record->bases)
    if (auto hit = FindCycle(index, base, marks)) return hit;
  (*marks)[name] = Mark::kDone;
  return std::nullopt;
}

bool DropCycle(std::vector<FileRecord>* files, const FaultSink& report) {
  ClassIndex index = IndexClasses(*files);
  std::map<std::string, Mark> marks;
  for (const FileRecord& file : *files) {
    for (const ClassRecord& cls : file.classes) {
      if (auto hit = FindCycle(index, cls.name, &marks)) {
        DropFile(files, hit->file, "class " + hit->record->name + " is its own base class", report);
        return true;
      }
    }
  }
  return false;
}

}  // namespace

void DropInconsistentFiles(std::vector<FileRecord>* files, const FaultSink& report) {
  while (DropDuplicate(files, report)) {
  }
  // Each pass drops one file; the checks start over, since a dropped file
  // can leave another with an unknown base.
  while (DropUnknownBase(files, report) || DropCycle(files, report)) {
  }
}

}  // namespace varnik::schema
