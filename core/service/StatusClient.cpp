/*
 * Polls a counting service over HTTP and keeps its last good answer in memory. start() sets off a
 * timer whose ticks run refresh(), which sends one request for the terminals and one for the
 * floors. Each reply passes through answered(), then replaces its list as a whole and signals the
 * change. After a failed request the old figures stay, so a reader has to look at reachable() as
 * well.
 */
#include "core/service/StatusClient.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>
#include <QUrl>

namespace {

// A body that is no JSON array gives an empty array, which after a successful reply empties the
// list.
QJsonArray arrayOf(QNetworkReply* reply)
{
    return QJsonDocument::fromJson(reply->readAll()).array();
}

StatusClient::Terminal terminalOf(const QJsonObject& object)
{
    StatusClient::Terminal terminal;
    terminal.index = object.value(QStringLiteral("index")).toInt();
    terminal.name = object.value(QStringLiteral("name")).toString();
    terminal.address = object.value(QStringLiteral("address")).toString();
    terminal.state = object.value(QStringLiteral("state")).toString();
    // The service sends null for an unknown time; here it becomes an empty string and so an
    // invalid QDateTime.
    terminal.lastSeen = QDateTime::fromString(object.value(QStringLiteral("lastSeen")).toString(), Qt::ISODate);
    for (const QJsonValue input : object.value(QStringLiteral("inputs")).toArray())
        terminal.inputs.append({input.toObject().value(QStringLiteral("name")).toString(),
                                input.toObject().value(QStringLiteral("dayTotal")).toInteger()});
    for (const QJsonValue name : object.value(QStringLiteral("sabotage")).toArray())
        terminal.sabotage.append(name.toString());
    return terminal;
}

} // namespace

StatusClient::StatusClient(ServiceSettings settings, QObject* parent)
    : QObject(parent), m_settings(std::move(settings)), m_network(new QNetworkAccessManager(this)),
      m_timer(new QTimer(this))
{
    m_timer->setInterval(refreshMs);
    connect(m_timer, &QTimer::timeout, this, &StatusClient::refresh);
}

void StatusClient::start()
{
    refresh();
    m_timer->start();
}

QNetworkReply* StatusClient::get(const QString& path)
{
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(m_settings.address);
    url.setPort(m_settings.port);
    url.setPath(path);
    QNetworkRequest request(url);
    if (!m_settings.token.isEmpty())
        request.setRawHeader("Authorization", "Bearer " + m_settings.token.toUtf8());
    // A request that stalls for a whole interval is aborted and finishes with an error, so stalled
    // requests do not pile up.
    request.setTransferTimeout(refreshMs);
    QNetworkReply* reply = m_network->get(request);
    // deleteLater() waits for the event loop, so the readers that refresh() connects after this
    // can still use the reply.
    connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
    return reply;
}

void StatusClient::refresh()
{
    QNetworkReply* terminals = get(QStringLiteral("/api/terminals"));
    connect(terminals, &QNetworkReply::finished, this, [this, terminals] { readTerminals(terminals); });
    QNetworkReply* floors = get(QStringLiteral("/api/floors"));
    connect(floors, &QNetworkReply::finished, this, [this, floors] { readFloors(floors); });
}

bool StatusClient::answered(QNetworkReply* reply)
{
    // HTTP statuses such as 401 or 503 are errors here too, so a refused token also shows as not
    // reachable.
    const bool ok = reply->error() == QNetworkReply::NoError;
    // The first answer is news either way: a service that never answered is no healthy one.
    if (ok != m_reachable || !m_heard) {
        m_heard = true;
        m_reachable = ok;
        Q_EMIT reachableChanged(ok);
    }
    return ok;
}

void StatusClient::readTerminals(QNetworkReply* reply)
{
    if (!answered(reply))
        return;
    m_terminals.clear();
    for (const QJsonValue object : arrayOf(reply))
        m_terminals.append(terminalOf(object.toObject()));
    Q_EMIT terminalsChanged();
}

void StatusClient::readFloors(QNetworkReply* reply)
{
    if (!answered(reply))
        return;
    // The position stands for the floor: entry 0 is floor 1. The floor number in the answer is not
    // read.
    m_floorTotals.clear();
    for (const QJsonValue value : arrayOf(reply)) {
        const QJsonObject object = value.toObject();
        FloorReading reading;
        reading.raw = reading.shown = object.value(QStringLiteral("occupancy")).toInteger();
        reading.capacity = object.value(QStringLiteral("capacity")).toInt();
        reading.level = levelOf(reading.shown, reading.capacity);
        const QJsonValue balanced = object.value(QStringLiteral("balancedOccupancy"));
        const QJsonValue factor = object.value(QStringLiteral("balanceFactor"));
        // isDouble() is false for null and for a missing field alike, so a floor without a factor
        // keeps the defaults.
        if (balanced.isDouble() && factor.isDouble()) {
            reading.balanced = balanced.toInteger();
            reading.factor = BalanceFactor{factor.toDouble(), object.value(QStringLiteral("balanceDays")).toInt()};
        }
        m_floorTotals.push_back(reading);
    }
    Q_EMIT floorsChanged();
}
