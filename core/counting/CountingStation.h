#pragma once

#include "core/counting/FloorTotals.h"
#include "core/counting/TerminalLink.h"
#include "core/offline/Synchronizer.h"

#include <QObject>
#include <QString>
#include <optional>
#include <vector>

class BalanceEstimator;
class CentralUpload;
class DailyBackup;
class StationAlerts;
class StationSettings;

// Everything that counts in one program directory: the statistics database, one TerminalLink
// per configured terminal, the offline synchronisation, the program events and the floor totals. Windows and services
// show it; it never shows anything itself.
class CountingStation : public QObject {
    Q_OBJECT

public:
    explicit CountingStation(StationSettings& settings, QObject* parent = nullptr);
    ~CountingStation() override;

    // Opens (or creates) tallero.mdb as the station's connection and records the program start.
    // The reason as text when the station cannot count.
    std::optional<QString> open();
    // Records the program end; the links stop with the station.
    void close();
    // Removes the links and writes what waits within the writer's closing time; how many passages
    // could not be written.
    int finishWriting();

    // Removes every link and creates one per configured terminal (not yet started).
    void createLinks();
    void removeLinks();
    int linkCount() const { return int(m_links.size()); }
    TerminalLink* link(int i) const;

    void disconnectAll();
    void reconnectAll();
    void pausePolling(const QString& address);
    void resumePolling(const QString& address);

    // People on floors 1..n as last refreshed from the links' day totals.
    const std::vector<FloorReading>& floorTotals() const { return m_floorTotals.readings(); }
    // Recomputes the floors from the day totals now; a floor reaching its capacity is recorded.
    void refreshFloors();
    // Once a minute: at a new counting day every link reads its day totals afresh and the
    // floors follow.
    void checkCountingDay();
    // Estimates the floors' balance factors afresh, off the polling thread; with [Etagen]
    // Ausgleich on at the start, at each new counting day and when the floors change.
    void estimateBalance();
    // Sets the people on floor (1..n) by hand, recorded as an event.
    void correctOccupancy(int floor, qint64 people);

    StationSettings& settings() const { return m_settings; }
    // Books the terminals' offline logs when their synchronisation time comes.
    Synchronizer& synchronizer() const { return *m_synchronizer; }
    // Sends the hour rows and events to the central server when [Zentrale] asks for it.
    CentralUpload& centralUpload() const { return *m_centralUpload; }
    const DailyBackup& backup() const { return *m_backup; }
    // Tells the people of [Benachrichtigung] when counting stops or degrades.
    StationAlerts& alerts() const { return *m_alerts; }

Q_SIGNALS:
    void dayTotalsChanged();
    // Something a status report shows: a terminal's state or sabotage, day totals, floors, the
    // terminals themselves.
    void statusChanged();

private:
    Synchronizer::Lookups synchronizerLookups() const;
    bool countsForFloors(int linkIndex) const;
    void linkTotalsChanged(int linkIndex);
    void recordFloorEvent(int floor, const QString& grund);
    void recordCapacityReached(const std::vector<int>& floors);

    StationSettings& m_settings;
    Synchronizer* m_synchronizer;
    CentralUpload* m_centralUpload;
    DailyBackup* m_backup;
    StationAlerts* m_alerts;
    BalanceEstimator* m_balanceEstimator;
    std::vector<TerminalLink*> m_links;
    FloorTotals m_floorTotals;
    FloorMembership m_floorMembership;
    QDate m_countingDay;
    bool m_open = false;
};
