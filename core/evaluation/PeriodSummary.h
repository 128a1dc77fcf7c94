#pragma once

#include "core/evaluation/BalanceDirections.h"
#include "core/evaluation/ConversionRows.h"
#include "core/evaluation/EvaluationQueries.h"
#include "core/evaluation/EvaluationSource.h"

#include <QDate>
#include <QSqlDatabase>
#include <QVector>
#include <array>
#include <optional>

class StationSettings;

constexpr int summaryHours = 24;
constexpr int summaryWeekdays = 7;

// Entrances through one terminal's inputs (a door); the rows name it by the terminal's name.
struct DoorShare {
    QString door;
    qint64 visitors = 0;
};

// The most people a floor held at the end of an hour of the period; day invalid when it held
// nobody at any hour's end.
struct FloorPeak {
    int floor = 0; // 1..n
    qint64 people = 0;
    QDate day;
    int hour = 0; // the hour at whose end the peak stood
};

// The headline figures of a period. Visitors are entrances: passages of the inputs whose
// direction adds to the balance ("Bilanz"), so exits and counters inside the shop count none.
struct PeriodSummary {
    QDate from;
    QDate to;
    qint64 visitors = 0;
    // In a corrected summary: the visitors as counted, before the correction.
    std::optional<qint64> countedVisitors;
    // The same weekdays a year earlier (as the comparison "Vorjahr" aligns them).
    QDate comparisonFrom;
    QDate comparisonTo;
    std::optional<qint64> comparisonVisitors; // none when that period has no rows at all
    // Days with a count above 0 on any input.
    int openingDays = 0;
    std::array<int, summaryWeekdays> openingDaysPerWeekday{}; // Monday first
    // Visitors by weekday (Monday first) and hour, summed over the period.
    std::array<std::array<qint64, summaryHours>, summaryWeekdays> heat{};
    QVector<DoorShare> doors;  // doors with visitors, most first
    QVector<FloorPeak> floors; // floors 1..n; empty without floor counting
    // The tills' receipts and turnover (tblKassenbons) with the visitors of their days, in the
    // period and in the comparison period; none where the tills gave no day of it.
    std::optional<ConversionFigures> tills;
    std::optional<ConversionFigures> comparisonTills;

    double averagePerOpeningDay() const;
    // Change against the comparison period in percent; none without comparison visitors.
    std::optional<double> changePercent() const;
    qint64 hourVisitors(int hour) const;
    // The hour of the day with the most visitors over the period (the earliest of equals).
    std::optional<int> peakHour() const;
    // Visitors of the weekday (1 Monday .. 7 Sunday) per opening day of that weekday.
    double weekdayAverage(int weekday) const;
    // The weekday with the highest weekdayAverage (the first of equals).
    std::optional<int> busiestWeekday() const;
    qint64 heatMaximum() const;
    // The hours from the first to the last with visitors on any weekday; none without visitors.
    std::optional<std::pair<int, int>> heatHours() const;
};

struct SummaryResult {
    PeriodSummary summary;
    std::optional<Failure> failure;
};

// Reads the hour rows of the period and of its comparison period. floorSettings, where given,
// name the floors, their terminals and the counting day: each floor's occupancy is then worked
// out at the end of every hour as the station does (floorTotals over the counting day's totals
// so far, never below 0). Corrections made by hand at the station are in no hour row and so not
// in it; without the daily reset the occupancy carries over from the period's first day on.
SummaryResult summarizePeriod(const QSqlDatabase& db, const EvaluationSource& source,
                              const BalanceDirections& directions, const StationSettings* floorSettings,
                              const QDate& from, const QDate& to);

// The same with the directions and floors of the program directory's einstellung.ini; the
// central server without floors and by the inputs' names.
SummaryResult summarizePeriod(const QSqlDatabase& db, const EvaluationSource& source, const QDate& from,
                              const QDate& to);
