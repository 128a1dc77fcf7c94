/*
 * Reads entrance counts by day or by hour and shapes them into tables and chart matrices. The
 * period methods parse the two dates and go through dayTotals, which reads a long period in
 * parallel parts; the methods for one day go through runDayQuery and walk the rows themselves.
 * Afterwards the counting coverage of the same days is read and incomplete rows or categories are
 * marked. Errors travel as an optional Failure that each step checks before the next, and
 * cancelling is reported the same way. The SQL is put together from pieces the source supplies, so
 * the same methods serve each kind of source.
 */
#include "core/evaluation/EvaluationQueries.h"

#include "core/evaluation/CountingCoverage.h"
#include "core/evaluation/RunControl.h"
#include "core/support/DateValues.h"

#include <QAtomicInt>
#include <QHash>
#include <QLocale>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <algorithm>
#include <cmath>
#include <future>
#include <limits>

namespace {

const QString noDate = QStringLiteral("Falsches Datum eingegeben. Bitte überprüfen.");

// A stored value that cannot be read as a day is shown as it stands.
QString shownDay(const QString& stored)
{
    const auto day = fromDayValue(stored);
    return day ? shortDate(*day) : stored;
}

struct DayRange {
    QDate from;
    QDate to;
};

// Checks only that both dates can be read, not their order; dayTotals answers a reversed period
// with no rows.
std::optional<DayRange> dayRange(const QString& von, const QString& bis)
{
    const auto first = parseUserDate(von);
    const auto last = parseUserDate(bis);
    if (!first || !last)
        return std::nullopt;
    return DayRange{*first, *last};
}

struct PartResult {
    QVector<DayTotal> totals;
    std::optional<Failure> failure;
};

// Without a control a run cannot be cancelled.
bool stopRequested(const RunControl* control)
{
    return control != nullptr && control->cancelled();
}

Failure cancelledFailure()
{
    Failure failure;
    failure.cancelled = true;
    return failure;
}

// Days from `from` up to `to`; the last part of a period also takes `to` itself.
// The days from..to of a period (to itself only for its last part), the hours of each day.
struct Part {
    QDate from;
    QDate to;
    bool last = false;
    HourRange hours;
};

PartResult readPart(QSqlDatabase& db, const EvaluationSource& source, const Part& range, RunControl* control)
{
    PartResult part;
    QSqlQuery query(db);
    query.setForwardOnly(true);
    // Neighbouring parts share their boundary day. Excluding the end in all but the last part
    // makes sure that day is summed once.
    const QString upTo = range.last ? QStringLiteral("<=") : QStringLiteral("<");
    // Grouping and ordering use the same keys with the day first. The change of day below, the
    // joining of parts and periodChart depend on this order.
    const QString keys = QStringLiteral("Datum, ") + source.storeKey() + source.nameKey(QStringLiteral("Eingang"));
    if (!source.prepare(query, QStringLiteral("SELECT ") + source.storeColumn() + QStringLiteral(", ") +
                                   source.groupedName(QStringLiteral("Eingang")) + QStringLiteral(", ") +
                                   source.dayText() + QStringLiteral(", SUM(Haeufigkeit) FROM ") + source.rows() +
                                   QStringLiteral(" WHERE Datum >= ? AND Datum ") + upTo +
                                   QStringLiteral(" ? AND Stunde >= ? AND Stunde <= ? GROUP BY ") + keys +
                                   QStringLiteral(" ORDER BY ") + keys)) {
        part.failure = queryFailure(query.lastError());
        return part;
    }
    // The values are bound by position, so their order must follow the question marks in the
    // statement: first day, last day, first hour, last hour.
    query.addBindValue(dayValue(range.from));
    query.addBindValue(dayValue(range.to));
    query.addBindValue(range.hours.first);
    query.addBindValue(range.hours.last);
    if (!query.exec()) {
        part.failure = queryFailure(query.lastError());
        return part;
    }
    QString lastDay;
    while (query.next()) {
        const QString day = query.value(2).toString();
        // Cancelling and progress are looked at once per day, not per row. A day counts as done
        // when the first row of the next one arrives, so days without rows do not advance the
        // progress.
        if (day != lastDay) {
            if (stopRequested(control)) {
                part.failure = cancelledFailure();
                return part;
            }
            if (control && !lastDay.isEmpty())
                control->advance(1);
            lastDay = day;
        }
        part.totals.append(
            {EvaluationSource::seriesName(query.value(0), query.value(1)), day, query.value(3).toLongLong()});
    }
    // next() returns false at the end and on an error alike; only lastError tells a complete read
    // from a broken one.
    if (query.lastError().isValid())
        part.failure = readFailure(query.lastError());
    return part;
}

// The same on a connection of its own, for a worker thread.
PartResult readPartApart(const QString& connection, const EvaluationSource& source, const Part& range,
                         RunControl* control)
{
    // Connection names are global to the process, and several workers ask for one at the same
    // time, hence the atomic counter.
    static QAtomicInt parts;
    const QString name = connection + QStringLiteral("_part") + QString::number(parts.fetchAndAddRelaxed(1));
    PartResult part;
    {
        // Cloned by name and opened here because a Qt connection may only be used in the thread
        // that created it. The inner block destroys the handle before removeDatabase, which
        // requires that the connection is no longer in use.
        QSqlDatabase db = QSqlDatabase::cloneDatabase(connection, name);
        if (db.open())
            part = readPart(db, source, range, control);
        else
            part.failure = queryFailure(db.lastError());
    }
    QSqlDatabase::removeDatabase(name);
    return part;
}

std::optional<Failure> execute(QSqlQuery& query)
{
    if (query.exec())
        return std::nullopt;
    return queryFailure(query.lastError());
}

QString driverText(const QSqlError& error)
{
    // The database's own message is preferred; the driver's text stands in when there is none.
    return error.databaseText().isEmpty() ? error.driverText() : error.databaseText();
}

Failure germanFailure(const QString& what, const QSqlError& error)
{
    return Failure{false, what + QStringLiteral(" (") + driverText(error) + QLatin1Char(')'), error.nativeErrorCode()};
}

// Cells from (input, category, value) triples, summed where they meet.
ChartMatrix buildMatrix(const QStringList& inputs, const QStringList& categories,
                        const QHash<QString, QHash<QString, qint64>>& cells)
{
    // One column of values per input and one value per category, in the order of the two lists. A
    // pair without an entry in cells becomes 0, so all columns have the same length.
    ChartMatrix matrix;
    matrix.columnLabels = inputs;
    matrix.rowLabels = categories;
    matrix.values.resize(inputs.size());
    for (int column = 0; column < inputs.size(); ++column) {
        QVector<qint64>& values = matrix.values[column];
        values.fill(0, categories.size());
        const QHash<QString, qint64>& perCategory = cells.value(inputs.at(column));
        for (int row = 0; row < categories.size(); ++row)
            values[row] = perCategory.value(categories.at(row));
    }
    return matrix;
}

} // namespace

Failure dateFailure()
{
    return Failure{true, noDate, QString()};
}

bool caseInsensitiveLess(const QString& left, const QString& right)
{
    // Names that differ only in case are ordered by their exact characters, so "Anna" comes before
    // "anna" and a sort gives the same order each time.
    const int folded = left.compare(right, Qt::CaseInsensitive);
    return folded != 0 ? folded < 0 : left < right;
}

bool matchesDatePattern(const QString& text)
{
    // Tests only the shape: a digit at the start and one after each of two dots. "1.2.2024"
    // matches, and so does "1x.2y.3z"; whether it is a real date is left to parsing.
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("[0-9].*\\.[0-9].*\\.[0-9].*")),
        QRegularExpression::DotMatchesEverythingOption);
    return pattern.match(text).hasMatch();
}

HourValue hourValue(const QString& text)
{
    bool ok = false;
    // German notation is tried first, so "8,5" is read as 8.5. Only text it rejects is tried again
    // with a decimal point.
    double value = QLocale(QLocale::German).toDouble(text.trimmed(), &ok);
    if (!ok)
        value = text.trimmed().toDouble(&ok);
    if (!ok)
        return HourValue{0, QStringLiteral("Typen unverträglich")};
    // In the default rounding mode halves go to the even neighbour: 8.5 becomes 8 and 9.5 becomes
    // 10.
    const double rounded = std::nearbyint(value);
    // Checked before the cast to int, because converting a double that does not fit is undefined.
    // The limits are those of a 16-bit integer, -32768 to 32767.
    if (rounded < std::numeric_limits<qint16>::min() || rounded > std::numeric_limits<qint16>::max())
        return HourValue{0, QStringLiteral("Überlauf")};
    return HourValue{static_cast<int>(rounded), QString()};
}

ZaehlerTotals computeTotals(const ChartMatrix& matrix)
{
    ZaehlerTotals totals;
    totals.names = matrix.columnLabels;
    totals.summe.fill(0, matrix.columnCount());
    totals.mittel.fill(0, matrix.columnCount());
    for (int column = 0; column < matrix.columnCount(); ++column) {
        qint64 counted = 0;
        for (qint64 value : matrix.values.at(column)) {
            // Values of 0 and 1 enter neither the sum nor the divisor of the mean. From 0, 1, 5
            // and 8 come the sum 13 and the mean 13 / 2 = 6.5, rounded to the even 6.
            if (value > 1) {
                totals.summe[column] += value;
                ++counted;
            }
        }
        // A column without a counted value keeps the mean 0 instead of dividing by zero.
        if (counted > 0)
            totals.mittel[column] =
                static_cast<qint64>(std::nearbyint(static_cast<double>(totals.summe[column]) / counted));
    }
    return totals;
}

QString totalsText(const ZaehlerTotals& totals)
{
    QStringList labelled;
    for (int column = 0; column < totals.summe.size(); ++column)
        labelled << totals.names.value(column) + QStringLiteral(": ") + QString::number(totals.summe.at(column));
    return QStringLiteral("Gesamtzahl Kunden: ") + labelled.join(QStringLiteral(", "));
}

Failure queryFailure(const QSqlError& error)
{
    return germanFailure(QStringLiteral("Die Abfrage konnte nicht ausgeführt werden"), error);
}

Failure readFailure(const QSqlError& error)
{
    return germanFailure(QStringLiteral("Die Daten konnten nicht vollständig gelesen werden"), error);
}

// Calls row once per result row with the query standing on it. Rows handed over before an error
// are not taken back, so the caller has to discard what it collected when a failure is returned.
std::optional<Failure> readRows(const QSqlDatabase& db, const EvaluationSource& source, const QString& statement,
                                const QVariantList& values, const std::function<void(const QSqlQuery&)>& row)
{
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (!source.prepare(query, statement))
        return queryFailure(query.lastError());
    for (const QVariant& value : values)
        query.addBindValue(value);
    if (!query.exec())
        return queryFailure(query.lastError());
    while (query.next())
        row(query);
    if (query.lastError().isValid())
        return readFailure(query.lastError());
    return std::nullopt;
}

EvaluationQueries::EvaluationQueries(QSqlDatabase db, QString unavailable, EvaluationSource source)
    : m_db(std::move(db)), m_unavailable(std::move(unavailable)), m_source(std::move(source))
{
}

std::optional<Failure> EvaluationQueries::prepare(QSqlQuery& query, const QString& sql) const
{
    // The text for a closed database was given at construction, as only the creator knows why
    // there is none.
    if (!m_db.isOpen())
        return Failure{false, m_unavailable, QString()};
    query.setForwardOnly(true);
    if (!m_source.prepare(query, sql))
        return queryFailure(query.lastError());
    return std::nullopt;
}

// A read that stopped on an error is no result, however many rows came before it.
std::optional<Failure> EvaluationQueries::endOfRows(const QSqlQuery& query) const
{
    if (query.lastError().isValid())
        return readFailure(query.lastError());
    if (stopRequested(m_control))
        return cancelledFailure();
    return std::nullopt;
}

// totals should come in empty: reading in one piece replaces its content, while reading in parts
// appends to it.
std::optional<Failure> EvaluationQueries::dayTotals(const QDate& from, const QDate& to, QVector<DayTotal>* totals) const
{
    if (!m_db.isOpen())
        return Failure{false, m_unavailable, QString()};
    // A reversed period is not an error; it simply has no rows.
    if (from > to)
        return std::nullopt;
    // A long period is read in parts side by side, one connection each; the parts follow each
    // other day by day, so their rows joined stay in order.
    const qint64 days = from.daysTo(to) + 1;
    if (m_control)
        m_control->setTotal(days);
    // At most four parts, and no more than there are days, so each part has at least one day.
    const int count = static_cast<int>(std::min<qint64>(days, std::clamp(QThread::idealThreadCount(), 1, 4)));
    if (count == 1 || days < minimumDaysPerPart * 2) {
        // A second handle to the same connection, needed because readPart takes a non-const
        // reference.
        QSqlDatabase db = m_db;
        PartResult whole = readPart(db, m_source, Part{from, to, true, m_hours}, m_control);
        *totals = std::move(whole.totals);
        return whole.failure;
    }
    std::vector<std::future<PartResult>> parts;
    for (int i = 0; i < count; ++i) {
        // Multiplying before dividing spreads the remainder over the parts: 10 days in 4 parts
        // start at offsets 0, 2, 5 and 7. The end of one part is computed like the start of the
        // next, so no gap arises.
        const QDate first = from.addDays(days * i / count);
        const bool last = i == count - 1;
        const QDate end = last ? to : from.addDays(days * (i + 1) / count);
        // Forces a thread of its own for each part instead of a deferred call. All parts share the
        // one control, so it has to bear calls from several threads at once.
        parts.push_back(std::async(std::launch::async, readPartApart, m_db.connectionName(), m_source,
                                   Part{first, end, last, m_hours}, m_control));
    }
    std::optional<Failure> failure;
    // Collected in the order they were started, not as they finish; this keeps the days ascending.
    // Each part is waited for even after a failure, and the earliest part's failure is the one
    // returned.
    for (auto& part : parts) {
        PartResult result = part.get();
        if (result.failure && !failure)
            failure = result.failure;
        *totals += result.totals;
    }
    // The parts that succeeded are dropped too, so a gap in the period cannot pass for a result.
    if (failure)
        totals->clear();
    return failure;
}

std::optional<Failure> EvaluationQueries::periodTotals(const QString& von, const QString& bis,
                                                       QVector<DayTotal>* totals) const
{
    const auto range = dayRange(von, bis);
    if (!range)
        return dateFailure();
    return dayTotals(range->from, range->to, totals);
}

TableResult EvaluationQueries::periodTable(const QString& von, const QString& bis) const
{
    TableResult result;
    QVector<DayTotal> totals;
    if ((result.failure = periodTotals(von, bis, &totals)))
        return result;
    result.rows.reserve(totals.size());
    QVector<QDate> days;
    for (const DayTotal& total : std::as_const(totals)) {
        result.rows.append({total.eingang.toString(), shownDay(total.day), QString::number(total.sum)});
        // Kept in step with the rows, one date per row, because marking looks days up by row
        // number. An unreadable day holds its place as an invalid date.
        days.append(fromDayValue(total.day).value_or(QDate()));
    }
    if (days.isEmpty())
        return result;
    CountingCoverage coverage;
    // The rows ascend by day, so the first and last date enclose all others.
    if ((result.failure = readCoverage(days.first(), days.last(), &coverage)))
        return result;
    result.incomplete = markRows(result.rows, [&](int row) { return coverage.dayIncomplete(days.at(row)); });
    return result;
}

std::optional<Failure> EvaluationQueries::readCoverage(const QDate& from, const QDate& to,
                                                       CountingCoverage* coverage) const
{
    *coverage = CountingCoverage();
    // Without a completeness rule or with an invalid date the coverage stays empty, and an empty
    // coverage marks nothing.
    if (!m_completeness || !from.isValid() || !to.isValid())
        return std::nullopt;
    return CountingCoverage::read(m_db, m_source, from, to, *m_completeness, coverage);
}

bool EvaluationQueries::markRows(QVector<QStringList>& rows, const std::function<bool(int)>& incompleteAt)
{
    // All marks are worked out before a row is touched: the extra column is added to every row or
    // to none, which keeps the rows equally long. The return value tells whether it was added.
    QVector<bool> marks(rows.size());
    for (int row = 0; row < rows.size(); ++row)
        marks[row] = incompleteAt(row);
    if (!marks.contains(true))
        return false;
    for (int row = 0; row < rows.size(); ++row)
        rows[row].append(marks.at(row) ? incompleteMarkText : QString());
    return true;
}

void EvaluationQueries::markCategories(ChartMatrix& matrix, const std::function<bool(int)>& incompleteAt)
{
    QVector<bool> marks(matrix.rowCount());
    for (int row = 0; row < matrix.rowCount(); ++row)
        marks[row] = incompleteAt(row);
    // Without an incomplete category the matrix keeps its marks as they were, instead of getting a
    // list of false values.
    if (marks.contains(true))
        matrix.incomplete = marks;
}

std::optional<Failure> EvaluationQueries::runDayQuery(QSqlQuery& query, const QString& sql, const QString& datum,
                                                      int h1, int h2) const
{
    // The date is checked before the connection, so a mistyped date is reported as such even when
    // the database is closed. sql must have three placeholders in this order: day, first hour,
    // last hour.
    const auto day = parseUserDate(datum);
    if (!day)
        return dateFailure();
    if (auto failure = prepare(query, sql))
        return failure;
    query.addBindValue(dayValue(*day));
    query.addBindValue(h1);
    query.addBindValue(h2);
    return execute(query);
}

TableResult EvaluationQueries::dayTable(const QString& datum, int h1, int h2) const
{
    TableResult result;
    QSqlQuery query(m_db);
    const EvaluationSource& source = m_source;
    result.failure = runDayQuery(
        query,
        QStringLiteral("SELECT ") + source.storeColumn() + QStringLiteral(", Eingang, ") + source.dayText() +
            QStringLiteral(", Stunde, Haeufigkeit FROM ") + source.hourRows() +
            QStringLiteral(" WHERE Datum = ? AND Stunde BETWEEN ? AND ? ORDER BY Stunde, ") + source.storeKey() +
            source.nameKey(QStringLiteral("Eingang")) + QStringLiteral(", ") + source.nameKey(QStringLiteral("IP")),
        datum, h1, h2);
    if (result.failure)
        return result;
    // A NULL in the database becomes an empty cell, to be told apart from a counted 0.
    const auto number = [](const QVariant& value) {
        return value.isNull() ? QString() : QString::number(value.toLongLong());
    };
    QVector<int> hours;
    while (query.next()) {
        result.rows.append({EvaluationSource::seriesName(query.value(0), query.value(1)).toString(),
                            shownDay(query.value(2).toString()), number(query.value(3)), number(query.value(4))});
        hours.append(query.value(3).toInt());
    }
    // Also reports a cancelled run. The rows read so far are removed so that no partial table goes
    // out with the failure.
    if ((result.failure = endOfRows(query))) {
        result.rows.clear();
        return result;
    }
    // runDayQuery has already parsed the same text successfully, so the fallback is not reached
    // here.
    const QDate day = parseUserDate(datum).value_or(QDate());
    CountingCoverage coverage;
    if ((result.failure = readCoverage(day, day, &coverage)))
        return result;
    result.incomplete = markRows(result.rows, [&](int row) { return coverage.hourIncomplete(day, hours.at(row)); });
    return result;
}

ChartResult EvaluationQueries::periodChart(const QString& von, const QString& bis) const
{
    ChartResult result;
    QVector<DayTotal> totals;
    if ((result.failure = periodTotals(von, bis, &totals)))
        return result;

    QHash<QString, QHash<QString, qint64>> cells;
    QStringList days; // ascending, as the rows come
    QVector<QDate> dates;
    QString lastStored;
    for (const DayTotal& total : std::as_const(totals)) {
        // Comparing with the previous row is enough to find a new day, because rows of one day
        // follow each other.
        if (days.isEmpty() || total.day != lastStored) {
            lastStored = total.day;
            days.append(shownDay(total.day));
            dates.append(fromDayValue(total.day).value_or(QDate()));
        }
        // A row without an entrance name still gives its day a category above, but adds to no
        // series.
        if (!total.eingang.isNull())
            cells[total.eingang.toString()][days.last()] += total.sum;
    }
    if (days.size() == 1) {
        // A period with data on a single day returns that date in place of a matrix. If the stored
        // day cannot be read, the chart is built as for several days.
        result.onlyDay = fromDayValue(lastStored);
        if (result.onlyDay)
            return result;
    }
    QStringList inputs = cells.keys();
    // The keys of a QHash come in no defined order; sorting gives the columns a stable one.
    std::sort(inputs.begin(), inputs.end(), caseInsensitiveLess);
    result.matrix = buildMatrix(inputs, days, cells);
    if (dates.isEmpty())
        return result;
    CountingCoverage coverage;
    if ((result.failure = readCoverage(dates.first(), dates.last(), &coverage)))
        return result;
    markCategories(result.matrix, [&](int row) { return coverage.dayIncomplete(dates.at(row)); });
    return result;
}

ChartResult EvaluationQueries::dayChart(const QString& datum, int h1, int h2) const
{
    ChartResult result;
    QSqlQuery query(m_db);
    const EvaluationSource& source = m_source;
    // The hour leads the keys, so all rows of an hour arrive together and comparing with the last
    // hour finds each new category.
    const QString keys = QStringLiteral("Stunde, ") + source.storeKey() + source.nameKey(QStringLiteral("Eingang"));
    result.failure = runDayQuery(query,
                                 QStringLiteral("SELECT ") + source.storeColumn() + QStringLiteral(", ") +
                                     source.groupedName(QStringLiteral("Eingang")) +
                                     QStringLiteral(", Stunde, SUM(Haeufigkeit) FROM ") + source.rows() +
                                     QStringLiteral(" WHERE Datum = ? AND Stunde BETWEEN ? AND ? GROUP BY ") + keys +
                                     QStringLiteral(" ORDER BY ") + keys,
                                 datum, h1, h2);
    if (result.failure)
        return result;

    QHash<QString, QHash<QString, qint64>> cells;
    // Collects the entrances in the order they first appear, unlike periodChart, which sorts them.
    // One first counted at a later hour therefore comes after those of earlier hours.
    QStringList inputs;
    QStringList hours;
    while (query.next()) {
        const QString hour = QString::number(query.value(2).toLongLong());
        // Done before the name is tested, so an hour whose rows all lack a name still appears as a
        // category with zeros.
        if (hours.isEmpty() || hours.last() != hour)
            hours.append(hour);
        const QVariant name = EvaluationSource::seriesName(query.value(0), query.value(1));
        if (name.isNull())
            continue;
        const QString input = name.toString();
        if (!cells.contains(input))
            inputs.append(input);
        // Adds rather than assigns, so rows that end up with the same series name in one hour are
        // summed.
        cells[input][hour] += query.value(3).toLongLong();
    }
    if ((result.failure = endOfRows(query)))
        return result;
    result.matrix = buildMatrix(inputs, hours, cells);
    const QDate day = parseUserDate(datum).value_or(QDate());
    CountingCoverage coverage;
    if ((result.failure = readCoverage(day, day, &coverage)))
        return result;
    // The matrix rows follow hours, so the row number leads back to the hour to be judged.
    markCategories(result.matrix, [&](int row) { return coverage.hourIncomplete(day, hours.at(row).toInt()); });
    return result;
}
