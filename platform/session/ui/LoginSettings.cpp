/*
 * Reads and writes the login's remembered values through a short-lived QSettings opened for each
 * access, so nothing is cached between calls.
 */
#include "LoginSettings.h"

#include <QSettings>

#include "session/UserSettings.h"

namespace login_settings {
namespace {

const QString kServer = QStringLiteral("Server");
const QString kAdministrator = QStringLiteral("Administrator");
const QString kRecentServers = QStringLiteral("RecentServers");

// QSettings opened on the login's own group.
class LoginGroup {
 public:
  LoginGroup() {
    // UserSettingsGroup turns the key's backslashes into the slashes by which QSettings nests
    // groups.
    m_settings.beginGroup(UserSettingsGroup(kVarnikSettingsKey) + QStringLiteral("/Login"));
  }
  QSettings& operator*() { return m_settings; }
  QSettings* operator->() { return &m_settings; }

 private:
  QSettings m_settings;
};

}  // namespace

QString LastServer() { return LoginGroup()->value(kServer).toString(); }

QString LastAdministrator() { return LoginGroup()->value(kAdministrator).toString(); }

QStringList RecentServers() {
  QStringList servers = LoginGroup()->value(kRecentServers).toStringList();
  // An empty string equals a null QString, so blank entries go before the limit counts them.
  servers.removeAll(QString());
  return servers.mid(0, kMaxRecentServers);
}

void Remember(const QString& server, const QString& administrator) {
  QStringList recent = RecentServers();
  // Case-sensitive: Alpha and alpha stay two entries.
  recent.removeAll(server);
  recent.prepend(server);
  LoginGroup group;
  group->setValue(kServer, server);
  group->setValue(kAdministrator, administrator);
  // With eight stored, a new server makes nine and the oldest drops off.
  group->setValue(kRecentServers, recent.mid(0, kMaxRecentServers));
}

}  // namespace login_settings
