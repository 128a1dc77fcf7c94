/*
 * Reads hourly sums from tblstatistik on a read-only connection that is opened at the first read
 * and then kept. A caller cuts the counting day off at the present hour, lays out the empty hours
 * of those ranges and asks for the summed rows within them. The statement is prepared once, so a
 * later read only binds new values and runs it.
 */
#include "core/service/TodayCounts.h"

#include "core/calibration/AuditStore.h"
#include "core/storage/Database.h"
#include "core/support/DateValues.h"
#include "core/support/Logs.h"

#include <QSqlError>
#include <algorithm>

namespace {

const QString location = QStringLiteral("Statusdienst Stundenwerte: ");

} // namespace

// The NUL keeps the two names apart: "a" with "bc" and "ab" with "c" would otherwise give the same
// key.
QString inputKey(const QString& terminal, const QString& input)
{
    return terminal.toCaseFolded() + QChar(0) + input.toCaseFolded();
}

// The object's address makes the connection name unique among living objects.
TodayCounts::TodayCounts() : m_connection(QStringLiteral("statusApi%1").arg(quintptr(this))) {}

TodayCounts::~TodayCounts()
{
    // The query lets go of the connection before it is closed; Qt counts one with a live query as
    // still in use.
    m_query = QSqlQuery();
    if (m_open)
        closeDatabase(m_connection);
}

bool TodayCounts::open()
{
    if (m_open)
        return true;
    OpenedDatabase opened = openDatabase(databaseFile(), m_connection, OpenMode::ReadOnly);
    if (!opened.ok()) {
        opened.db = QSqlDatabase();
        closeDatabase(m_connection);
        logError(location, opened.error, 0);
        return false;
    }
    m_query = QSqlQuery(opened.db);
    if (!prepareLogged(m_query,
                       QStringLiteral("SELECT IP, Eingang, Datum, Stunde, SUM(Haeufigkeit) FROM tblstatistik WHERE ") +
                           dayRangesCondition + QStringLiteral(" GROUP BY IP, Eingang, Datum, Stunde"),
                       location)) {
        m_query = QSqlQuery();
        opened.db = QSqlDatabase();
        closeDatabase(m_connection);
        return false;
    }
    // Set only once the statement is prepared, so after a failure the next call tries the whole
    // opening again.
    m_open = true;
    return true;
}

TodayCounts::Ranges TodayCounts::rangesSoFar(const CountingDay& day, const QDateTime& now)
{
    Ranges ranges = day.totalRanges(now);
    // The ranges reach to the end of the counting day; the hours stop at the hour now.
    for (CountingDay::HourRange& range : ranges) {
        if (!range.day.isValid())
            continue;
        range.toHour = std::min(range.toHour, 23);
        // At 14:20 a range of today from 8 to 20 becomes 8 to 14.
        if (range.day == now.date())
            range.toHour = std::min(range.toHour, now.time().hour());
        // A range that has not begun is blanked: at 07:30 one from 8 would end at 7.
        if (range.day > now.date() || range.toHour < range.fromHour)
            range = CountingDay::HourRange();
    }
    return ranges;
}

QVector<TodayCounts::Hour> TodayCounts::emptyHours(const Ranges& ranges)
{
    QVector<Hour> result;
    for (const CountingDay::HourRange& range : ranges) {
        if (!range.day.isValid())
            continue;
        for (int hour = range.fromHour; hour <= range.toHour; ++hour)
            result.append({range.day, hour, 0});
    }
    return result;
}

std::optional<QVector<TodayCounts::Row>> TodayCounts::rows(const Ranges& ranges)
{
    if (!open())
        return std::nullopt;
    const QVariantList values = dayRangesValues(ranges);
    // Values are bound by position, so their order must match the placeholders in
    // dayRangesCondition.
    for (int i = 0; i < values.size(); ++i)
        m_query.bindValue(i, values[i]);
    if (!execLogged(m_query, location))
        return std::nullopt;
    QVector<Row> result;
    while (m_query.next()) {
        const std::optional<QDate> date = fromDayValue(m_query.value(2).toString());
        // A row whose day text is no date is left out.
        if (date)
            result.append({m_query.value(0).toString(), m_query.value(1).toString(), *date, m_query.value(3).toInt(),
                           m_query.value(4).toLongLong()});
    }
    // Ends the result but keeps the statement prepared for the next call.
    m_query.finish();
    return result;
}

std::vector<CorrectionFactor> TodayCounts::factors()
{
    if (!open())
        return {};
    // Looked up with false, as open() has already opened the connection.
    return AuditStore::factors(QSqlDatabase::database(m_connection, false)).value_or(std::vector<CorrectionFactor>());
}
