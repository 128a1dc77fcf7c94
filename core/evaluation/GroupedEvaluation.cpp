/*
 * Evaluates the counts of a period, and of an earlier one if asked, into a table with one row per
 * hour, day, week, month or weekday. Both periods are first read into PeriodCounts, which keep
 * their own dates; Categories then lays out the rows from the evaluated period alone. Everything
 * about the earlier period reaches those rows by moving its days forward by the same shift, so the
 * two stand side by side. The rows must be complete and finished before values, closed and
 * incomplete marks or receipts are placed on them. The series follow in a fixed order: the inputs
 * by name, the balance, the balanced one, the conversion.
 */
#include "core/evaluation/GroupedEvaluation.h"

#include "core/evaluation/BalanceEstimate.h"
#include "core/evaluation/ConversionRows.h"
#include "core/evaluation/PeriodReceipts.h"
#include "core/storage/SqliteStatement.h"
#include "core/support/Clock.h"
#include "core/support/DateValues.h"

#include <QHash>
#include <QLocale>
#include <QMap>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <algorithm>

namespace {

// Also the starting value of firstHour: it lies above every hour of a day, so the first hour read
// replaces it in std::min().
constexpr int hoursPerDay = 24;

// One grouped row under the day it was counted on, not yet shifted. The hour stays 0 unless the
// grouping is by hours, which matches the hour Categories uses for its other rows.
struct Count {
    QDate day;
    int hour = 0;
    QString series;
    int sign = 1; // in the balance
    qint64 count = 0;
};

// The counts of one period as read, and the days that had any row at all.
struct PeriodCounts {
    QDate from;
    QDate to;
    QVector<Count> counts;
    QSet<qint64> openDays; // Julian day numbers
    // Together with lastHour = -1 this is an empty range: a loop from 24 to -1 adds no row, and
    // min and max over several periods ignore it.
    int firstHour = hoursPerDay;
    int lastHour = -1;

    bool isOpen(const QDate& day) const { return openDays.contains(day.toJulianDay()); }
};

// The selected columns must keep the order of CountStatementColumn; a column that is not wanted is
// selected as NULL so that the later ones keep their positions. The four placeholders are bound as
// first day, last day, first hour, last hour.
QString countStatement(const EvaluationSource& source, bool hours, bool perTerminal)
{
    const QString terminal = perTerminal ? source.groupedName(QStringLiteral("IP")) : QStringLiteral("NULL");
    const QString hour = hours ? QStringLiteral("Stunde") : QStringLiteral("NULL");
    QString groups = QStringLiteral("Datum, ");
    if (hours)
        groups += QStringLiteral("Stunde, ");
    // storeKey() is joined without a comma, so it has to bring its own or be empty, unlike
    // nameKey().
    groups += source.storeKey();
    if (perTerminal)
        groups += source.nameKey(QStringLiteral("IP")) + QStringLiteral(", ");
    return QStringLiteral("SELECT ") + source.storeColumn() + QStringLiteral(", ") + terminal + QStringLiteral(", ") +
           source.groupedName(QStringLiteral("Eingang")) + QStringLiteral(", ") + source.dayText() +
           QStringLiteral(", ") + hour + QStringLiteral(", SUM(Haeufigkeit) FROM ") + source.rows() +
           QStringLiteral(" WHERE Datum >= ? AND Datum <= ? AND Stunde >= ? AND Stunde <= ? GROUP BY ") + groups +
           source.nameKey(QStringLiteral("Eingang"));
}

// The series a row counts for and what it adds to the balance.
struct InputSeries {
    QString series;
    int sign = 1;
};

// How a row's terminal and input become its series and its sign in the balance. Directions set
// per terminal need the terminal of every row, even where the series go by input name alone.
struct SeriesRule {
    bool perTerminal = false;
    bool balance = false; // the balance or the entrances of the Kaufquote: each input's direction
    const BalanceDirections* directions = nullptr;

    // Reading the terminal also splits the groups by it. Without perTerminal several rows of a day
    // then share one series, each with its own sign, and periodValues() adds them up again.
    bool readsTerminal() const { return perTerminal || (balance && directions->anySet()); }

    // The series of a count: the input, after its terminal and store where they are apart.
    InputSeries of(const QVariant& store, const QVariant& terminal, const QString& input) const
    {
        // The terminal enters the name only with perTerminal, while the sign below is looked up by
        // the row's real terminal. The directions pointer is followed in both cases and must not
        // be null.
        const QVariant name = EvaluationSource::seriesName(perTerminal ? terminal : QVariant(), input);
        return InputSeries{EvaluationSource::seriesName(store, name).toString(),
                           directions->sign(terminal.toString(), input)};
    }
};

// One grouped row: its day had rows; a row without input (or, by hours, without hour) counts nothing.
void addRow(PeriodCounts* period, bool hours, const QDate& day, const InputSeries* input, int hour, qint64 count)
{
    // Comes before the check for an input: a row that counts nothing still makes its day open, and
    // so neither closed nor hidden.
    period->openDays.insert(day.toJulianDay());
    if (!input)
        return;
    period->counts.append(Count{day, hours ? hour : 0, input->series, input->sign, count});
    if (hours) {
        period->firstHour = std::min(period->firstHour, hour);
        period->lastHour = std::max(period->lastHour, hour);
    }
}

// The columns of countStatement().
enum CountStatementColumn { StoreColumn, TerminalColumn, InputColumn, DayColumn, HourColumn, CountColumn };

std::optional<Failure> readCountsThroughQt(const QSqlDatabase& db, const EvaluationSource& source,
                                           const QString& statement, bool hours, const HourRange& range,
                                           const SeriesRule& rule, PeriodCounts* period)
{
    // The order is that of the placeholders in countStatement(); both ends of the days and of the
    // hours are included.
    const QVariantList values{dayValue(period->from), dayValue(period->to), range.first, range.last};
    return readRows(db, source, statement, values, [&](const QSqlQuery& query) {
        const auto day = fromDayValue(query.value(DayColumn).toString());
        // A row whose day cannot be read is passed over entirely and does not open a day either.
        if (!day)
            return;
        const bool counts = !query.value(InputColumn).isNull() && !(hours && query.value(HourColumn).isNull());
        const InputSeries input =
            counts ? rule.of(query.value(StoreColumn), query.value(TerminalColumn), query.value(InputColumn).toString())
                   : InputSeries();
        addRow(period, hours, *day, counts ? &input : nullptr, query.value(HourColumn).toInt(),
               query.value(CountColumn).toLongLong());
    });
}

// The station's own file, read through SQLite itself: Qt's driver would make a variant of every
// value of a year's 75,000 rows, a sixth of an export's time. The rows come day by day and name
// the same inputs again and again, so a day and an input's series are worked out once.
std::optional<Failure> readCountsOfFile(const QSqlDatabase& db, const QString& statement, bool hours,
                                        const HourRange& range, const SeriesRule& rule, PeriodCounts* period)
{
    SqliteStatement query(db, statement.toUtf8().constData(), QString());
    if (!query.isValid())
        return queryFailure(query.lastError());
    // Parameters are numbered from 1 here, whereas the columns read below start at 0.
    query.bind(1, dayValue(period->from));
    query.bind(2, dayValue(period->to));
    query.bind(3, qint64(range.first));
    query.bind(4, qint64(range.last));
    QByteArray dayText;
    std::optional<QDate> day;
    QHash<QByteArray, InputSeries> seriesOfInput;
    QByteArray inputKey;
    bool first = true;
    SqliteStatement::Step step;
    while ((step = query.step()) == SqliteStatement::Step::Row) {
        // Tells a statement that failed at its first step from one that broke off after rows had
        // arrived; the two are reported as different failures.
        first = false;
        // The order of the rows only matters for speed: a day that comes back later is simply
        // parsed again. An unreadable day is remembered as such, and its rows are skipped.
        if (query.utf8(DayColumn) != dayText) {
            dayText = query.utf8(DayColumn).toByteArray();
            day = fromDayValue(QString::fromLatin1(dayText));
        }
        if (!day)
            continue;
        const bool counts = !query.isNull(InputColumn) && !(hours && query.isNull(HourColumn));
        const InputSeries* input = nullptr;
        if (counts) {
            // Built in place, keeping its memory; a NULL terminal is kept apart from an empty name.
            inputKey.resize(0);
            inputKey += query.isNull(TerminalColumn) ? '\1' : '\2';
            inputKey += query.utf8(TerminalColumn);
            // The zero byte separates the two names; without it terminal "A" with input "BC" and
            // terminal "AB" with input "C" would share one entry and so one series and sign.
            inputKey += '\0';
            inputKey += query.utf8(InputColumn);
            auto known = seriesOfInput.find(inputKey);
            if (known == seriesOfInput.end()) {
                const QString terminal = query.text(TerminalColumn);
                // The store is left out both of the name and of the key, so this path suits only a
                // source whose rows need no telling apart by store. readCounts() sends the central
                // source the other way.
                known = seriesOfInput.insert(
                    inputKey, rule.of(QVariant(), terminal.isNull() ? QVariant() : terminal, query.text(InputColumn)));
            }
            // Points into the hash and may dangle after the next insert, so it is used up within
            // this turn of the loop.
            input = &known.value();
        }
        addRow(period, hours, *day, input, int(query.integer(HourColumn)), query.integer(CountColumn));
    }
    // The loop ends both at the last row and on an error. Without this check a broken read would
    // pass for a complete, smaller count.
    if (step == SqliteStatement::Step::Failed)
        return first ? queryFailure(query.lastError()) : readFailure(query.lastError());
    return std::nullopt;
}

std::optional<Failure> readCounts(const QSqlDatabase& db, const EvaluationSource& source,
                                  const EvaluationRequest& request, const BalanceDirections& directions,
                                  PeriodCounts* period)
{
    const bool hours = request.grouping == Grouping::Hours;
    // The conversion needs the directions as well, because it takes only counts with a positive
    // sign as entrances.
    const SeriesRule rule{request.perTerminal, request.balance || request.conversion, &directions};
    const QString statement = countStatement(source, hours, rule.readsTerminal());
    if (source.isCentral())
        return readCountsThroughQt(db, source, statement, hours, request.hours, rule, period);
    return readCountsOfFile(db, statement, hours, request.hours, rule, period);
}

// The rows of the result and which day and hour falls into which row.
class Categories {
public:
    Categories(Grouping grouping, int firstHour, int lastHour)
        : m_grouping(grouping), m_firstHour(firstHour), m_lastHour(lastHour)
    {
    }

    void addDay(const QDate& day)
    {
        // Rows not split by hours are all filed under hour 0, the same hour that addRow() stores
        // for their counts.
        if (m_grouping != Grouping::Hours) {
            add(day, 0);
            return;
        }
        for (int hour = m_firstHour; hour <= m_lastHour; ++hour)
            add(day, hour);
    }

    // Row of a day and hour, -1 for none.
    int find(const QDate& day, int hour) const { return m_index.value(key(day, hour), -1); }
    // By hours a day has one row for each hour of the range, otherwise a single one. A day that
    // was never added has no row, and its -1 is removed, so callers can loop over the result
    // without a check.
    QVector<int> rowsOfDay(const QDate& day) const
    {
        QVector<int> rows;
        if (m_grouping != Grouping::Hours)
            rows.append(find(day, 0));
        else
            for (int hour = m_firstHour; hour <= m_lastHour; ++hour)
                rows.append(find(day, hour));
        rows.removeAll(-1);
        return rows;
    }

    // Weekdays from Monday on; after the last day was added.
    void finish()
    {
        // Days are added in order of time, so the other groupings are sorted already. A period
        // that starts on a Wednesday would put Wednesday first; its key 3 moves it behind Monday's
        // 1.
        if (m_grouping == Grouping::Weekdays)
            std::sort(m_list.begin(), m_list.end(), [](const ResultCategory& left, const ResultCategory& right) {
                return left.key.toInt() < right.key.toInt();
            });
        // Sorting has moved the rows, so the numbers stored by add() no longer hold and the index
        // is built anew from the list.
        m_index.clear();
        for (int row = 0; row < m_list.size(); ++row)
            m_index.insert(keyOfCategory(m_list.at(row)), row);
    }

    const QVector<ResultCategory>& list() const { return m_list; }
    int size() const { return static_cast<int>(m_list.size()); }

private:
    // Equal keys mean the same row. Keys of different groupings may coincide, which does no harm
    // since one object has a single grouping. By hours the factor 24 keeps the days apart as long
    // as the hour lies between 0 and 23.
    qint64 key(const QDate& day, int hour) const
    {
        switch (m_grouping) {
        case Grouping::Hours:
            return day.toJulianDay() * hoursPerDay + hour;
        case Grouping::Days:
            return day.toJulianDay();
        case Grouping::Weeks: {
            int year = 0;
            // The year is that of the ISO week, not of the date: 30.12.2024 belongs to week 1 of
            // 2025 and gets the key 202501, so a week across New Year stays one row.
            const int week = day.weekNumber(&year);
            return year * 100 + week;
        }
        case Grouping::Months:
            return day.year() * 100 + day.month();
        case Grouping::Weekdays:
            break;
        }
        return day.dayOfWeek();
    }

    // Has to give the key that add() used for the row, or find() would miss it. A week's category
    // holds its Monday and a month's its first day, which lie in the same week or month; a
    // weekday's category holds the number itself.
    qint64 keyOfCategory(const ResultCategory& category) const
    {
        if (m_grouping == Grouping::Hours) {
            const QDateTime moment = category.key.toDateTime();
            return key(moment.date(), moment.time().hour());
        }
        if (m_grouping == Grouping::Weekdays)
            return category.key.toInt();
        return key(category.key.toDate(), 0);
    }

    void add(const QDate& day, int hour)
    {
        const qint64 found = key(day, hour);
        // The first day that falls into a week, month or weekday creates the row; the later ones
        // find it and change nothing.
        if (m_index.contains(found))
            return;
        m_index.insert(found, static_cast<int>(m_list.size()));
        m_list.append(make(day, hour));
    }

    ResultCategory make(const QDate& day, int hour) const
    {
        static const QLocale german(QLocale::German, QLocale::Germany);
        ResultCategory category;
        switch (m_grouping) {
        case Grouping::Hours:
            category.key = QDateTime(day, QTime(hour, 0));
            category.label =
                shortDate(day) + QStringLiteral(" ") + QStringLiteral("%1:00").arg(hour, 2, 10, QLatin1Char('0'));
            break;
        case Grouping::Days:
            category.key = day;
            category.label = shortDate(day);
            break;
        case Grouping::Weeks: {
            int year = 0;
            const int week = day.weekNumber(&year);
            // Back to the Monday of the week: a Thursday is day 4 and moves by 1 - 4 = -3 days.
            // This Monday may lie before the first day of the period.
            category.key = day.addDays(1 - day.dayOfWeek());
            category.label = QStringLiteral("KW %1/%2").arg(week, 2, 10, QLatin1Char('0')).arg(year);
            break;
        }
        case Grouping::Months:
            category.key = QDate(day.year(), day.month(), 1);
            category.label = day.toString(QStringLiteral("MM.yyyy"));
            break;
        case Grouping::Weekdays:
            category.key = day.dayOfWeek();
            category.label = german.dayName(day.dayOfWeek(), QLocale::LongFormat);
            break;
        }
        return category;
    }

    Grouping m_grouping;
    int m_firstHour;
    int m_lastHour;
    QVector<ResultCategory> m_list;
    QHash<qint64, int> m_index;
};

// One period's values per series name and its balance, on the rows of the evaluated period: a day
// of the period counts in the row of the day `shift` days later.
struct PeriodValues {
    QMap<QString, QVector<double>> perSeries;
    QVector<double> balance;
    QVector<double> entrances; // the balance's two sides, for the balanced one
    QVector<double> exits;
    // True for a row none of whose days had a row in this period, which tells a closed day from
    // one that counted zero.
    QVector<bool> closed;
};

// Walks the days of the evaluated period and looks up the day `shift` days before: with a shift of
// 7 the row of 14.03. takes the values of 07.03. For the evaluated period itself the shift is 0.
PeriodValues periodValues(const PeriodCounts& period, int shift, const EvaluationRequest& request,
                          const Categories& categories)
{
    PeriodValues values;
    values.balance.fill(0, categories.size());
    values.entrances.fill(0, categories.size());
    values.exits.fill(0, categories.size());
    values.closed.fill(true, categories.size());
    QVector<int> openDays(categories.size(), 0);
    for (QDate day = request.from; day <= request.to; day = day.addDays(1)) {
        if (!period.isOpen(day.addDays(-shift)))
            continue;
        for (int row : categories.rowsOfDay(day)) {
            values.closed[row] = false;
            ++openDays[row];
        }
    }
    for (const Count& count : period.counts) {
        const int row = categories.find(count.day.addDays(shift), count.hour);
        // The day has no row, for instance because it was hidden as closed. This comes before the
        // series is looked up, so an input that counted only on such days leaves no empty column.
        if (row < 0)
            continue;
        QVector<double>& series = values.perSeries[count.series];
        // A series seen for the first time is an empty vector; it needs its full length before a
        // row of it can be written.
        if (series.isEmpty())
            series.fill(0, categories.size());
        series[row] += static_cast<double>(count.count);
        values.balance[row] += static_cast<double>(count.sign * count.count);
        // A sign of 0 adds to the input's own series but to neither side, and leaves the balance
        // unchanged.
        if (count.sign > 0)
            values.entrances[row] += static_cast<double>(count.count);
        else if (count.sign < 0)
            values.exits[row] += static_cast<double>(count.count);
    }
    if (request.grouping == Grouping::Weekdays) {
        const auto average = [&openDays](QVector<double>& series) {
            // Divides by the days that had rows, not by all days of the period: three open Mondays
            // with 300 people give 100, even if a fourth was closed. A weekday that was never open
            // stays at 0 instead of dividing by 0.
            for (int row = 0; row < series.size(); ++row)
                series[row] = openDays[row] > 0 ? series[row] / openDays[row] : 0;
        };
        for (QVector<double>& series : values.perSeries)
            average(series);
        average(values.balance);
        average(values.entrances);
        average(values.exits);
    }
    return values;
}

// "Bilanz ausgeglichen": entrances minus the scaled exits, whole people where the rows count
// them (the weekdays' averages keep their fraction).
QVector<double> balancedValues(const PeriodValues& values, const BalanceFactor& factor, Grouping grouping)
{
    QVector<double> balanced;
    for (int row = 0; row < values.entrances.size(); ++row) {
        const double entrances = values.entrances.at(row);
        const double exits = values.exits.at(row);
        // The weekdays hold averages, so they are computed directly: 10.5 entrances, 10 exits and
        // a factor of 1.1 give -0.5. In the other groupings both sides are sums of whole counts,
        // and the casts cut nothing off.
        balanced.append(grouping == Grouping::Weekdays
                            ? entrances - factor.factor * exits
                            : double(factor.balance(PassageCounts{qint64(entrances), qint64(exits)})));
    }
    return balanced;
}

// Per row: on one of its days that had counts, a terminal did not count for longer than allowed
// (by hours: in that hour). A day without any count is closed, not incomplete.
QVector<bool> incompleteRows(const CountingCoverage& coverage, const EvaluationRequest& request,
                             const Categories& categories, const PeriodCounts& period, int shift)
{
    const bool hours = request.grouping == Grouping::Hours;
    QVector<bool> rows(categories.size(), false);
    for (QDate day = request.from; day <= request.to; day = day.addDays(1)) {
        const QDate judged = day.addDays(-shift);
        if (!period.isOpen(judged))
            continue;
        const bool dayIncomplete = !hours && coverage.dayIncomplete(judged);
        for (int row : categories.rowsOfDay(day)) {
            const int hour = hours ? categories.list().at(row).key.toDateTime().time().hour() : 0;
            // One incomplete day is enough to mark the whole week, month or weekday, and no later
            // complete day takes the mark away.
            rows[row] = rows[row] || (hours ? coverage.hourIncomplete(judged, hour) : dayIncomplete);
        }
    }
    return rows;
}

// The period's own series, each followed by its comparison, difference and change.
void appendSeries(ResultTable& table, const QString& name, const QVector<double>& current, const PeriodValues& now,
                  const QVector<double>* previous, const PeriodValues* before)
{
    // Stands in where only one of the periods knows the series, so that both columns have a value
    // in each row. The closed marks passed along still tell which zeros were no counts.
    const QVector<double> zeros(table.rowCount(), 0);
    std::optional<ResultSeries> earlier;
    if (before)
        earlier = ResultSeries{QString(), ResultSeries::Role::Comparison,
                               previous && !previous->isEmpty() ? *previous : zeros, before->closed};
    table.appendCompared(ResultSeries{name, ResultSeries::Role::Count, current.isEmpty() ? zeros : current, now.closed},
                         earlier);
}

// The tills' receipts of the period and of its comparison period, for the Kaufquote.
struct PeriodTills {
    PeriodReceipts now;
    PeriodReceipts before;

    // Spans both periods, as an hour with receipts but no counts needs a row too. run() takes this
    // range even when no receipts were read.
    int firstHour() const { return std::min(now.firstHour(), before.firstHour()); }
    int lastHour() const { return std::max(now.lastHour(), before.lastHour()); }
};

std::optional<Failure> readTills(const QSqlDatabase& db, const EvaluationSource& source,
                                 const EvaluationRequest& request, int shift, PeriodTills* tills)
{
    // Both members then stay as constructed, and so does the earlier one without a comparison.
    if (!request.conversion)
        return std::nullopt;
    if (auto failure = PeriodReceipts::read(db, source, request.from, request.to, request.hours, &tills->now))
        return failure;
    if (request.comparison == Comparison::None)
        return std::nullopt;
    return PeriodReceipts::read(db, source, request.from.addDays(-shift), request.to.addDays(-shift), request.hours,
                                &tills->before);
}

// One period's entrances and receipts on the rows of the evaluated period (as periodValues()).
ConversionRows conversionRows(const PeriodCounts& period, const PeriodReceipts& tills, int shift,
                              const EvaluationRequest& request, const Categories& categories)
{
    // Open days, receipts and entrances are gathered per row and not divided here; ConversionRows
    // gets the sums of both sides.
    ConversionRows rows(categories.size());
    const bool hours = request.grouping == Grouping::Hours;
    for (QDate day = request.from; day <= request.to; day = day.addDays(1)) {
        const QDate judged = day.addDays(-shift);
        // Null on a day without till data; the day still counts as open if it had counts.
        const PeriodReceipts::Day* given = tills.day(judged);
        for (int row : categories.rowsOfDay(day)) {
            if (period.isOpen(judged))
                rows.addOpenDay(row);
            if (given)
                rows.addTills(row, *given,
                              hours ? std::optional<int>(categories.list().at(row).key.toDateTime().time().hour())
                                    : std::nullopt);
        }
    }
    for (const Count& count : period.counts) {
        const int row = categories.find(count.day.addDays(shift), count.hour);
        // The row is found by the shifted day, but the receipts by the day itself, because the
        // tills were read for the same dates as the counts. Exits and inputs without a direction
        // are left out.
        if (count.sign > 0 && row >= 0)
            rows.addEntrances(row, count.count, tills.day(count.day));
    }
    return rows;
}

void appendConversion(ResultTable& table, const EvaluationRequest& request, const Categories& categories,
                      const PeriodCounts& now, const PeriodCounts* before, const PeriodTills& tills, int shift)
{
    const ConversionRows current = conversionRows(now, tills.now, 0, request, categories);
    std::optional<ConversionRows> previous;
    if (before)
        previous = conversionRows(*before, tills.before, shift, request, categories);
    // Turnover in either period is enough, so the table has the same columns for both.
    ConversionRows::appendSeries(table, current, previous ? &*previous : nullptr,
                                 tills.now.hasTurnover() || tills.before.hasTurnover(),
                                 request.grouping == Grouping::Weekdays);
}

// The shop's factor as of today, the same for the comparison period; no column without one.
std::optional<Failure> appendBalancedSeries(const ShopBalanceResult& shop, const EvaluationRequest& request,
                                            const PeriodValues& current, const PeriodValues* previous,
                                            ResultTable* table)
{
    // With neither a failure nor a factor this returns an empty failure, and run() carries on
    // without the column.
    if (shop.failure || !shop.factor)
        return shop.failure;
    // Stays empty without a comparison; appendSeries() does not read it then, because it also gets
    // a null period.
    const QVector<double> earlier =
        previous ? balancedValues(*previous, *shop.factor, request.grouping) : QVector<double>();
    appendSeries(*table, QStringLiteral("Bilanz ausgeglichen"), balancedValues(current, *shop.factor, request.grouping),
                 current, &earlier, previous);
    return std::nullopt;
}

QString groupingWords(Grouping grouping)
{
    switch (grouping) {
    case Grouping::Hours:
        return QStringLiteral("nach Stunden");
    case Grouping::Days:
        return QStringLiteral("nach Tagen");
    case Grouping::Weeks:
        return QStringLiteral("nach Kalenderwochen");
    case Grouping::Months:
        return QStringLiteral("nach Monaten");
    case Grouping::Weekdays:
        break;
    }
    return QStringLiteral("Mittel je Wochentag");
}

QString titleOf(const EvaluationRequest& request, int shift)
{
    QString title = QStringLiteral("Quenvaro für die Periode zwischen dem ") + shortDate(request.from) +
                    QStringLiteral(" bis ") + shortDate(request.to) + QStringLiteral(", ") +
                    groupingWords(request.grouping);
    if (request.comparison != Comparison::None)
        title += QStringLiteral(", verglichen mit ") + comparisonName(request.comparison) + QStringLiteral(" (") +
                 shortDate(request.from.addDays(-shift)) + QStringLiteral(" bis ") +
                 shortDate(request.to.addDays(-shift)) + QLatin1Char(')');
    if (request.hours.restricts())
        title += hourRangeWords(request.hours);
    return title + QLatin1Char('.');
}

// A period within one calendar year is named by its year when the other period lies in another
// year; else by its first and last day.
QString periodName(const QDate& from, const QDate& to, const QDate& otherFrom, const QDate& otherTo)
{
    // run() calls this twice with the periods swapped, and the condition is the same either way,
    // so both names take the same form: the first quarters of 2025 and 2024 become "2025" and
    // "2024", while March and February of one year are both named by their days.
    const bool ownYear = from.year() == to.year();
    const bool otherYear = otherFrom.year() == otherTo.year();
    if (ownYear && otherYear && from.year() != otherFrom.year())
        return QString::number(from.year());
    return shortDate(from) + QStringLiteral("–") + shortDate(to);
}

} // namespace

GroupedEvaluation::GroupedEvaluation(QSqlDatabase db, EvaluationSource source, BalanceDirections directions)
    : m_db(std::move(db)), m_source(std::move(source)), m_directions(std::move(directions))
{
}

// Stops at the first failure and returns it in the result with whatever the table holds by then,
// so a caller has to look at the failure before the table.
GroupedResult GroupedEvaluation::run(const EvaluationRequest& request) const
{
    GroupedResult result;
    const bool comparing = request.comparison != Comparison::None;
    const int shift = comparisonShiftDays(request);
    result.table.grouping = request.grouping;
    // Title and names are set before the first early return, so an empty or failed result has them
    // too.
    result.table.title = titleOf(request, shift);
    result.table.comparison = request.comparison;
    if (comparing) {
        const QDate earlierFrom = request.from.addDays(-shift);
        const QDate earlierTo = request.to.addDays(-shift);
        result.table.periodName = periodName(request.from, request.to, earlierFrom, earlierTo);
        result.table.comparisonPeriodName = periodName(earlierFrom, earlierTo, request.from, request.to);
    }
    result.table.allowedShare = request.completeness.allowedShare;
    if (!m_db.isOpen()) {
        result.failure = Failure{false, QStringLiteral("Die Datenbank ist nicht geöffnet."), QString()};
        return result;
    }
    // A missing or reversed period is no failure: the result has no rows.
    if (!request.from.isValid() || !request.to.isValid() || request.from > request.to)
        return result;

    PeriodCounts now{request.from, request.to, {}, {}, hoursPerDay, -1};
    // Filled in even without a comparison but read only with one; until then its open days are
    // empty and its hour range changes nothing.
    PeriodCounts before{request.from.addDays(-shift), request.to.addDays(-shift), {}, {}, hoursPerDay, -1};
    if ((result.failure = readCounts(m_db, m_source, request, m_directions, &now)))
        return result;
    if (comparing && (result.failure = readCounts(m_db, m_source, request, m_directions, &before)))
        return result;
    PeriodTills tills;
    if ((result.failure = readTills(m_db, m_source, request, shift, &tills)))
        return result;
    // Decided by the counts alone: receipts without any counted row give an empty table.
    if (now.openDays.isEmpty() && before.openDays.isEmpty())
        return result;
    CountingCoverage coverage;
    // One read from the start of the earlier period to the end of the evaluated one serves both,
    // including the days between them.
    if ((result.failure = CountingCoverage::read(m_db, m_source, comparing ? before.from : now.from, request.to,
                                                 request.completeness, &coverage)))
        return result;

    // The rows cover the hours of both periods and of the tills: counts from 9 to 18 and earlier
    // ones from 8 to 17 give rows from 8 to 18. With the evaluated period's hours alone, the
    // earlier count at 8 would find no row.
    Categories categories(request.grouping, std::min({now.firstHour, before.firstHour, tills.firstHour()}),
                          std::max({now.lastHour, before.lastHour, tills.lastHour()}));
    for (QDate day = request.from; day <= request.to; day = day.addDays(1)) {
        // Only the evaluated period decides. A day closed now is hidden even if the earlier period
        // counted on its counterpart, and those counts are then dropped.
        if (!request.hideClosedDays || now.isOpen(day))
            categories.addDay(day);
    }
    // Has to come before list() and before any lookup, since it settles the final order of the
    // rows.
    categories.finish();
    result.table.categories = categories.list();

    const PeriodValues current = periodValues(now, 0, request, categories);
    PeriodValues previous;
    if (comparing)
        previous = periodValues(before, shift, request, categories);
    const QVector<bool> incomplete = incompleteRows(coverage, request, categories, now, 0);
    // Without a comparison a vector of false values of the same length, so the loop below can
    // index it.
    const QVector<bool> comparisonIncomplete =
        comparing ? incompleteRows(coverage, request, categories, before, shift) : QVector<bool>(incomplete.size());
    for (int row = 0; row < result.table.rowCount(); ++row) {
        ResultCategory& category = result.table.categories[row];
        category.closed = current.closed.at(row);
        category.incomplete = incomplete.at(row);
        category.comparisonIncomplete = comparisonIncomplete.at(row);
    }

    QStringList names = current.perSeries.keys();
    // An input that counted only in the earlier period still gets its series, with zeros for the
    // evaluated one.
    for (const QString& name : previous.perSeries.keys())
        if (!names.contains(name))
            names.append(name);
    // The map's own order puts capitals before small letters, and the names added above stand at
    // the end, so the joined list is sorted again.
    std::sort(names.begin(), names.end(), caseInsensitiveLess);
    for (const QString& name : std::as_const(names)) {
        const QVector<double> earlier = previous.perSeries.value(name);
        appendSeries(result.table, name, current.perSeries.value(name), current, &earlier,
                     comparing ? &previous : nullptr);
    }
    if (request.balance)
        appendSeries(result.table, QStringLiteral("Bilanz"), current.balance, current, &previous.balance,
                     comparing ? &previous : nullptr);
    // The balanced series appears only together with the plain balance. The factor is estimated as
    // of the current date, not the period's, so the same period can give other values on a later
    // day.
    if (request.balance && request.balanceAdjusted &&
        (result.failure = appendBalancedSeries(estimateShopBalance(m_db, m_source, m_directions, Clock::now().date()),
                                               request, current, comparing ? &previous : nullptr, &result.table)))
        return result;
    if (request.conversion)
        appendConversion(result.table, request, categories, now, comparing ? &before : nullptr, tills, shift);
    return result;
}
