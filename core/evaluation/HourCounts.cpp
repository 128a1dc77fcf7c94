/*
 * Sums the hour rows of a source in SQL, hands them over as HourCount values and folds such values
 * into totals per terminal and input. The statement binds the first and last day, and its rows
 * land in the caller's vector. InputDayTotals keeps running sums under the station's own
 * numbering; its caller decides when a new day begins, with countingDayOf, and clears them.
 */
#include "core/evaluation/HourCounts.h"

#include "core/support/DateValues.h"

#include <QSqlError>
#include <QSqlQuery>
#include <algorithm>
#include <limits>

namespace {

constexpr int hoursPerDay = 24;

// Both resolutions give five columns in the same order, so the reader can go by index; per day the
// hour column is a constant 0.
QString hourCountStatement(const EvaluationSource& source, CountResolution resolution)
{
    const bool perHour = resolution == CountResolution::PerHour;
    return QStringLiteral("SELECT ") + source.groupedName(QStringLiteral("IP")) + QStringLiteral(", ") +
           source.groupedName(QStringLiteral("Eingang")) + QStringLiteral(", ") + source.dayText() +
           (perHour ? QStringLiteral(", Stunde") : QStringLiteral(", 0")) + QStringLiteral(", SUM(Haeufigkeit) FROM ") +
           source.rows() + QStringLiteral(" WHERE Datum >= ? AND Datum <= ? GROUP BY Datum, ") +
           (perHour ? QStringLiteral("Stunde, ") : QString()) + source.nameKey(QStringLiteral("IP")) +
           QStringLiteral(", ") + source.nameKey(QStringLiteral("Eingang"));
}

// The zero character keeps "A1" with "2" apart from "A" with "12".
QString inputKey(const QString& terminal, const QString& input)
{
    return terminal.toCaseFolded() + QChar(0) + input.toCaseFolded();
}

} // namespace

std::optional<Failure> readHourCounts(const QSqlDatabase& db, const EvaluationSource& source, const QDate& from,
                                      const QDate& to, QVector<HourCount>* counts, CountResolution resolution)
{
    return readRows(db, source, hourCountStatement(source, resolution), {dayValue(from), dayValue(to)},
                    [counts](const QSqlQuery& query) {
                        const auto day = fromDayValue(query.value(2).toString());
                        const int hour = query.value(3).toInt();
                        // Callers use the hour as an index into 24 entries, so other hours are
                        // dropped here.
                        if (!day || hour < 0 || hour >= hoursPerDay)
                            return;
                        counts->append(HourCount{query.value(0).toString(), query.value(1).toString(), *day, hour,
                                                 query.value(4).toLongLong()});
                    });
}

QDate countingDayOf(const StationSettings& settings, const HourCount& count)
{
    return settings.countingDay().totalRanges(QDateTime(count.day, QTime(count.hour, 59, 59)))[0].day;
}

InputDayTotals::InputDayTotals(const StationSettings& settings) : m_totals(size_t(settings.terminalCount()))
{
    for (int j = 0; j < settings.terminalCount(); ++j) {
        for (int k = 0; k < inputsPerTerminal; ++k)
            m_inputs.emplace(inputKey(settings.terminal(j).name, settings.terminal(j).inputNames[k]),
                             std::pair<int, int>{j, k});
    }
}

void InputDayTotals::clear()
{
    std::fill(m_totals.begin(), m_totals.end(), std::array<qint64, inputsPerTerminal>{});
}

void InputDayTotals::add(const HourCount& count)
{
    // Every slot of a shared name gets the full count, not a part; a name the settings lack
    // matches nothing and is dropped.
    const auto [first, last] = m_inputs.equal_range(inputKey(count.terminal, count.input));
    for (auto it = first; it != last; ++it)
        m_totals[size_t(it->second.first)][size_t(it->second.second)] += count.count;
}

qint32 InputDayTotals::total(int terminal, int input) const
{
    // The sum itself stays in 64 bits: 3000000000 reads as 2147483647.
    return qint32(std::min<qint64>(m_totals[size_t(terminal)][size_t(input)], std::numeric_limits<qint32>::max()));
}
