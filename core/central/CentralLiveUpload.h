#pragma once

#include "core/central/StoreLiveState.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QString>
#include <optional>

// The store's report to the central server beside its counts: that it is alive (filialmeldung,
// the server's time of the report) and, when the station gives them, its terminals' states
// (terminalzustaende) and floors' occupancy (etagenbelegung). Latest state wins: rows are upserts
// keyed by store and terminal or floor, so a repeated report changes nothing. Rows that changed
// go with the next report, all of them once a minute and after a new connection, replacing what
// the server held for the store.
class CentralLiveUpload {
public:
    explicit CentralLiveUpload(QString store) : m_store(std::move(store)) {}

    void setState(const StoreLiveState& state) { m_state = state; }
    // The next report rewrites every row of the store.
    void connectionLost() { m_sent.reset(); }

    // One central transaction; asOf is the station's time of the state. The server's or libpq's
    // reason on failure, else an empty text.
    QString send(QSqlDatabase& db, const QDateTime& asOf);

    static constexpr qint64 fullReportMs = 60000;

private:
    bool needsFull() const;
    bool writeAll(QSqlDatabase& db, const QDateTime& asOf, QString& error);
    bool writeChanged(QSqlDatabase& db, const QDateTime& asOf, QString& error);
    bool writeTerminal(QSqlDatabase& db, const StoreLiveState::Terminal& terminal, const QDateTime& asOf,
                       QString& error);
    bool writeFloor(QSqlDatabase& db, const StoreLiveState::Floor& floor, const QDateTime& asOf, QString& error);

    QString m_store;
    std::optional<StoreLiveState> m_state; // none: the station gives none (the heartbeat only)
    std::optional<StoreLiveState> m_sent;  // what the server holds, as far as known
    QElapsedTimer m_sinceFull;
};
