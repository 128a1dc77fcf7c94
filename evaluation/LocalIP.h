#pragma once

#include <QString>

// The first IPv4 address this computer's network name resolves to, or "" when the name does not
// resolve or has no IPv4 address.
QString GetLocalIP();
QString localIPFor(const QString& hostName);
