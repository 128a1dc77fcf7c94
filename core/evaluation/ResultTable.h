#pragma once

#include "core/evaluation/EvaluationQueries.h"
#include "core/evaluation/EvaluationRequest.h"
#include "core/evaluation/ExportSheet.h"

#include <QVariant>
#include <QVector>
#include <optional>

// One row of a grouped evaluation: a clock hour, a day, an ISO week, a month or a weekday.
struct ResultCategory {
    QString label;
    QVariant key;        // QDateTime (hour), QDate (day, first day of week or month), int 1..7 (weekday)
    bool closed = false; // not a single count on any of its days
    // A terminal did not count for longer than the rule allows, in the period or its comparison.
    bool incomplete = false;
    bool comparisonIncomplete = false;
};

// One column of counts over the categories.
struct ResultSeries {
    enum class Role { Count, Comparison, Difference, Change, Ratio };
    enum class Unit { Count, Percent, Money };

    QString name;
    Role role = Role::Count;
    QVector<double> values; // per category; NaN where a change has no base
    QVector<bool> gaps;     // categories closed in the series' own period: lines do not bridge them
    // Difference and change: the series they compare.
    int current = -1;
    int previous = -1;
    // Money (turnover) and ratios go in the tables, not in a chart of counts.
    Unit unit = Unit::Count;
    // Ratio: per category what is divided, so that sums and means divide the sums rather than
    // add up ratios; NaN where a category has nothing to divide.
    QVector<double> numerators{};
    QVector<double> denominators{};
    double scale = 1;
};

// A grouped evaluation: categories × series, with the sum and the average of every series.
class ResultTable {
public:
    Grouping grouping = Grouping::Days;
    QString title;
    Comparison comparison = Comparison::None;
    // The evaluated and the comparison period in the chart's legend: years, or else from and to.
    QString periodName;
    QString comparisonPeriodName;
    double allowedShare = 0.1; // of the opening time a terminal may miss
    QVector<ResultCategory> categories;
    QVector<ResultSeries> series;

    int rowCount() const { return static_cast<int>(categories.size()); }
    int seriesCount() const { return static_cast<int>(series.size()); }

    // Per series: the sum over all categories. A change is the change between the sums.
    QVector<double> sums() const;
    // Per series: the mean over the categories open in the series' period.
    QVector<double> averages() const;

    // The count and comparison series, rounded, with their gaps.
    ChartMatrix chartMatrix() const;
    // Header, data rows, "Summe" (not of weekday means) and "Mittelwert"; where a row is incomplete, a last column
    // "Hinweis" saying so, and a note.
    ExportSheet sheet() const;
    bool hasIncompleteRows() const;
    // "Unvollständig: in n von m Zeilen …" for printouts; empty when every row is complete.
    QString incompleteNote() const;

    // The change in percent from previous to current; NaN without a base.
    static double change(double current, double previous);
    // numerator / denominator × scale; NaN without a numerator or with a denominator not above 0.
    static double ratio(double numerator, double denominator, double scale);

    // Appends a series of the period and, with a comparison, that of the comparison period after
    // it (named "… Vorjahr"), for counts followed by their difference and change.
    void appendCompared(ResultSeries own, std::optional<ResultSeries> earlier);

private:
    void addIncompleteColumn(ExportSheet& sheet) const;
    QVector<double> combined(const QVector<double>& perSeries) const;
    // A ratio over all categories that have one.
    static double totalRatio(const ResultSeries& ratio);
};
