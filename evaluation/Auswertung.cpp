/*
 * Answers evaluation queries on tblstatistik as tables or chart matrices, and turns typed dates
 * and hours into values. Each query method parses its dates first, then prepares, binds and
 * executes, and stops at the first failure, which it returns in the result instead of throwing.
 * Tables take over the rows as read; charts first gather sums by input and category and then lay
 * them out as one column per input, with 0 where no row was found. computeTotals() works on such a
 * matrix afterwards.
 */
#include "Auswertung.h"

#include "db/DateValues.h"

#include <QHash>
#include <QLocale>
#include <QMap>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <algorithm>
#include <cmath>
#include <limits>

namespace {

const QString noDate = QStringLiteral("Falsches Datum eingegeben. Bitte überprüfen.");

// Names that differ only in case fall back to an exact comparison, so the sort order is the same
// on each run although the names come out of a hash.
bool caseInsensitiveLess(const QString& left, const QString& right)
{
    const int folded = left.compare(right, Qt::CaseInsensitive);
    return folded != 0 ? folded < 0 : left < right;
}

QString shownDay(const QString& stored)
{
    const auto day = fromDayValue(stored);
    return day ? shortDate(*day) : stored;
}

struct DayRange {
    QString from;
    QString to;
};

// The order of the two days is not checked: with von after bis the BETWEEN of the queries matches
// nothing and the result is empty, not a failure.
std::optional<DayRange> dayRange(const QString& von, const QString& bis)
{
    const auto first = parseUserDate(von);
    const auto last = parseUserDate(bis);
    if (!first || !last)
        return std::nullopt;
    return DayRange{dayValue(*first), dayValue(*last)};
}

Failure dateFailure()
{
    return Failure{true, noDate, QString()};
}

// An empty optional means success, so callers can assign and test it in one condition.
std::optional<Failure> execute(QSqlQuery& query)
{
    if (query.exec())
        return std::nullopt;
    return Failure{false, query.lastError().text(), query.lastError().nativeErrorCode()};
}

// Cells from (input, category, value) triples, summed where they meet.
ChartMatrix buildMatrix(const QStringList& inputs, const QStringList& categories,
                        const QHash<QString, QHash<QString, qint64>>& cells)
{
    ChartMatrix matrix;
    matrix.columnLabels = inputs;
    matrix.rowLabels = categories;
    matrix.values.resize(inputs.size());
    for (int column = 0; column < inputs.size(); ++column) {
        QVector<qint64>& values = matrix.values[column];
        // Gives the column its full length, which the indexed writes below need.
        values.fill(0, categories.size());
        const QHash<QString, qint64>& perCategory = cells.value(inputs.at(column));
        for (int row = 0; row < categories.size(); ++row)
            values[row] = perCategory.value(categories.at(row));
    }
    return matrix;
}

} // namespace

bool matchesDatePattern(const QString& text)
{
    // Looser than parseUserDate(): three parts that each begin with a digit are enough, so
    // "1x.2y.3z" passes.
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("[0-9].*\\.[0-9].*\\.[0-9].*")),
        QRegularExpression::DotMatchesEverythingOption);
    return pattern.match(text).hasMatch();
}

HourValue hourValue(const QString& text)
{
    bool ok = false;
    double value = QLocale(QLocale::German).toDouble(text.trimmed(), &ok);
    if (!ok)
        value = text.trimmed().toDouble(&ok);
    if (!ok)
        return HourValue{0, QStringLiteral("Typen unverträglich")};
    // Halves go to the even neighbour in the default rounding mode: "2,5" gives 2 and "3,5" gives
    // 4. The range is checked on the rounded value, so "32767,4" still fits.
    const double rounded = std::nearbyint(value);
    if (rounded < std::numeric_limits<qint16>::min() || rounded > std::numeric_limits<qint16>::max())
        return HourValue{0, QStringLiteral("Überlauf")};
    return HourValue{static_cast<int>(rounded), QString()};
}

ZaehlerTotals computeTotals(const ChartMatrix& matrix)
{
    ZaehlerTotals totals;
    totals.summe.fill(0, matrix.columnCount());
    totals.mittel.fill(0, matrix.columnCount());
    for (int column = 0; column < matrix.columnCount(); ++column) {
        qint64 counted = 0;
        for (qint64 value : matrix.values.at(column)) {
            // Values up to 1 count neither in the sum nor in the mean: 1, 4 and 7 give a sum of 11
            // and a mean of 11 / 2 = 5.5, rounded to 6.
            if (value > 1) {
                totals.summe[column] += value;
                ++counted;
            }
        }
        // A column with nothing counted keeps the mean 0 and avoids a division by zero.
        if (counted > 0)
            totals.mittel[column] =
                static_cast<qint64>(std::nearbyint(static_cast<double>(totals.summe[column]) / counted));
    }
    return totals;
}

QString totalsText(const ZaehlerTotals& totals)
{
    QString text = QStringLiteral("Gesamtzahl Kunden: ");
    for (qint64 total : totals.summe)
        text += QString::number(total) + QStringLiteral(", ");
    return text;
}

Auswertung::Auswertung(QSqlDatabase db, QString unavailable) : m_db(std::move(db)), m_unavailable(std::move(unavailable))
{
}

std::optional<Failure> Auswertung::prepare(QSqlQuery& query, const QString& sql) const
{
    if (!m_db.isOpen())
        return Failure{false, m_unavailable, QString()};
    // Rows are read once from first to last, so the result need not be cached; this has to be set
    // before the query is executed.
    query.setForwardOnly(true);
    if (!query.prepare(sql))
        return Failure{false, query.lastError().text(), query.lastError().nativeErrorCode()};
    return std::nullopt;
}

TableResult Auswertung::periodTable(const QString& von, const QString& bis) const
{
    TableResult result;
    const auto range = dayRange(von, bis);
    if (!range) {
        result.failure = dateFailure();
        return result;
    }
    QSqlQuery query(m_db);
    result.failure = prepare(query, QStringLiteral("SELECT Eingang, Datum, SUM(Haeufigkeit) FROM tblstatistik "
                                                   "WHERE Datum BETWEEN ? AND ? GROUP BY Eingang, Datum "
                                                   "ORDER BY Datum, Eingang"));
    if (result.failure)
        return result;
    // Values are bound in the order of the question marks; the fixed-width day form makes text
    // comparison follow the calendar.
    query.addBindValue(range->from);
    query.addBindValue(range->to);
    if ((result.failure = execute(query)))
        return result;
    while (query.next())
        result.rows.append({query.value(0).toString(), shownDay(query.value(1).toString()),
                            QString::number(query.value(2).toLongLong())});
    return result;
}

TableResult Auswertung::dayTable(const QString& datum, int h1, int h2) const
{
    TableResult result;
    const auto day = parseUserDate(datum);
    if (!day) {
        result.failure = dateFailure();
        return result;
    }
    QSqlQuery query(m_db);
    result.failure = prepare(query, QStringLiteral("SELECT Eingang, Datum, Stunde, Haeufigkeit FROM tblstatistik "
                                                   "WHERE Datum = ? AND Stunde BETWEEN ? AND ? "
                                                   "ORDER BY Stunde, Eingang, IP"));
    if (result.failure)
        return result;
    query.addBindValue(dayValue(*day));
    query.addBindValue(h1);
    query.addBindValue(h2);
    if ((result.failure = execute(query)))
        return result;
    // A NULL becomes an empty cell, distinct from a counted 0.
    const auto number = [](const QVariant& value) {
        return value.isNull() ? QString() : QString::number(value.toLongLong());
    };
    while (query.next())
        result.rows.append({query.value(0).toString(), shownDay(query.value(1).toString()), number(query.value(2)),
                            number(query.value(3))});
    return result;
}

ChartResult Auswertung::periodChart(const QString& von, const QString& bis) const
{
    ChartResult result;
    const auto range = dayRange(von, bis);
    if (!range) {
        result.failure = dateFailure();
        return result;
    }
    QSqlQuery query(m_db);
    result.failure = prepare(query, QStringLiteral("SELECT Eingang, Datum, SUM(Haeufigkeit) FROM tblstatistik "
                                                   "WHERE Datum BETWEEN ? AND ? GROUP BY Eingang, Datum"));
    if (result.failure)
        return result;
    query.addBindValue(range->from);
    query.addBindValue(range->to);
    if ((result.failure = execute(query)))
        return result;

    QHash<QString, QHash<QString, qint64>> cells;
    // Sorted by the stored form, because the shown form would put 02.01.2009 before 31.12.2008.
    QMap<QString, QString> days; // stored day -> shown day, ascending
    while (query.next()) {
        const QString stored = query.value(1).toString();
        const QString shown = days.value(stored, shownDay(stored));
        days.insert(stored, shown);
        // A row without an input still adds its day to the chart, but no column.
        if (!query.value(0).isNull())
            cells[query.value(0).toString()][shown] += query.value(2).toLongLong();
    }
    // A single readable day is handed back alone with the matrix left empty; a single unreadable
    // one is charted like any other.
    if (days.size() == 1) {
        result.onlyDay = fromDayValue(days.firstKey());
        if (result.onlyDay)
            return result;
    }
    QStringList inputs = cells.keys();
    std::sort(inputs.begin(), inputs.end(), caseInsensitiveLess);
    result.matrix = buildMatrix(inputs, days.values(), cells);
    return result;
}

ChartResult Auswertung::dayChart(const QString& datum, int h1, int h2) const
{
    ChartResult result;
    const auto day = parseUserDate(datum);
    if (!day) {
        result.failure = dateFailure();
        return result;
    }
    QSqlQuery query(m_db);
    result.failure = prepare(query, QStringLiteral("SELECT Eingang, Stunde, SUM(Haeufigkeit) FROM tblstatistik "
                                                   "WHERE Datum = ? AND Stunde BETWEEN ? AND ? "
                                                   "GROUP BY Stunde, Eingang ORDER BY Stunde, Eingang"));
    if (result.failure)
        return result;
    query.addBindValue(dayValue(*day));
    query.addBindValue(h1);
    query.addBindValue(h2);
    if ((result.failure = execute(query)))
        return result;

    QHash<QString, QHash<QString, qint64>> cells;
    QStringList inputs;
    QStringList hours;
    while (query.next()) {
        const QString hour = QString::number(query.value(1).toLongLong());
        // Rows arrive sorted by hour, so comparing with the last entry is enough to keep hours
        // unique.
        if (hours.isEmpty() || hours.last() != hour)
            hours.append(hour);
        if (query.value(0).isNull())
            continue;
        const QString input = query.value(0).toString();
        // Must be asked before cells[input] creates the entry below. Inputs thus keep the order of
        // first appearance: B at 8 comes before A at 9.
        if (!cells.contains(input))
            inputs.append(input);
        cells[input][hour] += query.value(2).toLongLong();
    }
    result.matrix = buildMatrix(inputs, hours, cells);
    return result;
}
