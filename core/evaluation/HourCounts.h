#pragma once

#include "core/evaluation/EvaluationQueries.h"
#include "core/evaluation/EvaluationSource.h"
#include "core/settings/StationSettings.h"

#include <QDate>
#include <QSqlDatabase>
#include <QString>
#include <QVector>
#include <array>
#include <map>
#include <optional>
#include <vector>

// The passages of one input in one hour, as the hour rows of a source sum them.
struct HourCount {
    QString terminal;
    QString input;
    QDate day;
    int hour = 0;
    qint64 count = 0;
};

// The hour rows of the days from..to (inclusive), summed per day, hour, terminal and input, or with
// PerDay per day, terminal and input (hour 0): a twenty-fourth of the rows to carry where the hour
// does not matter. A read that fails part-way is a failure, never fewer counts.
enum class CountResolution { PerHour, PerDay };
std::optional<Failure> readHourCounts(const QSqlDatabase& db, const EvaluationSource& source, const QDate& from,
                                      const QDate& to, QVector<HourCount>* counts,
                                      CountResolution resolution = CountResolution::PerHour);

// The counting day whose total the hour's passages belong to: the day the station's clock is in
// at the hour's last second.
QDate countingDayOf(const StationSettings& settings, const HourCount& count);

// The station's day totals of every terminal's inputs, summed from hour counts. Terminals sharing
// a name share their rows, as their day totals do at the station.
class InputDayTotals {
public:
    explicit InputDayTotals(const StationSettings& settings);

    void clear();
    void add(const HourCount& count);
    // As the station holds a day total: at most what 32 bits hold.
    qint32 total(int terminal, int input) const;

private:
    std::multimap<QString, std::pair<int, int>> m_inputs;
    std::vector<std::array<qint64, inputsPerTerminal>> m_totals;
};
