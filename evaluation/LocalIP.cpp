/*
 * Looks a host name up with Qt's blocking QHostInfo, so the calling thread waits for the answer.
 */
#include "LocalIP.h"

#include <QHostAddress>
#include <QHostInfo>

QString localIPFor(const QString& hostName)
{
    // Text from the first NUL character on is dropped before surrounding spaces are trimmed.
    const QString name = hostName.section(QChar(0), 0, 0).trimmed();
    if (name.isEmpty())
        return {};
    const QHostInfo info = QHostInfo::fromName(name);
    if (info.error() != QHostInfo::NoError)
        return {};
    const auto addresses = info.addresses();
    for (const QHostAddress& address : addresses)
        if (address.protocol() == QAbstractSocket::IPv4Protocol)
            return address.toString();
    return {};
}

QString GetLocalIP()
{
    return localIPFor(QHostInfo::localHostName());
}
