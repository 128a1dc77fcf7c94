/*
 * Appends the hour counts of tblstatistik to a text file as UTF-8. export2txt opens the file,
 * reads the table through the given connection and has exportZeile format each row before writing
 * it. It stops at the first line that cannot be written in full.
 */
#include "core/maintenance/TextExport.h"

#include "core/maintenance/OwnConnection.h"
#include "core/storage/Database.h"
#include "core/support/DateValues.h"
#include "core/support/Logs.h"

#include <QFile>
#include <QSqlError>
#include <QSqlQuery>

namespace {

const QString location = QStringLiteral(" Public Sub export ");

} // namespace

QString TauschePunkte(const QString& text)
{
    QString swapped = text;
    return swapped.replace(QLatin1Char('.'), QLatin1Char('/'));
}

QString exportZeile(const QVariant& datum, const QVariant& stunde, const QVariant& haeufigkeit)
{
    const auto day = fromDayValue(datum.toString());
    // A day that fromDayValue cannot read is used as stored, and its dots are replaced as well.
    const QString d = TauschePunkte(day ? shortDate(*day) : datum.toString());
    QString h = stunde.toString();
    // Hour 7 becomes 07 and gives 07:00; 12 stays as it is, and so does an empty hour.
    if (h.size() == 1)
        h.prepend(QLatin1Char('0'));
    return d + QLatin1Char(' ') + h + QStringLiteral(":00 ") + haeufigkeit.toString();
}

bool export2txt(const QSqlDatabase& db, const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) {
        logError(location, file.errorString());
        return false;
    }
    if (!db.isOpen()) {
        logError(location, QStringLiteral("Die Datenbankverbindung ist nicht geöffnet."));
        return false;
    }
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (!prepareLogged(query, QStringLiteral("SELECT Datum, Stunde, Haeufigkeit FROM tblstatistik"), location) ||
        !execLogged(query, location))
        return false;
    bool written = true;
    while (query.next() && written) {
        const QByteArray line = exportZeile(query.value(0), query.value(1), query.value(2)).toUtf8() + "\r\n";
        written = file.write(line) == line.size();
    }
    // next() gives false after the last row and also on a read error, so lastError has to tell the
    // two apart.
    if (!written)
        logError(location, file.errorString());
    else if (query.lastError().isValid()) {
        logError(location, query.lastError().text(), query.lastError().nativeErrorCode().toInt());
        return false;
    }
    return written;
}
