// A small schema for the server's tests, written to a temporary folder, and
// helpers to build object bodies.
#pragma once

#include <string>

#include "core/SchemaIndex.h"
#include "varnik.pb.h"

namespace varnik::server::test {

// A temporary folder, removed with everything in it when destroyed.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::string& path() const { return m_path; }
  std::string File(const std::string& name) const { return m_path + "/" + name; }
  void Write(const std::string& name, const std::string& text) const;

 private:
  std::string m_path;
};

// Tables hosts, groups, spare (no class). Classes: base {comment="none",
// color="green" of {red,green,blue}}; tagged : base {label}; host : base,
// tagged, table hosts {port number=0 of 1~65535, count unumber, big
// number64, ubig unumber64, enabled boolean=true, nat owned of
// {nat_settings,NULL} (default nat_settings), group reference of
// {group,NULL}, tags string container, rules ordered owned of {rule}};
// nat_settings {method="hide", addrs string container}; rule {action, inner
// owned of any class}; group : base, table groups {members reference
// container of {base}: hosts and groups, never null}.
std::string FixtureSchemaJson();
// Writes FixtureSchemaJson() as "schema.json" into dir.
void WriteFixtureSchema(const TempDir& dir);
// The fixture schema, loaded.
const SchemaIndex& FixtureSchema();

varnik::v1::Value Str(const std::string& s);
varnik::v1::FieldValue Field(const std::string& name, const varnik::v1::Value& value);

}  // namespace varnik::server::test
