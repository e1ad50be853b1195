/*
 * Turns a folder of schema files into one wire-form Schema message. ReadFiles lists and reads the
 * files, SchemaSet::Join merges them into one set, and MakeField converts each declared field,
 * checking its default against the joined classes and tables. The converted fields are then copied
 * into each class that lists them, so a field is parsed once however many classes share it. The
 * steps must keep this order: defaults can name classes and tables from another file, so they can
 * be checked only after the join.
 */
#include "core/SchemaLoader.h"

#include <set>
#include <vector>

#include "core/ValueJson.h"
#include "schemareader/SchemaFile.h"
#include "schemareader/SchemaSet.h"

namespace varnik::server {

namespace fs = std::filesystem;
namespace reader = varnik::schemareader;

namespace {

Status Bad(const std::string& file, const std::string& what) {
  return Status(VORN_E_INVALIDARG, file + ": " + what);
}

// There is no default case, so kNone and a value outside the enumerators both end at
// CONTAINER_NONE.
varnik::v1::ContainerKind WireContainer(reader::Container container) {
  switch (container) {
    case reader::Container::kUnordered:
      return varnik::v1::CONTAINER_UNORDERED;
    case reader::Container::kOrdered:
      return varnik::v1::CONTAINER_ORDERED;
    case reader::Container::kNone:
      break;
  }
  return varnik::v1::CONTAINER_NONE;
}

// The wire form of one declared field; the default is parsed by its type,
// and an owned default must name a known class, a reference default a known
// table.
Status MakeField(const reader::SchemaSet& set, const std::set<std::string>& tables,
                 const reader::ClassRecord& cls, const reader::FieldRecord& field,
                 const std::string& file, varnik::v1::FieldDef* out) {
  out->set_name(field.name);
  out->set_field_type(field.type);
  out->set_container(WireContainer(field.container));
  out->set_valid_values(field.validValues);
  out->set_description(field.description);
  // default_value stays unset here, which lets readers tell "no default" from a default of zero
  // through has_default_value().
  if (!field.hasDefault) return Status::Ok();
  const std::string where = "class '" + cls.name + "' field '" + field.name + "': ";
  Status s = ElementFromJson(nullptr, field.type, field.defaultValue, out->mutable_default_value());
  if (!s.ok()) return Bad(file, where + "bad default: " + s.message());
  const auto& d = out->default_value();
  // FindClass gives a negative index for a class the joined set does not hold.
  if (d.has_owned() && set.FindClass(d.owned().class_name()) < 0)
    return Bad(file, where + "default of unknown class '" + d.owned().class_name() + "'");
  if (d.has_reference() && !tables.count(d.reference().table()))
    return Bad(file, where + "default refers to unknown table '" + d.reference().table() + "'");
  return Status::Ok();
}

Status ReadFiles(const fs::path& dir, std::vector<reader::SchemaFile>* files) {
  std::vector<fs::path> paths;
  std::string fault;
  if (!reader::ListSchemaFiles(dir, &paths, &fault))
    return Status(VORN_E_INVALIDARG, dir.string() + ": " + fault);
  if (paths.empty()) return Status(VORN_E_INVALIDARG, dir.string() + ": no schema files (*.json)");
  // One slot per path, in the listing's order, so an index into files is also an index into paths.
  files->resize(paths.size());
  for (size_t i = 0; i < paths.size(); ++i)
    if (!reader::ReadSchemaFile(paths[i], &(*files)[i], &fault))
      return Bad(paths[i].filename().string(), fault);
  return Status::Ok();
}

}  // namespace

Status LoadSchemaDir(const fs::path& dir, varnik::v1::Schema* out) {
  std::vector<reader::SchemaFile> files;
  VARNIK_RETURN_IF_ERROR(ReadFiles(dir, &files));
  // Taken before files is moved into Join: both fault.file and fileOf give file indexes that are
  // turned into names afterwards.
  std::vector<std::string> names;
  for (const auto& file : files) names.push_back(file.path.filename().string());
  reader::SetFault fault;
  auto set = reader::SchemaSet::Join(std::move(files), &fault);
  if (!set) return Bad(names[fault.file], fault.text);

  const std::set<std::string> tables(set->tables().begin(), set->tables().end());
  // Each declared field once in its wire form, indexed as the set's FieldRefs.
  std::vector<std::vector<varnik::v1::FieldDef>> declared(set->classCount());
  // Every class is converted before any is written out, because a class's FieldRefs can point at
  // fields declared by other classes.
  for (size_t c = 0; c < set->classCount(); ++c) {
    const reader::ClassRecord& cls = set->cls(c);
    declared[c].resize(cls.fields.size());
    for (size_t f = 0; f < cls.fields.size(); ++f)
      VARNIK_RETURN_IF_ERROR(
          MakeField(*set, tables, cls, cls.fields[f], names[set->fileOf(c)], &declared[c][f]));
  }
  // Comes after the last early return, so a failed load does not reach the caller's message.
  out->Clear();
  for (size_t c = 0; c < set->classCount(); ++c) {
    const reader::ClassRecord& cls = set->cls(c);
    auto* def = out->add_classes();
    def->set_name(cls.name);
    for (const auto& base : cls.bases) def->add_bases(base);
    def->set_table(cls.table);
    // A ref of class 0, field 2 copies declared[0][2]; the copy leaves the original for other
    // classes that refer to it.
    for (const auto& ref : set->fields(c)) *def->add_fields() = declared[ref.cls][ref.field];
  }
  for (const auto& table : set->tables()) out->add_tables(table);
  return Status::Ok();
}

}  // namespace varnik::server
