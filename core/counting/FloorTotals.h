#pragma once

#include "core/counting/BalanceFactor.h"
#include "core/counting/InputDirection.h"

#include <functional>
#include <optional>
#include <vector>

#include <QDateTime>
#include <QString>

class StationSettings;

constexpr int maxFloors = 10;

// True when one of the first slots (one per terminal) of the floor holds the address.
bool isFloorMember(const StationSettings& settings, const QString& address, int floor);

// The floors (0 for floor 1) each terminal counts for, by terminal index; empty lists when floor
// counting is off.
using FloorMembership = std::vector<std::vector<int>>;
FloorMembership floorMembership(const StationSettings& settings);

// The entrances and exits of floors 1..count now (index 0 is floor 1), from the day totals
// dayTotal(terminal, input). A terminal with directions set (Richtung<k><i>) counts its inputs in
// use by their directions. Without them the names decide: one-unit terminals count input 0 in or
// out by its name; two-unit terminals count one input in and the other out as input 1's name
// decides; others count nothing.
std::vector<PassageCounts> floorPassages(const StationSettings& settings, const FloorMembership& membership,
                                         const std::function<qint32(int, int)>& dayTotal);
// How many people are on floors 1..count now: entrances minus exits of floorPassages.
std::vector<qint64> floorTotals(const StationSettings& settings, const FloorMembership& membership,
                                const std::function<qint32(int, int)>& dayTotal);

// One floor as the display shows it.
struct FloorReading {
    enum class Level { Normal, Near, Full };
    qint64 raw = 0;   // counted plus the corrections; negative when more left than came
    qint64 shown = 0; // never below 0
    int capacity = 0; // 0: no limit
    Level level = Level::Normal;
    // "Ausgeglichen": the occupancy with the exits scaled by the floor's factor, never below 0;
    // none while [Etagen] Ausgleich is off or the floor has no factor yet.
    std::optional<qint64> balanced;
    std::optional<BalanceFactor> factor; // the one balanced was worked out with
};

// A floor is near its capacity from 90 % on and full at it; capacity 0 is no limit.
FloorReading::Level levelOf(qint64 people, int capacity);

// The occupancy of floors 1..n as it stays right over a day: counted passages plus corrections
// made by hand, shown never below 0, measured against each floor's capacity; beside it, with the
// floor's balance factor, the same with the exits scaled. A correction sets both to the people
// counted by hand.
class FloorTotals {
public:
    // stateFile keeps the counting day's corrections and reported capacities over a restart;
    // empty: they live in memory only.
    explicit FloorTotals(const StationSettings& settings, const QString& stateFile = QString());

    // Takes the counted entrances and exits of each floor (floorPassages above) at now. The first call in a
    // new counting day drops the corrections, or, without the daily reset, carries the last
    // occupancy over. Returns the floors (1..n) whose capacity has just been reached.
    std::vector<int> update(const std::vector<PassageCounts>& counted, const QDateTime& now);
    // The floors' balance factors (index 0 is floor 1) from now on.
    void setBalanceFactors(BalanceFactors factors);
    // Sets floor (1..n) to people until the next counting day. Returns the floors whose
    // capacity has just been reached.
    std::vector<int> correct(int floor, qint64 people);

    const std::vector<FloorReading>& readings() const { return m_readings; }

private:
    void startDay(const QDate& day);
    void restoreState();
    void saveState() const;
    std::vector<int> recompute();
    std::optional<BalanceFactor> factorOf(size_t f) const;

    const StationSettings& m_settings;
    QString m_stateFile;
    QDate m_day;
    std::vector<PassageCounts> m_counted;
    std::vector<qint64> m_corrections;
    // The same for the balanced occupancy, which the scaled exits move apart from the raw one.
    std::vector<qint64> m_balancedCorrections;
    BalanceFactors m_factors;
    // Capacity reached and not since fallen below the near level, so it is reported once.
    std::vector<bool> m_reported;
    std::vector<FloorReading> m_readings;
};
