#pragma once

#include "core/counting/CountingDay.h"
#include "core/counting/InputDirection.h"
#include "core/settings/IniDocument.h"

#include <QObject>
#include <QSet>
#include <QString>
#include <QVector>
#include <array>
#include <optional>
#include <vector>

constexpr int maxTerminals = 51;
constexpr int inputsPerTerminal = 4;
constexpr int floorTableSize = 11;

// Text conversions of the settings file; no value when the text does not convert.
std::optional<qint16> toInt16(const QString& text);
bool flagValue(const QString& text);
std::optional<bool> booleanValue(const QString& text);

// One terminal of the table: where it is, what it and its inputs are called, how it counts.
struct TerminalSettings {
    QString address;
    QString name;
    std::array<QString, inputsPerTerminal> inputNames;
    // Set per input in the file; ByName where it is not.
    std::array<InputDirection, inputsPerTerminal> directions{};
    qint16 units = 1;
    // Every input counts on its own instead of pairing inputs to directions.
    bool independentInputs = false;
};

// The terminal table as a file holds it, for readers other than the station: Anzahl terminals
// (at most 51), values that do not convert as their defaults, nothing logged.
std::vector<TerminalSettings> terminalTable(const IniDocument& ini);

struct CountingPeriod {
    QString begin = QStringLiteral("00:00");
    QString end = QStringLiteral("23:59");
    QString spansMidnight = QStringLiteral("0");
};

struct FloorSettings {
    bool enabled = false;
    qint16 count = 0;
    // Addresses of the terminals counting for floor f; slots may be empty.
    std::array<std::array<QString, floorTableSize>, floorTableSize> members;
    // People floor f may hold (index 1..10); 0 means no limit.
    std::array<qint16, floorTableSize> capacity{};
    // Occupancy starts from 0 with every counting day; otherwise it carries over.
    bool resetAtDayStart = true;
    // Each floor also shows its occupancy with the automatic balance (BalanceFactor).
    bool balanced = false;
};

// The station's settings, read from einstellung.ini once and written once per save. Every
// window and the counting core read this object; a save announces what it changed.
class StationSettings : public QObject {
    Q_OBJECT

public:
    enum Part {
        Terminals = 0x1, // the table, the counting mode and the synchronisation
        CountingPeriodPart = 0x2,
        Sabotage = 0x4,
        Floors = 0x8,
        TerminalAddresses = 0x20, // an address typed into a terminal's window
        TerminalNaming = 0x40,    // one terminal's names, units and pairing, read by its link as it counts
    };
    Q_DECLARE_FLAGS(Parts, Part)

    explicit StationSettings(const QString& file, QObject* parent = nullptr);

    // Reads the file again; values that do not convert keep what they were.
    void load();
    // Writes the changes made since the last save; emits changed() with what they touched.
    bool save();
    QString file() const { return m_file; }

    int terminalCount() const { return m_terminalCount; }
    // What the file asked for, which may exceed the table.
    int configuredTerminalCount() const { return m_configuredTerminalCount; }
    const TerminalSettings& terminal(int i) const { return m_terminals[i]; }
    std::optional<int> terminalIndexOf(const QString& address) const;
    bool countsInputStates() const { return m_countsInputStates; }
    int connectionCheckMinutes() const { return m_connectionCheckMinutes; }
    // Refinements of the pairing of direction inputs, both off unless switched on in the file.
    bool pairingHoldsWhileCovered() const { return m_pairingHoldsWhileCovered; }
    bool pairingOrdersByClearing() const { return m_pairingOrdersByClearing; }
    int synchronizeHour() const { return m_synchronizeHour; }
    int synchronizeMinute() const { return m_synchronizeMinute; }
    // Minutes between two timed synchronisations of a terminal.
    int synchronizeIntervalMinutes() const { return m_synchronizeIntervalMinutes; }
    // The most one input of a terminal can have counted in an hour: an offline record above it
    // is a damaged line, refused rather than booked.
    int largestOfflineHourCount() const { return m_largestOfflineHourCount; }
    // Where the daily copies of the database go (relative: in the program directory) and how
    // many are kept.
    QString backupFolder() const { return m_backupFolder; }
    int backupGenerations() const { return m_backupGenerations; }
    const CountingPeriod& countingPeriod() const { return m_countingPeriod; }
    const CountingDay& countingDay() const;
    bool sabotageEnabled() const { return m_sabotageEnabled; }
    int sabotageSeconds() const { return m_sabotageSeconds; }
    const FloorSettings& floors() const { return m_floors; }

    void setTerminalCount(int count);
    void setTerminalAddress(int i, const QString& address);
    // Name, input names and their directions, units and pairing of terminal i.
    void setTerminalNaming(int i, const TerminalSettings& terminal);
    void setCountsInputStates(bool on);
    void setConnectionCheckMinutes(int minutes);
    void setPairingRefinements(bool holdWhileCovered, bool orderByClearing);
    void setSynchronizeTime(int hour, int minute);
    void setCountingPeriod(const CountingPeriod& period);
    void setSabotage(bool enabled, int seconds);
    void setFloorCounting(bool enabled, int floorCount);
    void setFloorMembers(int floor, const std::array<QString, floorTableSize>& addresses);
    void setFloorCapacity(int floor, int people);
    void setOccupancyResetAtDayStart(bool on);
    void setOccupancyBalanced(bool on);

Q_SIGNALS:
    void changed(StationSettings::Parts parts);

private:
    struct PendingValue {
        QString section;
        QString key;
        QString value;
    };
    void put(Part part, const QString& section, const QString& key, const QString& value);
    void reportRejected(const QStringList& rejected);
    void loadFloors(const IniDocument& ini, QStringList& rejected);
    void updateCountingDay();

    QString m_file;
    QVector<PendingValue> m_pending;
    Parts m_pendingParts;
    QSet<QString> m_reported;

    int m_terminalCount = 0;
    int m_configuredTerminalCount = 0;
    std::array<TerminalSettings, maxTerminals> m_terminals;
    // Before the first load, as a value that does not convert keeps what it was.
    bool m_countsInputStates = true;
    int m_connectionCheckMinutes = 0;
    bool m_pairingHoldsWhileCovered = false;
    bool m_pairingOrdersByClearing = false;
    int m_synchronizeHour = 0;
    int m_synchronizeMinute = 0;
    int m_synchronizeIntervalMinutes = 20;
    int m_largestOfflineHourCount = 20000;
    QString m_backupFolder = QStringLiteral("sicherung");
    int m_backupGenerations = 7;
    CountingPeriod m_countingPeriod;
    // Parsed once from m_countingPeriod; it keeps its ranges of the current minute.
    CountingDay m_countingDay{m_countingPeriod.begin, m_countingPeriod.end, m_countingPeriod.spansMidnight};
    bool m_sabotageEnabled = false;
    int m_sabotageSeconds = 0;
    FloorSettings m_floors;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(StationSettings::Parts)
