/*
 * Builds the chain's overview and one store's hours from separate SELECTs whose rows are merged by
 * name. For the overview, every read adds to the same StoreIndex through storeNamed(), and
 * judgeStores() runs last because it needs both the report ages and the visitor sums. Whether an
 * input counts as an entrance is decided here and not in SQL, so the sums arrive grouped by input.
 * The first failed read ends the whole result with its reason in error; a partly filled overview
 * is not returned.
 */
#include "core/chain/ChainQueries.h"

#include "core/evaluation/CentralEvaluationConnection.h"
#include "core/storage/Database.h"
#include "core/support/DateValues.h"

#include <QHash>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <map>

namespace {

// A store's last report: the live-state report, or for stations that send none the newest of
// today's hour rows; by the server's clock, so the stores' clocks do not matter.
const QString reportsWithLiveState = QStringLiteral(
    "SELECT filiale, to_char(max(t) AT TIME ZONE 'UTC', 'YYYY-MM-DD\"T\"HH24:MI:SS.MS\"Z\"'), "
    "extract(epoch FROM now() - max(t)) FROM (SELECT filiale, gemeldet AS t FROM filialmeldung UNION ALL "
    "SELECT filiale, max(geaendert) FROM zaehlwerte WHERE datum = CAST(? AS date) GROUP BY filiale) r "
    "GROUP BY filiale");
// For a server without filialmeldung, where a statement naming that table would fail. A store
// without rows today is missing from this result and keeps its age of -1.
const QString reportsByCounts = QStringLiteral(
    "SELECT filiale, to_char(max(geaendert) AT TIME ZONE 'UTC', 'YYYY-MM-DD\"T\"HH24:MI:SS.MS\"Z\"'), "
    "extract(epoch FROM now() - max(geaendert)) FROM zaehlwerte WHERE datum = CAST(? AS date) GROUP BY filiale");
// The first placeholder only marks each row as today's or not; the next two pick the days. Today
// is therefore bound twice, and the values must keep this order. Both days are cut at the same
// hour.
const QString daySums = QStringLiteral(
    "SELECT filiale, eingang, datum = CAST(? AS date), sum(anzahl) FROM zaehlwerte "
    "WHERE datum IN (CAST(? AS date), CAST(? AS date)) AND stunde <= ? GROUP BY filiale, eingang, datum");
const QString terminalStates =
    QStringLiteral("SELECT filiale, terminal, name, adresse, zustand, to_char(seit, 'YYYY-MM-DD\"T\"HH24:MI:SS'), "
                   "to_char(stand, 'YYYY-MM-DD\"T\"HH24:MI:SS') FROM terminalzustaende ORDER BY filiale, terminal");
const QString floorStates =
    QStringLiteral("SELECT filiale, etage, name, belegung, kapazitaet, to_char(stand, 'YYYY-MM-DD\"T\"HH24:MI:SS') "
                   "FROM etagenbelegung ORDER BY filiale, etage");
// Has no limit on the hour, so the comparison day comes in full while today reaches as far as it
// has been counted.
const QString storeHourSums = QStringLiteral(
    "SELECT terminal, eingang, datum = CAST(? AS date), stunde, sum(anzahl) FROM zaehlwerte "
    "WHERE filiale = ? AND datum IN (CAST(? AS date), CAST(? AS date)) GROUP BY terminal, eingang, datum, stunde");

// Prefers the database's own message and falls back to Qt's text when that is empty.
QString reason(const QSqlQuery& query)
{
    const QString text = query.lastError().databaseText().trimmed();
    return text.isEmpty() ? query.lastError().text().trimmed() : text;
}

// Runs a prepared SELECT; false with the reason.
bool select(QSqlQuery& query, const QString& statement, const QVariantList& values, QString& error)
{
    // Has to be set before the statement runs; the readers here only step forward with next().
    query.setForwardOnly(true);
    if (!query.prepare(statement)) {
        error = reason(query);
        return false;
    }
    bindValues(query, values);
    if (query.exec())
        return true;
    error = reason(query);
    return false;
}

// The text carries no offset, so Qt takes it as local time, unlike the report times, which end in
// Z and are read as UTC.
QDateTime localTime(const QVariant& text)
{
    return QDateTime::fromString(text.toString(), Qt::ISODate);
}

// False means either that a table is missing or that the query failed; only error tells the two
// apart. All three tables must exist, as the later reads use each of them.
bool hasLiveState(QSqlDatabase& db, QString& error)
{
    QSqlQuery query(db);
    if (!select(query,
                QStringLiteral("SELECT to_regclass('filialmeldung') IS NOT NULL AND to_regclass('terminalzustaende') "
                               "IS NOT NULL AND to_regclass('etagenbelegung') IS NOT NULL"),
                {}, error) ||
        !query.next())
        return false;
    return query.value(0).toBool();
}

using StoreIndex = std::map<QString, ChainOverview::Store>;

// Creates the store on first sight, so one that appears only in counts or live state is still
// shown. The name is set each time because a new map entry starts empty.
ChainOverview::Store& storeNamed(StoreIndex& stores, const QString& name)
{
    ChainOverview::Store& store = stores[name];
    store.name = name;
    return store;
}

bool readReports(QSqlDatabase& db, bool liveState, const QDate& today, StoreIndex& stores, QString& error)
{
    QSqlQuery query(db);
    if (!select(query, liveState ? reportsWithLiveState : reportsByCounts, {dayValue(today)}, error))
        return false;
    while (query.next()) {
        ChainOverview::Store& store = storeNamed(stores, query.value(0).toString());
        store.lastReport = QDateTime::fromString(query.value(1).toString(), Qt::ISODateWithMs);
        // The age is computed by the server and taken as it is; subtracting lastReport from this
        // computer's clock would bring in the difference between the two clocks.
        store.lastReportAge = query.value(2).toDouble();
    }
    return true;
}

bool readVisitors(QSqlDatabase& db, const ChainOverview& chain, StoreIndex& stores, QString& error)
{
    QSqlQuery query(db);
    const QString today = dayValue(chain.today);
    if (!select(query, daySums, {today, today, dayValue(chain.comparisonDay), chain.upToHour}, error))
        return false;
    while (query.next()) {
        // Skipped before storeNamed(), so an input that is no entrance neither adds to a sum nor
        // creates a store.
        if (!countsEntrances(query.value(1).toString()))
            continue;
        // Adds up because a store has one row per input and day: entrances with 40 and 25 today
        // make 65.
        ChainOverview::Store& store = storeNamed(stores, query.value(0).toString());
        (query.value(2).toBool() ? store.visitorsToday : store.visitorsLastYear) += query.value(3).toLongLong();
    }
    return true;
}

bool readTerminals(QSqlDatabase& db, StoreIndex& stores, QString& error)
{
    QSqlQuery query(db);
    if (!select(query, terminalStates, {}, error))
        return false;
    while (query.next()) {
        storeNamed(stores, query.value(0).toString())
            .terminals.append({query.value(1).toInt(), query.value(2).toString(), query.value(3).toString(),
                               query.value(4).toString(), localTime(query.value(5)), localTime(query.value(6))});
    }
    return true;
}

bool readFloors(QSqlDatabase& db, StoreIndex& stores, QString& error)
{
    QSqlQuery query(db);
    if (!select(query, floorStates, {}, error))
        return false;
    while (query.next()) {
        storeNamed(stores, query.value(0).toString())
            .floors.append({query.value(1).toInt(), query.value(2).toString(), query.value(3).toLongLong(),
                            query.value(4).toInt(), localTime(query.value(5))});
    }
    return true;
}

// The map is sorted by name, and appending in that order gives chain.stores the order on which
// equal ranks rely.
void judgeStores(ChainOverview& chain, StoreIndex& stores)
{
    for (auto& [name, store] : stores) {
        // An age below zero means no report is known and counts as behind. With a delay of 10
        // minutes the limit is 600 seconds: 600 is still on time, 601 is behind.
        store.behind = store.lastReportAge < 0 || store.lastReportAge > chain.delayMinutes * 60;
        // Guards the division; without visitors a year earlier the change stays empty instead of
        // becoming zero. 90 visitors against 120 give -25 percent.
        if (store.visitorsLastYear > 0)
            store.changePercent =
                100.0 * double(store.visitorsToday - store.visitorsLastYear) / double(store.visitorsLastYear);
        chain.stores.append(store);
    }
    rankStores(chain.stores);
}

} // namespace

// 364 days are 52 whole weeks, which keeps the weekday while the calendar date shifts by a day, or
// by two across a leap day.
QDate comparisonDayOf(const QDate& day)
{
    return day.addDays(-364);
}

// The caller must pass an empty error, because its content after hasLiveState() decides whether
// the read goes on.
std::optional<ChainOverview> readChainOverview(QSqlDatabase& db, const QDateTime& now, double delayMinutes,
                                               QString& error)
{
    ChainOverview chain;
    chain.readAt = now;
    chain.today = now.date();
    chain.comparisonDay = comparisonDayOf(chain.today);
    chain.upToHour = now.time().hour();
    chain.delayMinutes = delayMinutes;

    const StoreList known = readCentralStores(db);
    if (!known.error.isEmpty()) {
        error = known.error;
        return std::nullopt;
    }
    // Enters every known store first, so one without reports or counts still appears, as behind
    // and with zero visitors.
    StoreIndex stores;
    for (const QString& name : known.stores)
        storeNamed(stores, name);
    const bool liveState = hasLiveState(db, error);
    if (!error.isEmpty() || !readReports(db, liveState, chain.today, stores, error) ||
        !readVisitors(db, chain, stores, error))
        return std::nullopt;
    // Skipped without the live-state tables; the stores then have empty terminal and floor lists,
    // which is not a failure.
    if (liveState && (!readTerminals(db, stores, error) || !readFloors(db, stores, error)))
        return std::nullopt;
    judgeStores(chain, stores);
    return chain;
}

// A store without matching rows gives a result with no doors; nullopt is kept for a failed query.
std::optional<StoreHours> readStoreHours(QSqlDatabase& db, const QString& store, const QDateTime& now, QString& error)
{
    StoreHours hours;
    hours.store = store;
    hours.today = now.date();
    hours.comparisonDay = comparisonDayOf(hours.today);
    hours.currentHour = now.time().hour();
    QSqlQuery query(db);
    const QString today = dayValue(hours.today);
    if (!select(query, storeHourSums, {today, store, today, dayValue(hours.comparisonDay)}, error))
        return std::nullopt;
    std::map<QString, StoreHours::Door> doors;
    while (query.next()) {
        const int hour = query.value(3).toInt();
        // The hour becomes an array index below, so anything outside 0 to 23 must be dropped here.
        if (hour < 0 || hour > 23 || !countsEntrances(query.value(1).toString()))
            continue;
        // Several entrance inputs of one terminal fall into the same door, and their counts are
        // added hour by hour.
        StoreHours::Door& door = doors[query.value(0).toString()];
        door.name = query.value(0).toString();
        (query.value(2).toBool() ? door.today : door.lastYear)[size_t(hour)] += query.value(4).toLongLong();
    }
    for (const auto& [name, door] : doors)
        hours.doors.append(door);
    return hours;
}
