#include "core/service/TodayCounts.h"

#include "core/calibration/AuditStore.h"
#include "core/storage/Database.h"
#include "core/support/DateValues.h"
#include "core/support/Logs.h"

#include <QHash>
#include <QSqlError>
#include <algorithm>

namespace {

const QString location = QStringLiteral("Statusdienst Stundenwerte: ");

} // namespace

TodayCounts::TodayCounts() : m_connection(QStringLiteral("statusApi%1").arg(quintptr(this))) {}

TodayCounts::~TodayCounts()
{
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
                       QStringLiteral("SELECT Datum, Stunde, SUM(Haeufigkeit) FROM tblstatistik WHERE IP=? AND "
                                      "Eingang=? AND ") +
                           dayRangesCondition + QStringLiteral(" GROUP BY Datum, Stunde"),
                       location)) {
        m_query = QSqlQuery();
        opened.db = QSqlDatabase();
        closeDatabase(m_connection);
        return false;
    }
    m_open = true;
    return true;
}

QVector<TodayCounts::Hour> TodayCounts::hours(const QString& terminalName, const QString& inputName,
                                              const CountingDay& day, const QDateTime& now)
{
    const auto ranges = day.totalRanges(now);
    QHash<QString, qint64> stored;
    if (open()) {
        const QVariantList values = QVariantList{terminalName, inputName} + dayRangesValues(ranges);
        for (int i = 0; i < values.size(); ++i)
            m_query.bindValue(i, values[i]);
        if (execLogged(m_query, location)) {
            while (m_query.next())
                stored.insert(m_query.value(0).toString() + QLatin1Char('/') + m_query.value(1).toString(),
                              m_query.value(2).toLongLong());
        }
        m_query.finish();
    }
    QVector<Hour> result;
    for (const CountingDay::HourRange& range : ranges) {
        if (!range.day.isValid())
            continue;
        // The ranges reach to the end of the counting day; the chart stops at the hour now.
        const int last =
            range.day == now.date() ? std::min({range.toHour, 23, now.time().hour()}) : std::min(range.toHour, 23);
        for (int hour = range.fromHour; hour <= last; ++hour)
            result.append(
                {range.day, hour, stored.value(dayValue(range.day) + QLatin1Char('/') + QString::number(hour))});
    }
    return result;
}

std::vector<CorrectionFactor> TodayCounts::factors()
{
    if (!open())
        return {};
    return AuditStore::factors(QSqlDatabase::database(m_connection, false)).value_or(std::vector<CorrectionFactor>());
}
