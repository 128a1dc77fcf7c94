/*
 * Copies a counting station's present state into plain values: first the terminals with their
 * inputs, then the floors if enabled, last the counters gathered from the database, writer,
 * backup, upload and alerts. Nothing in the result points back to the station.
 */
#include "core/service/StationSnapshot.h"

#include "core/alerts/StationAlerts.h"
#include "core/central/CentralUpload.h"
#include "core/counting/CountingStation.h"
#include "core/counting/DatabaseWriter.h"
#include "core/counting/FloorTotals.h"
#include "core/maintenance/DailyBackup.h"
#include "core/settings/StationSettings.h"
#include "core/storage/Database.h"

namespace {

StationSnapshot::Terminal terminalOf(const TerminalLink& link)
{
    StationSnapshot::Terminal terminal;
    terminal.index = link.index();
    terminal.name = link.terminalName();
    terminal.address = link.settingsAddress();
    terminal.state = link.state();
    terminal.online = link.isOnline();
    terminal.lastSeen = link.lastAnswer();
    if (link.wantsConnection())
        terminal.offlineSince = link.offlineSince();
    // Filled by position, so the values must keep the order of the fields in Input.
    for (int k = 0; k < inputsPerTerminal; ++k)
        terminal.inputs[size_t(k)] = {link.inputName(k), link.dayTotal(k), link.sabotageRunning(k)};
    return terminal;
}

} // namespace

StationSnapshot takeSnapshot(const CountingStation& station, qint64 offlineLinesBooked)
{
    StationSnapshot snapshot(station.settings().countingDay());
    for (int i = 0; i < station.linkCount(); ++i)
        snapshot.terminals.append(terminalOf(*station.link(i)));
    if (station.settings().floors().enabled) {
        const bool balancing = station.settings().floors().balanced;
        // A floor without a factor yet gets no factor and 0 days, which tells it from one whose
        // factor happens to be 1.
        for (const FloorReading& floor : station.floorTotals())
            snapshot.floors.append({floor.shown, floor.capacity, balancing, floor.balanced,
                                    floor.factor ? std::optional(floor.factor->factor) : std::nullopt,
                                    floor.factor ? floor.factor->days : 0});
    }
    // There may be no writer; its two counters then read 0.
    const DatabaseWriter* writer = stationWriter();
    // Also filled by position: several neighbours share a type, so swapping two of them would
    // compile and report the wrong figures.
    snapshot.counters = {offlineLinesBooked,
                         databaseErrorCount(),
                         writer ? writer->waitingPassages() : 0,
                         writer ? writer->failedWrites() : 0,
                         station.backup().lastCopy(),
                         station.centralUpload().status().lastSent,
                         station.alerts().counters()};
    return snapshot;
}
