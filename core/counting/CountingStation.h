#pragma once

#include "core/counting/TerminalLink.h"
#include "core/offline/Synchronizer.h"

#include <QObject>
#include <QString>
#include <optional>
#include <vector>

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

    // Removes every link and creates one per configured terminal (not yet started).
    void createLinks();
    void removeLinks();
    int linkCount() const { return int(m_links.size()); }
    TerminalLink* link(int i) const;

    void disconnectAll();
    void reconnectAll();
    void pausePolling(const QString& address);
    void resumePolling(const QString& address);

    // People on floors 1..n now, from the links' day totals.
    std::vector<qint64> floorTotals() const;

    StationSettings& settings() const { return m_settings; }
    // Books the terminals' offline logs when their synchronisation time comes.
    Synchronizer& synchronizer() const { return *m_synchronizer; }

Q_SIGNALS:
    void dayTotalsChanged();

private:
    Synchronizer::Lookups synchronizerLookups() const;

    StationSettings& m_settings;
    Synchronizer* m_synchronizer;
    std::vector<TerminalLink*> m_links;
    bool m_open = false;
};
