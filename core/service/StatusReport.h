#pragma once

#include "core/service/StationSnapshot.h"

#include "core/service/LastYearVisitors.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>

class TodayCounts;

// What the status API answers, from a snapshot of the counting station.
namespace StatusReport {

// One object per terminal: index, name, address, state, lastSeen, inputs, sabotage.
QJsonArray terminals(const StationSnapshot& station);
// [{floor, name, occupancy, capacity, level}], with [Etagen] Ausgleich also balancedOccupancy and
// balanceFactor (null while the floor has no factor) and balanceDays (the days behind it, 0
// without); empty while floor counting is off.
QJsonArray floors(const StationSnapshot& station);
// Hourly counts of the current counting day, one object per input of every terminal.
QJsonArray today(const StationSnapshot& station, TodayCounts& counts);

// What the live page shows, in one answer: the time of the data, the shop's visitors today and
// a year earlier, every door with its IN and OUT, the floors, today's hours of the shop and of
// each door, and today's corrected totals of the inputs an audit gave a factor.
QJsonObject live(const StationSnapshot& station, TodayCounts& counts,
                 const std::optional<LastYearVisitors::Figure>& lastYear);
// What the entrance displays show, cheap enough to be asked twice a second: the time of the
// data, the shop (all floors as one) and each floor with occupancy, capacity and level.
QJsonObject occupancy(const StationSnapshot& station);

// Lines of the Prometheus text format.
QByteArray metrics(const StationSnapshot& station);

} // namespace StatusReport
