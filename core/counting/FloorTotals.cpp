/*
 * Turns the terminals' day totals into people per floor and tells which floors have just become
 * full. Free functions match terminals to floors by address and sum their signed counts;
 * FloorTotals takes such sums in update(), adds a correction per floor and derives the readings in
 * recompute(). A correction holds what the day's counts cannot know: people set by hand or carried
 * over from the day before. Corrections and reported flags go to the state file, so that a restart
 * within the same counting day continues from them. The first update() reads that file and must
 * come before correct(), which knows no floor until then.
 */
#include "core/counting/FloorTotals.h"

#include "core/counting/InputDirection.h"
#include "core/settings/IniDocument.h"
#include "core/settings/StationSettings.h"
#include "core/support/Logs.h"

#include <algorithm>

// A capacity of 0 or less means no limit. Near starts at nine tenths, compared in 64-bit whole
// numbers so that nothing is rounded: with capacity 50, 45 people are Near (450 >= 450) and 44 are
// Normal.
FloorReading::Level levelOf(qint64 people, int capacity)
{
    if (capacity <= 0)
        return FloorReading::Level::Normal;
    if (people >= capacity)
        return FloorReading::Level::Full;
    return people * 10 >= qint64(capacity) * 9 ? FloorReading::Level::Near : FloorReading::Level::Normal;
}

namespace {

// One input with a direction of its own is enough to take the whole terminal off the names' rule.
bool hasDirections(const TerminalSettings& terminal)
{
    return std::any_of(terminal.directions.cbegin(), terminal.directions.cend(),
                       [](InputDirection direction) { return direction != InputDirection::ByName; });
}

// The names' rule of a terminal without directions: a pair's direction follows input 1's name.
PassageCounts contributionByNames(const TerminalSettings& terminal, int j,
                                  const std::function<qint32(int, int)>& dayTotal)
{
    PassageCounts passages;
    switch (terminal.units) {
    case 1:
        passages.add(isExitName(terminal.inputNames[0]) ? -1 : 1, dayTotal(j, 0));
        break;
    case 2: {
        // The first input simply gets the opposite sign, so a pair has one way in and one way out
        // even when both names say the same.
        const bool secondLeaves = isExitName(terminal.inputNames[1]);
        passages.add(secondLeaves ? 1 : -1, dayTotal(j, 0));
        passages.add(secondLeaves ? -1 : 1, dayTotal(j, 1));
        break;
    }
    // Without directions, a terminal with no unit or more than two adds nothing to its floors.
    default:
        break;
    }
    return passages;
}

// What terminal j counts for each floor it stands on: with directions set, each input in use by
// its own (an input without one by its name).
PassageCounts contribution(const TerminalSettings& terminal, int j, const std::function<qint32(int, int)>& dayTotal)
{
    if (!hasDirections(terminal))
        return contributionByNames(terminal, j, dayTotal);
    PassageCounts passages;
    const int inputs = std::clamp<int>(terminal.units, 0, inputsPerTerminal);
    for (int k = 0; k < inputs; ++k)
        passages.add(balanceSign(terminal.directions[k], terminal.inputNames[k]), dayTotal(j, k));
    return passages;
}

const QString stateSection = QStringLiteral("Belegung");
const QString dayKey = QStringLiteral("Zaehltag");

// f counts from 0, the keys from 1.
QString correctionKey(size_t f)
{
    return QStringLiteral("Korrektur%1").arg(f + 1);
}

QString balancedCorrectionKey(size_t f)
{
    return QStringLiteral("KorrekturAusgeglichen%1").arg(f + 1);
}

QString reportedKey(size_t f)
{
    return QStringLiteral("KapazitaetGemeldet%1").arg(f + 1);
}

} // namespace

bool isFloorMember(const StationSettings& settings, const QString& address, int floor)
{
    if (floor < 0 || floor >= floorTableSize)
        return false;
    const int slots = std::min<int>(settings.terminalCount(), floorTableSize);
    for (int k = 0; k < slots; ++k) {
        if (settings.floors().members[floor][k] == address)
            return true;
    }
    return false;
}

// One entry per terminal, listing its floors from 0, while isFloorMember() is asked with floors
// from 1. With floors switched off the entries stay empty, so every sum comes out without
// passages.
FloorMembership floorMembership(const StationSettings& settings)
{
    FloorMembership membership(size_t(settings.terminalCount()));
    if (!settings.floors().enabled)
        return membership;
    const int floors = std::clamp<int>(settings.floors().count, 0, maxFloors);
    for (int j = 0; j < settings.terminalCount(); ++j) {
        for (int i = 0; i < floors; ++i) {
            if (isFloorMember(settings, settings.terminal(j).address, i + 1))
                membership[size_t(j)].push_back(i);
        }
    }
    return membership;
}

std::vector<PassageCounts> floorPassages(const StationSettings& settings, const FloorMembership& membership,
                                         const std::function<qint32(int, int)>& dayTotal)
{
    const int floors = std::clamp<int>(settings.floors().count, 0, maxFloors);
    std::vector<PassageCounts> passages(static_cast<size_t>(floors));
    for (size_t j = 0; j < membership.size(); ++j) {
        for (const int i : membership[j]) {
            // The membership was worked out beforehand and may name floors beyond the present
            // count.
            if (i >= floors)
                continue;
            const PassageCounts terminal = contribution(settings.terminal(int(j)), int(j), dayTotal);
            passages[size_t(i)].entrances += terminal.entrances;
            passages[size_t(i)].exits += terminal.exits;
        }
    }
    return passages;
}

// The day's counts alone, without the corrections that FloorTotals adds.
std::vector<qint64> floorTotals(const StationSettings& settings, const FloorMembership& membership,
                                const std::function<qint32(int, int)>& dayTotal)
{
    const std::vector<PassageCounts> passages = floorPassages(settings, membership, dayTotal);
    std::vector<qint64> totals;
    for (const PassageCounts& floor : passages)
        totals.push_back(floor.balance());
    return totals;
}

FloorTotals::FloorTotals(const StationSettings& settings, const QString& stateFile)
    : m_settings(settings), m_stateFile(stateFile)
{
}

std::vector<int> FloorTotals::update(const std::vector<PassageCounts>& counted, const QDateTime& now)
{
    const QDate day = m_settings.countingDay().totalRanges(now)[0].day;
    const bool first = !m_day.isValid();
    const bool newDay = !first && day != m_day;
    // Before m_counted is replaced and the vectors are resized: startDay() carries over the
    // readings of the previous update.
    if (newDay)
        startDay(day);
    m_day = day;
    m_counted = counted;
    m_corrections.resize(counted.size(), 0);
    m_balancedCorrections.resize(counted.size(), 0);
    m_reported.resize(counted.size(), false);
    // After the resizing, as restoreState() fills only the floors the vectors already have.
    if (first)
        restoreState();
    // Taken after restoring, so that flags read from the file do not pass for a change and cause a
    // write.
    const std::vector<bool> reportedBefore = m_reported;
    std::vector<int> reached = recompute();
    // Written rarely: a new day, or a capacity reached or freed again, not every passage.
    if (newDay || m_reported != reportedBefore)
        saveState();
    return reached;
}

// A state of another counting day is dropped: its passages after the last write are not in it.
void FloorTotals::restoreState()
{
    if (m_stateFile.isEmpty())
        return;
    const IniDocument state = IniDocument::read(m_stateFile);
    if (state.value(stateSection, dayKey, QString()) != m_day.toString(Qt::ISODate))
        return;
    for (size_t f = 0; f < m_corrections.size(); ++f) {
        const QString correction = state.value(stateSection, correctionKey(f), QStringLiteral("0"));
        m_corrections[f] = correction.toLongLong();
        // A state written before the balance had none of its own.
        m_balancedCorrections[f] = state.value(stateSection, balancedCorrectionKey(f), correction).toLongLong();
        m_reported[f] = state.value(stateSection, reportedKey(f), QStringLiteral("0")) == QLatin1String("1");
    }
}

void FloorTotals::saveState() const
{
    if (m_stateFile.isEmpty())
        return;
    IniDocument state = IniDocument::read(m_stateFile);
    state.setValue(stateSection, dayKey, m_day.toString(Qt::ISODate));
    for (size_t f = 0; f < m_corrections.size(); ++f) {
        state.setValue(stateSection, correctionKey(f), QString::number(m_corrections[f]));
        state.setValue(stateSection, balancedCorrectionKey(f), QString::number(m_balancedCorrections[f]));
        state.setValue(stateSection, reportedKey(f), m_reported[f] ? QStringLiteral("1") : QStringLiteral("0"));
    }
    if (!state.write(m_stateFile))
        writeErrorLog(QStringLiteral("Etagenbelegung konnte nicht gespeichert werden: ") + m_stateFile);
}

void FloorTotals::startDay(const QDate& day)
{
    // The new day's counts start from 0; what was on the floor stays unless the day resets it.
    for (size_t f = 0; f < m_corrections.size(); ++f) {
        // Raw is carried rather than shown, so a total below 0 is not lost overnight. With raw at
        // 12, the correction becomes 12 and the new day's count of 0 still reads 12.
        const bool carry = !m_settings.floors().resetAtDayStart && f < m_readings.size();
        m_corrections[f] = carry ? m_readings[f].raw : 0;
        m_balancedCorrections[f] = carry ? m_readings[f].balanced.value_or(m_readings[f].raw) : 0;
    }
    std::fill(m_reported.begin(), m_reported.end(), false);
    m_day = day;
}

std::vector<int> FloorTotals::correct(int floor, qint64 people)
{
    const size_t f = size_t(floor - 1);
    if (floor < 1 || f >= m_counted.size())
        return {};
    // Stored as the difference to the count, so later passages go on from the number set: 40
    // people at a count of 37 give a correction of 3, and a count of 39 then reads 42.
    m_corrections[f] = people - m_counted[f].balance();
    const std::optional<BalanceFactor> factor = factorOf(f);
    m_balancedCorrections[f] = factor ? people - factor->balance(m_counted[f]) : m_corrections[f];
    std::vector<int> reached = recompute();
    saveState();
    return reached;
}

void FloorTotals::setBalanceFactors(BalanceFactors factors)
{
    m_factors = std::move(factors);
    // The level comes from the raw count, so new factors change only the balanced reading.
    recompute();
}

std::optional<BalanceFactor> FloorTotals::factorOf(size_t f) const
{
    if (!m_settings.floors().balanced || f >= m_factors.size())
        return std::nullopt;
    return m_factors[f];
}

std::vector<int> FloorTotals::recompute()
{
    std::vector<int> reached;
    m_readings.resize(m_counted.size());
    for (size_t f = 0; f < m_counted.size(); ++f) {
        FloorReading& reading = m_readings[f];
        reading.raw = m_counted[f].balance() + m_corrections[f];
        // Only the shown number stops at 0. Raw may stay at -2, and three more entrances then show
        // 1, not 3.
        reading.shown = std::max<qint64>(0, reading.raw);
        reading.capacity = f + 1 < floorTableSize ? m_settings.floors().capacity[f + 1] : 0;
        reading.level = levelOf(reading.shown, reading.capacity);
        reading.factor = factorOf(f);
        reading.balanced.reset();
        if (reading.factor)
            reading.balanced = std::max<qint64>(0, reading.factor->balance(m_counted[f]) + m_balancedCorrections[f]);
        // A full floor is returned once, and Near leaves the flag alone so that people coming and
        // going at the limit do not report it repeatedly. With capacity 50, going from 50 to 47
        // and back stays silent; only after falling to 44 does the next 50 count as reached again.
        if (reading.level == FloorReading::Level::Full) {
            if (!m_reported[f])
                reached.push_back(int(f) + 1);
            m_reported[f] = true;
        } else if (reading.level == FloorReading::Level::Normal) {
            m_reported[f] = false;
        }
    }
    return reached;
}
