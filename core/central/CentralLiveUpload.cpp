/*
 * Reports a store to the central server in one transaction per send: a heartbeat and, once
 * setState has supplied a state, terminal and floor rows. needsFull chooses between writeAll,
 * which deletes and rewrites the store's rows, and writeChanged, which upserts those differing
 * from m_sent. m_sent is the last committed state; a failed send or connectionLost clears it, and
 * that makes the next report with a state a full one.
 */
#include "core/central/CentralLiveUpload.h"

#include "core/storage/Database.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace {

// Station times go as text, as the other tables' times do: the driver could shift a QDateTime.
QString stationTime(const QDateTime& moment)
{
    return moment.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// An invalid time becomes a NULL of type text. An empty text would fail in the statement's CAST to
// timestamp.
QVariant optionalTime(const QDateTime& moment)
{
    return moment.isValid() ? QVariant(stationTime(moment)) : QVariant(QMetaType(QMetaType::QString));
}

QString reason(const QSqlError& error)
{
    const QString text = error.databaseText().trimmed();
    return text.isEmpty() ? error.text().trimmed() : text;
}

bool exec(QSqlDatabase& db, const QString& statement, const QVariantList& values, QString& error)
{
    QSqlQuery query(db);
    if (!query.prepare(statement)) {
        error = reason(query.lastError());
        return false;
    }
    bindValues(query, values);
    if (query.exec())
        return true;
    error = reason(query.lastError());
    return false;
}

// ON CONFLICT needs a unique key over (filiale, terminal) on the server; EXCLUDED is the row that
// was to be inserted.
const QString terminalUpsert = QStringLiteral(
    "INSERT INTO terminalzustaende (filiale, terminal, name, adresse, zustand, seit, stand) "
    "VALUES (?, ?, ?, ?, ?, CAST(? AS timestamp), CAST(? AS timestamp)) ON CONFLICT (filiale, terminal) DO UPDATE "
    "SET name = EXCLUDED.name, adresse = EXCLUDED.adresse, zustand = EXCLUDED.zustand, seit = EXCLUDED.seit, "
    "stand = EXCLUDED.stand");
const QString floorUpsert = QStringLiteral(
    "INSERT INTO etagenbelegung (filiale, etage, name, belegung, kapazitaet, stand) "
    "VALUES (?, ?, ?, ?, ?, CAST(? AS timestamp)) ON CONFLICT (filiale, etage) DO UPDATE SET name = EXCLUDED.name, "
    "belegung = EXCLUDED.belegung, kapazitaet = EXCLUDED.kapazitaet, stand = EXCLUDED.stand");
// gemeldet comes from the server's now() and stationszeit from the station, so a wrong station
// clock does not shift the time of the report.
const QString heartbeat = QStringLiteral(
    "INSERT INTO filialmeldung (filiale, gemeldet, stationszeit) VALUES (?, now(), CAST(? AS timestamp)) "
    "ON CONFLICT (filiale) DO UPDATE SET gemeldet = EXCLUDED.gemeldet, stationszeit = EXCLUDED.stationszeit");

// The pointer leads into rows and holds as long as that list is unchanged; null means no such
// number.
template <typename Row> const Row* numbered(const QVector<Row>& rows, int number)
{
    for (const Row& row : rows) {
        if (row.number == number)
            return &row;
    }
    return nullptr;
}

// Takes numbers as unique within a list, so equal sizes and one direction of search are enough:
// {1, 2} and {2, 1} match, {1, 2} and {1, 3} do not.
template <typename Row> bool sameNumbers(const QVector<Row>& a, const QVector<Row>& b)
{
    if (a.size() != b.size())
        return false;
    for (const Row& row : a) {
        if (!numbered(b, row.number))
            return false;
    }
    return true;
}

} // namespace

QString CentralLiveUpload::send(QSqlDatabase& db, const QDateTime& asOf)
{
    QString error;
    if (!db.transaction())
        return reason(db.lastError());
    // Decided before anything is written and kept, because the timer below must restart after a
    // full report and not after a partial one.
    const bool full = needsFull();
    bool ok = exec(db, heartbeat, {m_store, stationTime(asOf)}, error);
    if (ok && m_state)
        ok = full ? writeAll(db, asOf, error) : writeChanged(db, asOf, error);
    if (!ok) {
        db.rollback();
        m_sent.reset();
        return error;
    }
    // After a failed commit it is unknown what the server holds, so the next report starts afresh.
    if (!db.commit()) {
        m_sent.reset();
        return reason(db.lastError());
    }
    m_sent = m_state;
    if (full)
        m_sinceFull.start();
    return QString();
}

// A changed set of numbers calls for a full report because writeChanged cannot delete: when
// terminals 1, 2, 3 become 1, 2, row 3 would stay on the server. The timer's validity is tested
// before elapsed(), which has no defined result on a timer never started. At 59999 ms changes
// still suffice, at 60000 the full report is due.
bool CentralLiveUpload::needsFull() const
{
    if (!m_state)
        return false;
    return !m_sent || !m_sinceFull.isValid() || m_sinceFull.elapsed() >= fullReportMs ||
           !sameNumbers(m_state->terminals, m_sent->terminals) || !sameNumbers(m_state->floors, m_sent->floors);
}

// The deletes remove rows of terminals and floors that no longer exist, which the upserts alone
// would leave standing.
bool CentralLiveUpload::writeAll(QSqlDatabase& db, const QDateTime& asOf, QString& error)
{
    if (!exec(db, QStringLiteral("DELETE FROM terminalzustaende WHERE filiale = ?"), {m_store}, error) ||
        !exec(db, QStringLiteral("DELETE FROM etagenbelegung WHERE filiale = ?"), {m_store}, error))
        return false;
    for (const StoreLiveState::Terminal& terminal : m_state->terminals) {
        if (!writeTerminal(db, terminal, asOf, error))
            return false;
    }
    for (const StoreLiveState::Floor& floor : m_state->floors) {
        if (!writeFloor(db, floor, asOf, error))
            return false;
    }
    return true;
}

// Needs both m_state and m_sent; send comes here only when needsFull has found them set. asOf
// takes no part in the comparison, so an unchanged row keeps its older stand until the next full
// report.
bool CentralLiveUpload::writeChanged(QSqlDatabase& db, const QDateTime& asOf, QString& error)
{
    for (const StoreLiveState::Terminal& terminal : m_state->terminals) {
        const StoreLiveState::Terminal* sent = numbered(m_sent->terminals, terminal.number);
        // The write is tried only for a new or changed row; an unchanged one skips it and counts
        // as success.
        if ((!sent || !(*sent == terminal)) && !writeTerminal(db, terminal, asOf, error))
            return false;
    }
    for (const StoreLiveState::Floor& floor : m_state->floors) {
        const StoreLiveState::Floor* sent = numbered(m_sent->floors, floor.number);
        if ((!sent || !(*sent == floor)) && !writeFloor(db, floor, asOf, error))
            return false;
    }
    return true;
}

bool CentralLiveUpload::writeTerminal(QSqlDatabase& db, const StoreLiveState::Terminal& terminal, const QDateTime& asOf,
                                      QString& error)
{
    return exec(db, terminalUpsert,
                {m_store, terminal.number, terminal.name, terminal.address, terminal.state,
                 optionalTime(terminal.since), stationTime(asOf)},
                error);
}

bool CentralLiveUpload::writeFloor(QSqlDatabase& db, const StoreLiveState::Floor& floor, const QDateTime& asOf,
                                   QString& error)
{
    return exec(db, floorUpsert,
                {m_store, floor.number, floor.name, floor.occupancy, floor.capacity, stationTime(asOf)}, error);
}
