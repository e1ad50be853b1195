// The schema files are well formed, hold the editor's category tables, and
// use every field type, container kind and valid-values form; and the checker
// itself rejects the faults it is meant to find.
#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "SchemaChecker.h"
#include "TestData.h"

namespace varnik::datacheck {
namespace {

using nlohmann::json;

// The tables of the editor's category tree, in its order.
const char* const kCategoryTables[] = {
    "network_objects",
    "address_ranges",
    "network_groups",
    "dynamic_objects",
    "domains",
    "services",
    "service_groups",
    "protocols",
    "port_ranges",
    "resources",
    "uri_filters",
    "mail_resources",
    "file_transfer_resources",
    "users",
    "userdefaults",
    "user_groups",
    "user_templates",
    "administrators",
    "admin_groups",
    "permission_profiles",
    "times",
    "time_groups",
    "schedules",
    "policies",
    "policy_packages",
    "rule_bases",
    "nat_rules",
    "rule_sections",
    "vpn_communities",
    "vpn_tunnels",
    "ike_proposals",
    "vpn_sites",
    "certificates",
    "certificate_authorities",
    "revocation_lists",
    "key_stores",
    "auth_servers",
    "radius_servers",
    "ldap_servers",
    "tacacs_servers",
    "gateways",
    "clusters",
    "cluster_members",
    "interfaces",
    "routes",
    "log_servers",
    "log_profiles",
    "alert_commands",
    "tracking_options",
    "qos_policies",
    "qos_classes",
    "bandwidth_limits",
    "properties",
    "global_settings",
    "setup",
    "install_targets",
    "licenses",
    "license_repository",
    "contracts",
    "scripts",
    "scheduled_tasks",
    "endpoints",
    "endpoint_groups",
    "end_point_status",
    "robo_end_point_statuses",
    "threat_profiles",
    "protections",
    "malware_settings",
    "url_categories",
    "applications",
};

// GoogleTest builds a new fixture for each TEST_F, so the schema directory is read again every
// time and no test sees what another did to its checker.
class SchemaFiles : public ::testing::Test {
 protected:
  SchemaChecker checker{SchemaChecker::ReadDir(SchemaDir())};
};

TEST_F(SchemaFiles, AreWellFormed) {
  // Stops when no class was loaded, so that an empty directory cannot pass as a schema without
  // problems.
  ASSERT_FALSE(checker.classes().empty());
  EXPECT_EQ(checker.CheckSchema(), std::vector<std::string>{}) << Lines(checker.CheckSchema());
}

TEST_F(SchemaFiles, HoldEveryCategoryTableWithAConcreteClassAndSomeOthers) {
  // The tables that at least one class names as its own. A class with an empty table is left out,
  // since it gives no table any objects.
  std::set<std::string> concrete;
  for (const auto& [name, cls] : checker.classes())
    if (!cls.table.empty()) concrete.insert(cls.table);
  // Copied into a set for quick lookup below, so failures are reported in alphabetical order and
  // not in the order of the tree.
  std::set<std::string> listed(std::begin(kCategoryTables), std::end(kCategoryTables));
  for (const auto& table : listed) {
    EXPECT_TRUE(checker.HasTable(table)) << table;
    EXPECT_TRUE(concrete.count(table)) << table << " has no class with objects";
  }
  int others = 0;
  for (const auto& table : checker.tables()) {
    // The negated count is 1 for a table that is not in the category list and 0 otherwise, so the
    // sum is the number of tables outside the list.
    others += !listed.count(table);
    EXPECT_TRUE(concrete.count(table)) << table << " has no class with objects";
  }
  EXPECT_GE(others, 3) << "tables outside every category show under Other";
}

// What the editor's lists and dialogs need to meet at least once.
TEST_F(SchemaFiles, UseEveryTypeContainerAndValidValuesForm) {
  // Two tallies are filled in one pass over all fields: the type numbers met, and a label for each
  // form met. The labels are matched as whole strings against the wanted list at the end, so a
  // label changed in one place must be changed in the other too.
  std::set<int> types;
  std::set<std::string> seen;
  for (const auto& [name, cls] : checker.classes()) {
    for (const auto& f : cls.fields) {
      types.insert(f.type);
      const std::string& vv = f.valid_values;
      // A plain container may hold either kind of reference, type 8 or 9, to earn its label; the
      // ordered one below counts for type 8 alone.
      if (f.container == "container" && (f.type == 8 || f.type == 9))
        seen.insert("container of references");
      if (f.container == "ordered" && f.type == 7)
        seen.insert("ordered container of owned objects");
      if (f.container == "ordered" && f.type == 8) seen.insert("ordered container of references");
      if (f.container != "none" && cls.table.empty())
        seen.insert("owned class holding a container");
      // Reading vv[0] is in range because a string in which '~' was found is not empty. For
      // example "{-5~5}" earns "{a~b}" and also the sign label on the next line, while "0~100"
      // earns "a~b".
      if (vv.find('~') != std::string::npos) seen.insert(vv[0] == '{' ? "{a~b}" : "a~b");
      // A find result of 0 means that the text starts with "{-", so only a sign on the lower bound
      // counts: "{-5~5}" does, "{5~-5}" does not.
      if (vv.find("{-") == 0) seen.insert("bound with a sign");
      // For type 1 any text that is not empty counts as a word list; the braces themselves are not
      // looked at here.
      if (f.type == 1 && !vv.empty()) seen.insert("{a,b,c}");
      // NULL has to be the last entry and follow another one: "{a,NULL}" matches, but "{NULL,a}"
      // and "{NULL}" do not.
      if (f.type >= 7 && vv.find(",NULL}") != std::string::npos)
        seen.insert("class list with NULL");
      // A json number never equals a json boolean, so a default of false does not count as 0, nor
      // 0 as false; each needs a field of its own.
      if (f.has_default && f.default_value == json(0)) seen.insert("default 0");
      if (f.has_default && f.default_value == json(false)) seen.insert("default false");
      // Asks for a type 4 default written as a JSON string, a form that the number checks above
      // would not notice.
      if (f.has_default && f.default_value.is_string() && f.type == 4)
        seen.insert("64-bit default as text");
      if (f.has_default && f.type == 7) seen.insert("owned default");
      if (f.has_default && f.type == 8) seen.insert("reference default");
    }
  }
  // Comparing whole sets fails in both directions: when one of the nine types is used by no field,
  // and when a field has a type outside 1 to 9.
  EXPECT_EQ(types, (std::set<int>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
  for (const char* want :
       {"container of references", "ordered container of owned objects",
        "ordered container of references", "owned class holding a container", "{a~b}", "a~b",
        "bound with a sign", "{a,b,c}", "class list with NULL", "default 0", "default false",
        "64-bit default as text", "owned default", "reference default"})
    EXPECT_TRUE(seen.count(want)) << want;
}

TEST_F(SchemaFiles, HaveDeepAndDiamondInheritance) {
  int deepest = 0;
  bool diamond = false;
  for (const auto& [name, cls] : checker.classes()) {
    // Depth: the longest chain of bases; a diamond: a field reached along two paths.
    std::function<int(const std::string&)> depth = [&](const std::string& c) {
      // A class without bases has depth 0 and each step down adds one, so with c based on b and b
      // based on a, c gets 2. The recursion needs bases that form no cycle, and at() throws for a
      // base that is not a known class; CheckSchema reports both faults.
      int d = 0;
      for (const auto& b : checker.classes().at(c).bases) d = std::max(d, 1 + depth(b));
      return d;
    };
    deepest = std::max(deepest, depth(name));
    // Held in a std::function and captured by reference because the lambda has to call itself by
    // name, which a lambda stored in auto cannot do this way.
    std::function<void(const std::string&, std::multiset<std::string>&)> reach =
        [&](const std::string& c, std::multiset<std::string>& out) {
          for (const auto& b : checker.classes().at(c).bases) {
            // Adds a base once for every path that leads to it. If d has the bases b and c, and
            // both have the base a, the walk from d adds b, a, c, a.
            out.insert(b);
            reach(b, out);
          }
        };
    std::multiset<std::string> ancestors;
    reach(name, ancestors);
    // A count above 1 means that the ancestor was reached along two paths, as a is in the example
    // of b and c. This is why a multiset is used: a set would merge the two.
    for (const auto& a : ancestors) diamond |= ancestors.count(a) > 1;
  }
  EXPECT_GE(deepest, 3);
  EXPECT_TRUE(diamond);
}

// Each fixture breaks one rule; the checker must name it.
TEST(SchemaCheckerFaults, FindsBrokenSchemas) {
  // Makes a valid plain field and lets the given keys replace or extend it, so that a case spells
  // out only what it breaks. field({}) passes a null json, which must skip update() because that
  // throws for anything but an object.
  auto field = [](json extra) {
    json f = {{"name", "f"}, {"type", 1}, {"description", "d"}};
    if (!extra.is_null()) f.update(extra);
    return f;
  };
  // Wraps the fields in a schema of one class, c, with the table t. The bases default to an empty
  // array, so that cases about fields bring no inheritance with them.
  auto one_class = [](json fields, json bases = json::array()) {
    return json{
        {"classes", {{{"name", "c"}, {"table", "t"}, {"bases", bases}, {"fields", fields}}}}};
  };
  // The expected text is only a part of the checker's message, so rewording a message in the
  // checker can fail a case here. The numbers sit just past a limit: 4294967296 is 2^32, one more
  // than 32 bits can hold, and the default -6 is one below the lower bound of "{-5~5}".
  const struct {
    const char* what;
    json schema;
    const char* expected;
  } cases[] = {
      {"unknown base", one_class(json::array(), {"nobody"}), "unknown base"},
      {"cycle",
       json{{"classes",
             {{{"name", "a"}, {"bases", {"b"}}, {"fields", json::array()}},
              {{"name", "b"}, {"bases", {"a"}}, {"fields", json::array()}}}}},
       "cycle"},
      {"type 10", one_class({field({{"type", 10}})}), "type out of"},
      {"container kind", one_class({field({{"container", "bag"}})}), "container kind"},
      {"no description", one_class({field({{"description", ""}})}), "no description"},
      {"bounds reversed", one_class({field({{"type", 2}, {"valid_values", "{9~1}"}})}),
       "valid values"},
      {"bounds past the type", one_class({field({{"type", 3}, {"valid_values", "0~4294967296"}})}),
       "valid values"},
      {"unknown class in list", one_class({field({{"type", 8}, {"valid_values", "{ghost,NULL}"}})}),
       "valid values"},
      {"default not in list", one_class({field({{"valid_values", "{a,b}"}, {"default", "c"}})}),
       "not one of"},
      {"default out of bounds",
       one_class({field({{"type", 2}, {"valid_values", "{-5~5}"}, {"default", -6}})}), "outside"},
      {"default of wrong type", one_class({field({{"type", 6}, {"default", 0}})}), "not a boolean"},
      {"container with default",
       one_class({field({{"container", "container"}, {"default", json::array()}})}),
       "takes no default"},
      {"repeated field", one_class({field({}), field({})}), "twice"},
  };
  for (const auto& c : cases) {
    // The checker gets the fixture as its only document, so the real schema files have no part in
    // these cases.
    SchemaChecker checker(std::vector<json>{c.schema});
    // Searches the joined text of all problems, so a case still passes when its fixture draws
    // further messages besides the expected one.
    EXPECT_NE(Lines(checker.CheckSchema()).find(c.expected), std::string::npos)
        << c.what << ": " << Lines(checker.CheckSchema());
  }
}

// Each object breaks one rule against the real schema; the checker must name it.
TEST(SchemaCheckerFaults, FindsBadObjects) {
  SchemaChecker checker(SchemaChecker::ReadDir(SchemaDir()));
  // Makes an object of the class host_plain in its own table, so that the cases using it differ
  // only in their fields.
  auto host = [](json fields) {
    return json{
        {"table", "network_objects"}, {"name", "h"}, {"class", "host_plain"}, {"fields", fields}};
  };
  // The classes and fields named here must exist in the schema files as the cases assume. If
  // host_plain were renamed there, for instance, the cases built on it would meet an unknown class
  // and not the fault they are about. The numeric cases sit at the edges: 2147483648 is one above
  // the largest signed 32-bit value, and -1 is one below the smallest unsigned one. "12a" begins
  // with digits, so it shows that the whole text has to be a number.
  const struct {
    const char* what;
    json object;
    const char* expected;
  } cases[] = {
      {"unknown class", json{{"table", "network_objects"}, {"name", "h"}, {"class", "nope"}},
       "unknown class"},
      {"class of another table",
       json{{"table", "services"}, {"name", "h"}, {"class", "host_plain"}}, "does not belong"},
      {"unknown field", host({{"no_such", 1}}), "has no field"},
      {"word not listed", host({{"location", "moon"}}), "not one of"},
      {"string as number", host({{"ipaddr", 7}}), "not a string"},
      {"container as scalar", host({{"tags", "x"}}), "needs an array"},
      {"reference to a wrong table",
       host({{"groups", {{{"table", "services"}, {"name", "http"}}}}}), "not allowed"},
      {"owned class not allowed", host({{"nat", {{"class", "track_setting"}, {"name", ""}}}}),
       "not in"},
      {"bad owned field",
       host({{"nat", {{"class", "nat_settings"}, {"fields", {{"method", "x"}}}}}}), "not one of"},
      {"digit bound",
       host({{"interfaces", {{{"class", "interface_topology"}, {"fields", {{"mtu", 67}}}}}}}),
       "outside"},
      {"32-bit range",
       json{{"table", "network_objects"},
            {"name", "n"},
            {"class", "network"},
            {"fields", {{"mask_length", 2147483648LL}}}},
       "range"},
      {"unsigned negative",
       json{{"table", "services"},
            {"name", "s"},
            {"class", "tcp_service"},
            {"fields", {{"session_timeout", -1}}}},
       "range"},
      {"64-bit text not a number",
       json{{"table", "address_ranges"},
            {"name", "r"},
            {"class", "address_range"},
            {"fields", {{"range_size", "12a"}}}},
       "not an integer"},
  };
  // CheckObject is called without a list for references, unlike in the sample test: these cases
  // look only at the problems found in the object itself.
  for (const auto& c : cases)
    EXPECT_NE(Lines(checker.CheckObject(c.object)).find(c.expected), std::string::npos)
        << c.what << ": " << Lines(checker.CheckObject(c.object));
}

}  // namespace
}  // namespace varnik::datacheck
