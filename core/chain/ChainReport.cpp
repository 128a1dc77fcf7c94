/*
 * Turns what the reader holds into the bodies the HTTP side sends: JSON objects for the overview
 * and for one store's hours, and a text of metrics. The functions keep no state between calls and
 * work from their arguments alone. Small helpers build the parts of a store, and overview() nests
 * them store by store. A moment, age or percentage that is not known becomes JSON null, while
 * metrics() leaves out the sample of an unknown age. Both overview() and metrics() accept a null
 * chain and then still report the reader's health.
 */
#include "core/chain/ChainReport.h"

#include "core/service/MetricsText.h"
#include "core/support/DateValues.h"

#include <QJsonArray>
#include <cmath>

namespace {

// An invalid moment becomes null, so the page can tell "no time known" from a real one; a valid
// one is written as ISO text without milliseconds.
QJsonValue timeValue(const QDateTime& moment)
{
    return moment.isValid() ? QJsonValue(moment.toString(Qt::ISODate)) : QJsonValue(QJsonValue::Null);
}

// One decimal, as the page shows it.
QJsonValue percentValue(const std::optional<double>& percent)
{
    // Scaling by ten before rounding keeps one decimal: 12.34 becomes 123.4, then 123, then 12.3.
    // Halves round away from zero. A missing percentage stays null and is not confused with 0,
    // which means no change.
    return percent ? QJsonValue(std::round(*percent * 10) / 10) : QJsonValue(QJsonValue::Null);
}

// Lists each terminal whose state is not exactly "online", so an empty or newly introduced state
// appears here too. The metrics do not use this list: they take their number from
// Store::terminalsDown().
QJsonArray terminalsDown(const ChainOverview::Store& store)
{
    QJsonArray down;
    for (const ChainOverview::Terminal& terminal : store.terminals) {
        if (terminal.state == QLatin1String("online"))
            continue;
        down.append(QJsonObject{{QStringLiteral("terminal"), terminal.number},
                                {QStringLiteral("name"), terminal.name},
                                {QStringLiteral("address"), terminal.address},
                                {QStringLiteral("state"), terminal.state},
                                {QStringLiteral("since"), timeValue(terminal.since)},
                                {QStringLiteral("asOf"), timeValue(terminal.asOf)}});
    }
    return down;
}

// Keeps the order of store.floors; a store without floors gives an empty array, not null.
QJsonArray floors(const ChainOverview::Store& store)
{
    QJsonArray result;
    for (const ChainOverview::Floor& floor : store.floors)
        result.append(QJsonObject{{QStringLiteral("floor"), floor.number},
                                  {QStringLiteral("name"), floor.name},
                                  {QStringLiteral("occupancy"), floor.occupancy},
                                  {QStringLiteral("capacity"), floor.capacity},
                                  {QStringLiteral("asOf"), timeValue(floor.asOf)}});
    return result;
}

// The parameter hides the function's own name in here. "terminals" is only a count, while
// "terminalsDown" carries the details. A negative lastReportAge means that no age is known and
// becomes null; otherwise the age is rounded to whole seconds, 12.6 to 13.
QJsonObject store(const ChainOverview::Store& store)
{
    return {{QStringLiteral("name"), store.name},
            {QStringLiteral("lastReport"), timeValue(store.lastReport)},
            {QStringLiteral("lastReportAgeSeconds"),
             store.lastReportAge < 0 ? QJsonValue(QJsonValue::Null) : QJsonValue(std::round(store.lastReportAge))},
            {QStringLiteral("behind"), store.behind},
            {QStringLiteral("visitorsToday"), store.visitorsToday},
            {QStringLiteral("visitorsLastYear"), store.visitorsLastYear},
            {QStringLiteral("changePercent"), percentValue(store.changePercent)},
            {QStringLiteral("rankByVisitors"), store.rankByVisitors},
            {QStringLiteral("rankByChange"), store.rankByChange},
            {QStringLiteral("terminals"), store.terminals.size()},
            {QStringLiteral("terminalsDown"), terminalsDown(store)},
            {QStringLiteral("floors"), floors(store)}};
}

// Null marks an hour that has not begun, which a count of 0 would make look like an hour without
// visitors.
QJsonValue hourValue(qint64 count, bool happened)
{
    return happened ? QJsonValue(count) : QJsonValue(QJsonValue::Null);
}

} // namespace

namespace ChainReport {

// "central" and "refreshSeconds" are in the answer even without a chain, so a client can show the
// error and keep asking. The other keys, "stores" among them, are then missing altogether rather
// than null or empty.
QJsonObject overview(const ChainOverview* chain, const ChainReader::Health& health, double refreshSeconds)
{
    QJsonObject result{{QStringLiteral("central"), QJsonObject{{QStringLiteral("ok"), health.ok},
                                                               {QStringLiteral("error"), health.error},
                                                               {QStringLiteral("failures"), health.failures}}},
                       {QStringLiteral("refreshSeconds"), refreshSeconds}};
    if (!chain)
        return result;
    QJsonArray stores;
    // The loop variable must not be called store, or it would hide the function called here.
    for (const ChainOverview::Store& one : chain->stores)
        stores.append(store(one));
    result.insert(QStringLiteral("readAt"), timeValue(chain->readAt));
    result.insert(QStringLiteral("today"), dayValue(chain->today));
    result.insert(QStringLiteral("comparisonDay"), dayValue(chain->comparisonDay));
    result.insert(QStringLiteral("upToHour"), chain->upToHour);
    result.insert(QStringLiteral("delayMinutes"), chain->delayMinutes);
    result.insert(QStringLiteral("stores"), stores);
    return result;
}

// Builds 24 rows whatever the time of day. Each door's today and lastYear are indexed from 0 to 23
// without a check, so both need 24 entries.
QJsonObject storeHours(const StoreHours& hours)
{
    // The names stand here once; the "doors" array in each row has the same order and carries no
    // names, so a client matches the two by position.
    QJsonArray doors;
    for (const StoreHours::Door& door : hours.doors)
        doors.append(door.name);
    QJsonArray rows;
    qint64 today = 0;
    qint64 lastYear = 0;
    for (int hour = 0; hour < 24; ++hour) {
        // The current hour counts as happened although it is still running: with currentHour 14,
        // rows 0 to 14 show today's numbers and rows 15 to 23 show null.
        const bool happened = hour <= hours.currentHour;
        qint64 hourToday = 0;
        qint64 hourLastYear = 0;
        QJsonArray perDoor;
        for (const StoreHours::Door& door : hours.doors) {
            const size_t h = size_t(hour);
            hourToday += door.today[h];
            hourLastYear += door.lastYear[h];
            perDoor.append(QJsonObject{{QStringLiteral("today"), hourValue(door.today[h], happened)},
                                       {QStringLiteral("lastYear"), door.lastYear[h]}});
        }
        today += hourToday;
        // Last year's total stops with the current hour, so that a whole day is not set against
        // part of one. The rows still show last year's later hours: with currentHour 9, row 10 has
        // its count, but the total leaves it out.
        if (happened)
            lastYear += hourLastYear;
        rows.append(QJsonObject{{QStringLiteral("hour"), hour},
                                {QStringLiteral("today"), hourValue(hourToday, happened)},
                                {QStringLiteral("lastYear"), hourLastYear},
                                {QStringLiteral("doors"), perDoor}});
    }
    return {{QStringLiteral("store"), hours.store},
            {QStringLiteral("today"), dayValue(hours.today)},
            {QStringLiteral("comparisonDay"), dayValue(hours.comparisonDay)},
            {QStringLiteral("currentHour"), hours.currentHour},
            {QStringLiteral("doors"), doors},
            {QStringLiteral("hours"), rows},
            {QStringLiteral("visitorsToday"), today},
            {QStringLiteral("visitorsLastYear"), lastYear}};
}

// Each family is announced before its samples, as the Prometheus text format wants it. The three
// health metrics get a sample even without a chain.
QByteArray metrics(const ChainOverview* chain, const ChainReader::Health& health)
{
    MetricsText out;
    out.family("tallero_chain_central_up", "gauge", "1 while the last read of the central server succeeded.");
    out.sample("tallero_chain_central_up", {}, health.ok ? 1 : 0);
    out.family("tallero_chain_central_read_failures_total", "counter",
               "Failed reads of the central server since the start.");
    out.sample("tallero_chain_central_read_failures_total", {}, double(health.failures));
    out.family("tallero_chain_read_duration_seconds", "gauge", "How long the last read of the chain's overview took.");
    out.sample("tallero_chain_read_duration_seconds", {}, health.lastReadSeconds);
    // Without a chain the list is empty: the store and floor families below are still announced,
    // only without samples. Copying the vector is cheap, since Qt shares its data until one side
    // changes it.
    const QVector<ChainOverview::Store> stores = chain ? chain->stores : QVector<ChainOverview::Store>();
    // Writes one gauge family with a sample per store, the store's name as the label. The value
    // function returns an optional, and a store for which it is empty gets no sample in this
    // family.
    const auto eachStore = [&](const char* name, const char* help, const auto& value) {
        out.family(name, "gauge", help);
        for (const ChainOverview::Store& store : stores) {
            if (const std::optional<double> v = value(store))
                out.sample(name, {{"filiale", store.name}}, *v);
        }
    };
    eachStore("tallero_chain_store_last_report_age_seconds",
              "Seconds since the store last reported, by the central server's clock.",
              [](const ChainOverview::Store& store) {
                  // Same test as in the JSON, but the age stays unrounded. Passing a negative age
                  // on would look like a very recent report to an alert that compares it with a
                  // limit.
                  return store.lastReportAge < 0 ? std::nullopt : std::optional<double>(store.lastReportAge);
              });
    eachStore("tallero_chain_store_behind", "1 while the store's last report is older than the delay setting.",
              [](const ChainOverview::Store& store) { return std::optional<double>(store.behind ? 1 : 0); });
    eachStore("tallero_chain_store_visitors_today", "Entrances today up to the end of the current hour.",
              [](const ChainOverview::Store& store) { return std::optional<double>(double(store.visitorsToday)); });
    eachStore("tallero_chain_store_visitors_last_year",
              "Entrances on the same weekday a year earlier (364 days back) up to the same hour.",
              [](const ChainOverview::Store& store) { return std::optional<double>(double(store.visitorsLastYear)); });
    eachStore("tallero_chain_store_terminals_down", "Terminals the store reports offline or under sabotage.",
              [](const ChainOverview::Store& store) { return std::optional<double>(store.terminalsDown()); });
    // Like eachStore, but with one sample per floor and no way to leave one out. Store name and
    // floor number together identify the series, so a floor number must be unique within its
    // store.
    const auto eachFloor = [&](const char* name, const char* help, const auto& value) {
        out.family(name, "gauge", help);
        for (const ChainOverview::Store& store : stores) {
            for (const ChainOverview::Floor& floor : store.floors)
                out.sample(name, {{"filiale", store.name}, {"etage", QString::number(floor.number)}}, value(floor));
        }
    };
    eachFloor("tallero_chain_floor_occupancy", "People on the floor as the store last reported.",
              [](const ChainOverview::Floor& floor) { return double(floor.occupancy); });
    eachFloor("tallero_chain_floor_capacity", "People the floor may hold; 0 is no limit.",
              [](const ChainOverview::Floor& floor) { return double(floor.capacity); });
    return out.text();
}

} // namespace ChainReport
