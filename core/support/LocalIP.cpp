/*
 * Resolves a host name to the text of its first IPv4 address; GetLocalIP() takes the name from the
 * replaceable source when one is set, else from the system.
 */
#include "core/support/LocalIP.h"

#include <QHostAddress>
#include <QHostInfo>

namespace {
std::function<QString()> hostNameSource;
} // namespace

QString localIPFor(const QString& hostName)
{
    const QString name = hostName.section(QChar(0), 0, 0).trimmed();
    if (name.isEmpty())
        return {};
    // Blocks the calling thread until the lookup has an answer.
    const QHostInfo info = QHostInfo::fromName(name);
    if (info.error() != QHostInfo::NoError)
        return {};
    const auto addresses = info.addresses();
    for (const QHostAddress& address : addresses)
        if (address.protocol() == QAbstractSocket::IPv4Protocol)
            return address.toString();
    return {};
}

void setLocalHostNameSource(std::function<QString()> source)
{
    hostNameSource = std::move(source);
}

QString GetLocalIP()
{
    return localIPFor(hostNameSource ? hostNameSource() : QHostInfo::localHostName());
}
