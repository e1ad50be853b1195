// A small hand-built schema for tests that need no server: one table, a
// base class, a derived class with a field of every kind, and an owned class
// that itself holds a container.
#pragma once

#include <string>

#include "varnik.pb.h"

namespace varnik::vorn::testing {

// Appends a field and returns it so that the caller can chain a default or valid values onto it.
// The message stays owned by cls. The type is a bare number; by what the value model tests expect,
// 1 is string, 2 number, 3 unumber, 4 number64, 5 unumber64, 6 boolean, 7 owned, 8 reference and 9
// link.
inline varnik::v1::FieldDef* AddField(varnik::v1::ClassDef* cls, const std::string& name, int type,
                                      varnik::v1::ContainerKind kind = varnik::v1::CONTAINER_NONE) {
  varnik::v1::FieldDef* f = cls->add_fields();
  f->set_name(name);
  f->set_field_type(type);
  f->set_container(kind);
  f->set_description("about " + name);
  return f;
}

inline varnik::v1::Schema MakeTestSchema() {
  namespace v1 = varnik::v1;
  v1::Schema schema;
  schema.add_tables("hosts");
  schema.add_tables("empty_table");

  // This class gets no table, so its objects live only inside others, through listener, extra and
  // ports.
  v1::ClassDef* part = schema.add_classes();
  part->set_name("port_spec");
  AddField(part, "port", 2)->mutable_default_value()->set_number(80);
  AddField(part, "labels", 1, v1::CONTAINER_UNORDERED);

  v1::ClassDef* host = schema.add_classes();
  host->set_name("host");
  host->set_table("hosts");
  AddField(host, "comment", 1)->mutable_default_value()->set_str("none");
  // A zero default, like the false one of enabled, is reported the same way as no default at all.
  AddField(host, "count", 2)->mutable_default_value()->set_number(0);
  // Above 2147483647, so a detour through a signed 32-bit number would show. The default of big
  // likewise lies below the 32-bit range.
  AddField(host, "limit", 3)->mutable_default_value()->set_unumber(4000000000u);
  AddField(host, "big", 4)->mutable_default_value()->set_number64(-5000000000);
  AddField(host, "ubig", 5);
  AddField(host, "enabled", 6)->mutable_default_value()->set_boolean(false);
  AddField(host, "visible", 6)->mutable_default_value()->set_boolean(true);
  v1::FieldDef* listener = AddField(host, "listener", 7);
  listener->mutable_default_value()->mutable_owned()->set_class_name("port_spec");
  listener->set_valid_values("{port_spec,NULL}");
  AddField(host, "extra", 7);
  v1::FieldDef* gw = AddField(host, "gateway", 8);
  gw->mutable_default_value()->mutable_reference()->set_table("hosts");
  gw->mutable_default_value()->mutable_reference()->set_name("gw-1");
  AddField(host, "peer", 9);
  AddField(host, "tags", 1, v1::CONTAINER_UNORDERED);
  AddField(host, "ports", 7, v1::CONTAINER_ORDERED)->set_valid_values("{port_spec}");
  AddField(host, "links", 8, v1::CONTAINER_ORDERED);
  AddField(host, "numbers", 2, v1::CONTAINER_ORDERED);
  return schema;
}

}  // namespace varnik::vorn::testing
