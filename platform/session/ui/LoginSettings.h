// What the login remembers between runs, in the user settings: the last
// server and administrator name and the recently used servers (most recent
// first). Never the password.
#pragma once

#include <QString>
#include <QStringList>

namespace login_settings {

inline constexpr int kMaxRecentServers = 8;

QString LastServer();
QString LastAdministrator();
QStringList RecentServers();

// Records a successful login: server becomes the last and the most recent
// one (an earlier entry of the same text moves to the front).
void Remember(const QString& server, const QString& administrator);

}  // namespace login_settings
