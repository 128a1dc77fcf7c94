#pragma once

#include "core/service/StationSnapshot.h"

#include <QByteArray>
#include <QJsonArray>

class TodayCounts;

// What the status API answers, from a snapshot of the counting station.
namespace StatusReport {

// One object per terminal: index, name, address, state, lastSeen, inputs, sabotage.
QJsonArray terminals(const StationSnapshot& station);
// [{floor, name, occupancy, capacity}], with [Etagen] Ausgleich also balancedOccupancy and
// balanceFactor (null while the floor has no factor) and balanceDays (the days behind it, 0
// without); empty while floor counting is off.
QJsonArray floors(const StationSnapshot& station);
// Hourly counts of the current counting day, one object per input of every terminal.
QJsonArray today(const StationSnapshot& station, TodayCounts& counts);

// Lines of the Prometheus text format.
QByteArray metrics(const StationSnapshot& station);

} // namespace StatusReport
