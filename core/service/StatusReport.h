#pragma once

#include <QByteArray>
#include <QJsonArray>

class CountingStation;
class TodayCounts;

// What the status API answers, read from the counting station as it counts.
namespace StatusReport {

// One object per terminal: index, name, address, state, lastSeen, inputs, sabotage.
QJsonArray terminals(const CountingStation& station);
// [{floor, name, occupancy}]; empty while floor counting is off.
QJsonArray floors(const CountingStation& station);
// Hourly counts of the current counting day, one object per input of every terminal.
QJsonArray today(const CountingStation& station, TodayCounts& counts);

// Lines of the Prometheus text format.
struct ServiceCounters {
    qint64 offlineLinesBooked = 0;
    qint64 databaseErrors = 0;
    qint64 passagesWaiting = 0;
    qint64 failedWrites = 0;
};
QByteArray metrics(const CountingStation& station, const ServiceCounters& counters);

} // namespace StatusReport
