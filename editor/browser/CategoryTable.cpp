/*
 * Finds the category row for a table name by searching the comma-separated lists of a constant
 * array from the top. Array order matters twice: the position is the result handed to callers, and
 * the earliest match wins.
 */
#include "browser/CategoryTable.h"

#include <QList>
#include <QStringView>

// Row numbers are array positions, so the catch-all has to stay last, at 19 - 1 = 18. A surplus
// row fails to compile, but a missing one leaves an entry with null strings at the end.
const CategoryRow g_categoryRows[kCategoryRowCount] = {
    {"Network Objects", "network_objects,address_ranges,network_groups,dynamic_objects,domains"},
    {"Services", "services,service_groups,protocols,port_ranges"},
    {"Resources", "resources,uri_filters,mail_resources,file_transfer_resources"},
    {"Users and Groups", "users,userdefaults,user_groups,user_templates"},
    {"Administrators", "administrators,admin_groups,permission_profiles"},
    {"Time Objects", "times,time_groups,schedules"},
    {"Policies", "policies,policy_packages,rule_bases,nat_rules,rule_sections"},
    {"VPN", "vpn_communities,vpn_tunnels,ike_proposals,vpn_sites"},
    {"Certificates", "certificates,certificate_authorities,revocation_lists,key_stores"},
    {"Authentication Servers", "auth_servers,radius_servers,ldap_servers,tacacs_servers"},
    {"Gateways and Clusters", "gateways,clusters,cluster_members,interfaces,routes"},
    {"Logging and Alerts", "log_servers,log_profiles,alert_commands,tracking_options"},
    {"Quality of Service", "qos_policies,qos_classes,bandwidth_limits"},
    {"Global Properties", "properties,global_settings,setup,install_targets"},
    {"Licenses", "licenses,license_repository,contracts"},
    {"Automation", "scripts,scheduled_tasks"},
    {"Endpoints", "endpoints,endpoint_groups,end_point_status,robo_end_point_statuses"},
    {"Threat Prevention",
     "threat_profiles,protections,malware_settings,url_categories,applications"},
    {"Other", ""},
};

// Compares whole names: "rules" does not match "nat_rules". A blank after a comma would become
// part of the name and prevent the match.
static bool ListHolds(const char* list, const QString& tableName) {
  const QString tables = QString::fromLatin1(list);
  // The pieces are views into the local string, which therefore has to outlive the loop.
  for (QStringView name : QStringView(tables).split(u',')) {
    if (name.compare(tableName, Qt::CaseInsensitive) == 0) return true;
  }
  return false;
}

int FindCategoryRow(const QString& tableName) {
  // "NAT_Rules" passes rows 0 to 5 and returns 6, the "Policies" row.
  for (int row = 0; row < kCatchAllRow; ++row) {
    if (ListHolds(g_categoryRows[row].m_pszTables, tableName)) return row;
  }
  if (tableName == QLatin1String("users") || tableName == QLatin1String("userdefaults")) return -1;
  return kCatchAllRow;
}
