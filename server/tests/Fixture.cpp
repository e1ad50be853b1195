/*
 * Supplies the server tests with a temporary folder, a small schema and builders for object
 * fields. FixtureSchema writes the JSON into a folder of its own, loads it from there and keeps
 * the resulting index for the rest of the run, so all tests in a program share one read-only
 * schema.
 */
#include "Fixture.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>

#include "core/SchemaLoader.h"

namespace varnik::server::test {

TempDir::TempDir() {
  // mkdtemp replaces the six X's in place, so the string must be writable and must end with them.
  std::string pattern = (std::filesystem::temp_directory_path() / "varnik-srv-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  m_path = pattern;
}

TempDir::~TempDir() {
  // With an error code remove_all reports failure instead of throwing, which a destructor must not
  // do.
  std::error_code ec;
  std::filesystem::remove_all(m_path, ec);
}

void TempDir::Write(const std::string& name, const std::string& text) const {
  // The stream is a temporary, closed at the end of the statement, so the text can be read back
  // once this returns. An existing file is replaced.
  std::ofstream(File(name), std::ios::binary) << text;
}

// The class host reaches base twice, directly and through tagged, so loading it also exercises a
// shared base.
std::string FixtureSchemaJson() {
  return R"({
  "tables": ["hosts", "groups", "spare"],
  "classes": [
    {"name": "base", "fields": [
      {"name": "comment", "type": 1, "default": "none", "description": "free text"},
      {"name": "color", "type": 1, "valid_values": "{red,green,blue}", "default": "green"}]},
    {"name": "tagged", "bases": ["base"], "fields": [{"name": "label", "type": 1}]},
    {"name": "host", "bases": ["base", "tagged"], "table": "hosts", "fields": [
      {"name": "port", "type": 2, "valid_values": "1~65535", "default": 0},
      {"name": "count", "type": 3},
      {"name": "big", "type": 4, "default": "-9000000000"},
      {"name": "ubig", "type": 5},
      {"name": "enabled", "type": 6, "default": true},
      {"name": "nat", "type": 7, "valid_values": "{nat_settings,NULL}",
       "default": {"class": "nat_settings"}},
      {"name": "group", "type": 8, "valid_values": "{group,NULL}",
       "default": {"table": "groups", "name": "all"}},
      {"name": "tags", "type": 1, "container": "container"},
      {"name": "rules", "type": 7, "container": "ordered", "valid_values": "{rule}"}]},
    {"name": "nat_settings", "fields": [
      {"name": "method", "type": 1, "default": "hide"},
      {"name": "addrs", "type": 1, "container": "container"}]},
    {"name": "rule", "fields": [
      {"name": "action", "type": 1},
      {"name": "inner", "type": 7}]},
    {"name": "group", "bases": ["base"], "table": "groups", "fields": [
      {"name": "members", "type": 8, "container": "container", "valid_values": "{base}"}]}
  ]
})";
}

void WriteFixtureSchema(const TempDir& dir) { dir.Write("schema.json", FixtureSchemaJson()); }

const SchemaIndex& FixtureSchema() {
  // Built on the first call. If loading throws, the static stays unset and the next call tries
  // again.
  static const std::unique_ptr<SchemaIndex> index = [] {
    // The folder is needed only while loading and is gone when the lambda returns; the index does
    // not read it later.
    TempDir dir;
    WriteFixtureSchema(dir);
    varnik::v1::Schema schema;
    Status s = LoadSchemaDir(dir.path(), &schema);
    if (!s.ok()) throw std::runtime_error(s.ToString());
    return std::make_unique<SchemaIndex>(schema);
  }();
  return *index;
}

varnik::v1::Value Str(const std::string& s) {
  varnik::v1::Value v;
  v.set_str(s);
  return v;
}

varnik::v1::FieldValue Field(const std::string& name, const varnik::v1::Value& value) {
  varnik::v1::FieldValue f;
  f.set_field(name);
  *f.mutable_value() = value;
  return f;
}

}  // namespace varnik::server::test
