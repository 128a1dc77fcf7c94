/*
 * Copies the statistics rows of whole days to other days and provides the date text helpers that
 * go with it. KopiereDaten() takes source and target dates as two parallel lists, reads each
 * source day completely and inserts its rows again under the target date. Database errors are
 * logged by the helpers and do not stop the remaining pairs.
 */
#include "CopyDays.h"

#include "OwnConnection.h"
#include "db/DateValues.h"

#include <QRegularExpression>
#include <QSqlQuery>
#include <QVariant>
#include <QVector>
#include <array>
#include <optional>

namespace {

const QString location = QStringLiteral(" Private Sub KopiereDaten ");

using Zeile = std::array<QVariant, 4>; // IP, Stunde, Haeufigkeit, Eingang

// Rows of one day, read completely before anything is written.
std::optional<QVector<Zeile>> rowsOfDay(const QSqlDatabase& db, const QDate& day)
{
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (!prepareLogged(query,
                       QStringLiteral("SELECT IP, Stunde, Haeufigkeit, Eingang FROM tblstatistik WHERE Datum = ?"),
                       location))
        return std::nullopt;
    query.addBindValue(dayValue(day));
    if (!execLogged(query, location))
        return std::nullopt;
    // Because the rows are held in memory, copying a day onto itself cannot pick up the rows it is
    // just inserting.
    QVector<Zeile> rows;
    while (query.next())
        rows.append({query.value(0), query.value(1), query.value(2), query.value(3)});
    return rows;
}

void insertRow(const QSqlDatabase& db, const Zeile& row, const QDate& day)
{
    QSqlQuery query(db);
    if (!prepareLogged(query,
                       QStringLiteral("INSERT INTO tblstatistik(IP,Datum,Stunde,Haeufigkeit,Eingang) "
                                      "VALUES(?,?,?,?,?)"),
                       location))
        return;
    query.addBindValue(row[0]);
    query.addBindValue(dayValue(day));
    query.addBindValue(row[1]);
    query.addBindValue(row[2]);
    query.addBindValue(row[3]);
    execLogged(query, location);
}

} // namespace

// Pads day and month to two digits and puts the century before a two-digit year: "1.2.24" becomes
// "01.02.2024". At most four characters are taken after the second dot, so a time following a
// four-digit year is dropped. Text with fewer than two dots comes back unchanged.
QString NormiereDatum(const QString& text)
{
    const qsizetype p1 = text.indexOf(QLatin1Char('.'));
    const qsizetype p2 = p1 < 0 ? -1 : text.indexOf(QLatin1Char('.'), p1 + 1);
    if (p2 < 0)
        return text;
    QString day = text.left(p1);
    QString month = text.mid(p1 + 1, p2 - p1 - 1);
    QString year = text.mid(p2 + 1, 4);
    if (day.size() < 2)
        day.prepend(QLatin1Char('0'));
    if (month.size() < 2)
        month.prepend(QLatin1Char('0'));
    if (year.size() < 4)
        year.prepend(QStringLiteral("20"));
    return day + QLatin1Char('.') + month + QLatin1Char('.') + year;
}

bool IstInListe(const QStringList& list, const QString& text)
{
    return list.contains(text, Qt::CaseInsensitive);
}

bool isQuellDatumText(const QString& text)
{
    // Asks only for something before, between and after two dots; whether it is a real date is
    // decided by parseUserDate() in KopiereDaten().
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(QStringLiteral(".+\\..+\\...+")),
                                            QRegularExpression::DotMatchesEverythingOption);
    return pattern.match(text).hasMatch();
}

KopierErgebnis KopiereDaten(const QSqlDatabase& db, const QStringList& sources, const QStringList& targets)
{
    KopierErgebnis result;
    // Dates are paired by position; surplus entries of the longer list are ignored.
    for (int i = 0; i < sources.size() && i < targets.size(); ++i) {
        const auto from = parseUserDate(sources.at(i));
        const auto to = parseUserDate(targets.at(i));
        if (!from || !to) {
            result.uebersprungen.append(sources.at(i) + QStringLiteral(" -> ") + targets.at(i));
            continue;
        }
        const auto rows = rowsOfDay(db, *from);
        // No value means the read failed, which is already logged. An empty result is a successful
        // read, but does not count as a copied day.
        if (!rows)
            continue;
        if (!rows->isEmpty())
            ++result.days;
        for (const Zeile& row : *rows) {
            ++result.records;
            insertRow(db, row, *to);
        }
    }
    return result;
}
