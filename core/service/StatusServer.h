#pragma once

#include "core/service/ServiceSettings.h"
#include "core/service/StatusReport.h"

#include <QAbstractHttpServer>
#include <memory>
#include <optional>

class CountingStation;
class TodayCounts;

// The read-only status API and live page of a counting station over HTTP. On a loopback address
// anyone on the machine may read; on any other address every request needs the bearer token.
class StatusServer : public QAbstractHttpServer {
    Q_OBJECT

public:
    StatusServer(const CountingStation& station, ServiceSettings settings, QObject* parent = nullptr);
    ~StatusServer() override;

    // Listens as the settings say; the reason when it cannot.
    std::optional<QString> start();
    quint16 port() const { return m_port; }

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override;
    void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override;

private:
    bool authorized(const QHttpServerRequest& request) const;
    void countBookedLines(int lines);

    const CountingStation& m_station;
    ServiceSettings m_settings;
    std::unique_ptr<TodayCounts> m_todayCounts;
    StatusReport::ServiceCounters m_counters;
    quint16 m_port = 0;
};

// Takes the same time whatever the given text, so an answer's timing tells nothing about how much
// of a guessed secret was right.
bool sameSecret(const QByteArray& given, const QByteArray& expected);
