/*
 * Loads a schema folder through the shared schema reader and indexes the result for the generator.
 * Load reads the files, joins them into one set, and hands that set to the constructor, which
 * resolves fields and inverts the base links. The set stays owned by the Schema because the class
 * records point into it.
 */
#include "Schema.h"

#include <algorithm>
#include <cctype>

namespace varnik::generator {
namespace {

// The unsigned char parameter matters: tolower is undefined for negative values, which a plain
// char above 127 can be.
std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

bool Fail(std::string* error, const std::string& text) {
  if (error) *error = text;
  return false;
}

bool ReadFiles(const std::filesystem::path& dir, std::vector<schemareader::SchemaFile>* files,
               std::string* error) {
  std::vector<std::filesystem::path> paths;
  std::string fault;
  if (!schemareader::ListSchemaFiles(dir, &paths, &fault))
    return Fail(error, dir.string() + ": " + fault);
  files->resize(paths.size());
  for (std::size_t i = 0; i < paths.size(); ++i)
    if (!schemareader::ReadSchemaFile(paths[i], &(*files)[i], &fault))
      return Fail(error, paths[i].filename().string() + ": " + fault);
  return true;
}

}  // namespace

std::unique_ptr<Schema> Schema::Load(const std::filesystem::path& dir, std::string* error) {
  std::vector<schemareader::SchemaFile> files;
  if (!ReadFiles(dir, &files, error)) return nullptr;
  // Join takes the files by move, so their names are copied first; fault.file indexes this list.
  std::vector<std::string> names;
  for (const auto& file : files) names.push_back(file.path.filename().string());
  schemareader::SetFault fault;
  auto set = schemareader::SchemaSet::Join(std::move(files), &fault);
  if (!set) {
    Fail(error, names[fault.file] + ": " + fault.text);
    return nullptr;
  }
  return std::unique_ptr<Schema>(new Schema(std::move(set)));
}

Schema::Schema(std::unique_ptr<schemareader::SchemaSet> set) : set_(std::move(set)) {
  const std::size_t count = set_->classCount();
  classes_.resize(count);
  derived_.assign(count, {});
  for (std::size_t i = 0; i < count; ++i) {
    const auto& record = set_->cls(i);
    classes_[i].name = record.name;
    classes_[i].table = record.table;
    // These pointers refer to records inside set_, so they are valid just as long as it lives
    // unchanged.
    for (const auto& ref : set_->fields(i)) classes_[i].fields.push_back(&set_->field(ref));
    // Relies on Join having refused unknown bases: FindClass would give -1, a huge index after the
    // cast.
    for (const auto& base : record.bases)
      derived_[static_cast<std::size_t>(set_->FindClass(base))].push_back(static_cast<int>(i));
  }
}

int Schema::FindTable(const std::string& name) const {
  const std::string wanted = Lower(name);
  const auto& names = tables();
  for (std::size_t i = 0; i < names.size(); ++i)
    if (Lower(names[i]) == wanted) return static_cast<int>(i);
  return -1;
}

// Breadth first: out is both result and work queue, growing while it is scanned. If B and C derive
// from A and D from both, A yields A, B, C, D, and the second D is dropped.
std::vector<int> Schema::SelfAndDerived(int cls) const {
  std::vector<int> out{cls};
  for (std::size_t i = 0; i < out.size(); ++i)
    for (int d : derived_[out[i]])
      if (std::find(out.begin(), out.end(), d) == out.end()) out.push_back(d);
  return out;
}

}  // namespace varnik::generator
