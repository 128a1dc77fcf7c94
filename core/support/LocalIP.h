#pragma once

#include <QString>
#include <functional>

// The first IPv4 address this computer's network name resolves to, or "" when the name does not
// resolve or has no IPv4 address.
QString GetLocalIP();
QString localIPFor(const QString& hostName);

// Tests look up a name of their own instead of this computer's (an empty function restores it).
void setLocalHostNameSource(std::function<QString()> source);
