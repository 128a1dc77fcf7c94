#pragma once

#include "core/evaluation/EvaluationSource.h"

#include <QDate>
#include <QSqlDatabase>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <functional>
#include <optional>

class CountingCoverage;
class RunControl;
class QSqlError;
struct CompletenessRule;

// The evaluations of the hour rows (tblstatistik, or the server's): a period per input and day, or one day per input
// and hour, as grid rows or as a chart matrix with totals per input.

// A date field is accepted when it looks like digits.digits.digits; the date itself is checked later.
bool matchesDatePattern(const QString& text);

// An hour field as a 16-bit whole number, halves rounded to even; the error description otherwise.
struct HourValue {
    int hour = 0;
    QString error;
};
HourValue hourValue(const QString& text);

// The hours of each day an evaluation of a period reads, both ends included.
struct HourRange {
    int first = 0;
    int last = 23;
    bool restricts() const { return first > 0 || last < 23; }
};

// Names in the order of the evaluation: case-insensitive, ties by their exact text.
bool caseInsensitiveLess(const QString& left, const QString& right);

// Why an evaluation could not run.
struct Failure {
    bool dateRejected = false; // a date text that is no date
    QString description;
    QString number;         // the database's error code, where it gave one
    bool cancelled = false; // stopped on request; nothing to show
};

// "Falsches Datum eingegeben. Bitte überprüfen."
Failure dateFailure();

// One column per input, one row per category (day or hour).
struct ChartMatrix {
    QStringList columnLabels;        // input names
    QStringList rowLabels;           // days as shown, or hours
    QVector<QVector<qint64>> values; // [column][row]
    QVector<QVector<bool>> gaps;     // [column][row]: closed, a line does not bridge it; empty for none
    QVector<bool> incomplete;        // [row]: "unvollständig", shown as a hatched band; empty for none
    // With a comparison: per column, the column of the period's own counts it compares with, -1
    // for those themselves; and both periods as the legend names them ("2026", "2025"). Empty
    // without a comparison.
    QVector<int> comparisonOf;
    QString periodName;
    QString comparisonPeriodName;

    int columnCount() const { return static_cast<int>(columnLabels.size()); }
    int rowCount() const { return static_cast<int>(rowLabels.size()); }
};

// Per input: the customers of all cells above 1, and the rounded average over those cells.
struct ZaehlerTotals {
    QStringList names; // the inputs, as the matrix's columns
    QVector<qint64> summe;
    QVector<qint64> mittel;
};
ZaehlerTotals computeTotals(const ChartMatrix& matrix);
// "Gesamtzahl Kunden: " and each input with its total, "IN1: 189, OUT1: 61".
QString totalsText(const ZaehlerTotals& totals);

// The sum of one input on one day; the day as stored.
struct DayTotal {
    QVariant eingang;
    QString day;
    qint64 sum = 0;
};

struct TableResult {
    QVector<QStringList> rows;
    std::optional<Failure> failure;
    // Some row is "unvollständig": every row then ends with a cell for the column "Hinweis".
    bool incomplete = false;
};

struct ChartResult {
    ChartMatrix matrix;
    std::optional<Failure> failure;
    // A period with data on exactly one day: that day, to be shown hour by hour instead.
    std::optional<QDate> onlyDay;
};

class EvaluationQueries {
public:
    // unavailable: why there is no database, when db is not open; source: what db is.
    EvaluationQueries(QSqlDatabase db, QString unavailable, EvaluationSource source = EvaluationSource::local());

    // Period: one row per input and day with the day's sum, ordered by day.
    TableResult periodTable(const QString& von, const QString& bis) const;
    // Single day: one row per stored hourly count between the hours, ordered by hour.
    TableResult dayTable(const QString& datum, int h1, int h2) const;

    // Period: inputs and days ascending, each cell the input's sum of that day.
    ChartResult periodChart(const QString& von, const QString& bis) const;
    // Single day: inputs in the order of their first hour, hours with data ascending.
    ChartResult dayChart(const QString& datum, int h1, int h2) const;

    // Progress and stop requests of the queries that follow; none by default.
    void setControl(RunControl* control) { m_control = control; }
    // Marks the days and hours a terminal did not count in for too long (tables: the column
    // "Hinweis", charts: their bands); nothing is marked without a rule. The rule must outlive the
    // queries.
    void setCompleteness(const CompletenessRule* rule) { m_completeness = rule; }
    // The hours of each day the evaluations of a period read; all by default.
    void setHours(const HourRange& hours) { m_hours = hours; }

private:
    std::optional<Failure> prepare(class QSqlQuery& query, const QString& sql) const;
    std::optional<Failure> endOfRows(const class QSqlQuery& query) const;
    // Runs a query over the hours h1..h2 of one day typed by the user.
    std::optional<Failure> runDayQuery(class QSqlQuery& query, const QString& sql, const QString& datum, int h1,
                                       int h2) const;
    std::optional<Failure> dayTotals(const QDate& from, const QDate& to, QVector<DayTotal>* totals) const;
    // The day totals of a period typed by the user.
    std::optional<Failure> periodTotals(const QString& von, const QString& bis, QVector<DayTotal>* totals) const;
    // The coverage of the days from..to; an empty one without a rule.
    std::optional<Failure> readCoverage(const QDate& from, const QDate& to, CountingCoverage* coverage) const;
    // Marks each row where incompleteAt(row) says so; false, and the rows unchanged, when none is.
    static bool markRows(QVector<QStringList>& rows, const std::function<bool(int)>& incompleteAt);
    static void markCategories(ChartMatrix& matrix, const std::function<bool(int)>& incompleteAt);

    static constexpr int minimumDaysPerPart = 16;

    QSqlDatabase m_db;
    QString m_unavailable;
    EvaluationSource m_source;
    RunControl* m_control = nullptr;
    const CompletenessRule* m_completeness = nullptr;
    HourRange m_hours;
};

// The database's own (English) text in German words: what failed, the driver's text in brackets.
Failure queryFailure(const QSqlError& error);
Failure readFailure(const QSqlError& error);

// Runs the statement, prepared for the source, with the values bound in order, and hands each row
// to row. A statement that cannot run is a query failure; a read that stops part-way must not pass
// for the whole period.
std::optional<Failure> readRows(const QSqlDatabase& db, const EvaluationSource& source, const QString& statement,
                                const QVariantList& values, const std::function<void(const QSqlQuery&)>& row);
