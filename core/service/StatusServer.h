#pragma once

#include "core/service/ServiceSettings.h"
#include "core/service/StationSnapshot.h"

#include <QObject>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>

class CountingStation;
class HttpServer;
class LastYearVisitors;
struct HttpRequest;
struct HttpResponse;

// The read-only status API and live page of a counting station over HTTP. On a loopback address
// anyone on the machine may read; on any other address every request needs the bearer token.
// Requests are answered on the HTTP server's thread from a snapshot of the station, taken on the
// station's thread when something changed, so no client can delay a poll.
class StatusServer : public QObject {
    Q_OBJECT

public:
    StatusServer(const CountingStation& station, ServiceSettings settings, QObject* parent = nullptr);
    ~StatusServer() override;

    // Listens as the settings say; the reason when it cannot.
    std::optional<QString> start();
    quint16 port() const { return m_port; }

private:
    HttpResponse answer(const HttpRequest& request);
    HttpResponse answerFromSnapshot(const QByteArray& path, const StationSnapshot& station);
    bool authorized(const HttpRequest& request) const;
    std::shared_ptr<const StationSnapshot> currentSnapshot();
    void takeStationSnapshot();
    void countBookedLines(int lines);

    const CountingStation& m_station;
    ServiceSettings m_settings;
    qint64 m_offlineLinesBooked = 0;
    std::unique_ptr<LastYearVisitors> m_lastYear; // used on the server's thread
    std::unique_ptr<HttpServer> m_http;
    quint16 m_port = 0;

    std::mutex m_snapshotMutex;
    std::condition_variable m_snapshotTaken;
    std::shared_ptr<const StationSnapshot> m_snapshot;
    qint64 m_snapshotAtMs = 0;
    quint64 m_snapshotChange = 0; // of m_changes when it was taken
    bool m_snapshotAsked = false;
    std::atomic<quint64> m_changes{0};
    bool m_stopping = false;
};

// Takes the same time whatever the given text, so an answer's timing tells nothing about how much
// of a guessed secret was right.
bool sameSecret(const QByteArray& given, const QByteArray& expected);
