/*
 * Copies the rows of whole days to other days within tblstatistik and offers small text tests for
 * the dates and lists involved. KopiereDaten goes through the pairs: it parses both dates, reads
 * the source day with rowsOfDay and lets copyRows insert the rows under the target day. Each pair
 * has its own transaction, so a failed pair leaves the earlier ones in place and the later ones
 * are still tried.
 */
#include "core/maintenance/CopyDays.h"

#include "core/maintenance/OwnConnection.h"
#include "core/storage/Database.h"
#include "core/support/DateValues.h"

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
    // The column order here is the order of the fields in Zeile, which copyRows relies on when
    // binding.
    if (!prepareLogged(query,
                       QStringLiteral("SELECT IP, Stunde, Haeufigkeit, Eingang FROM tblstatistik WHERE Datum = ?"),
                       location))
        return std::nullopt;
    query.addBindValue(dayValue(day));
    if (!execLogged(query, location))
        return std::nullopt;
    QVector<Zeile> rows;
    while (query.next())
        rows.append({query.value(0), query.value(1), query.value(2), query.value(3)});
    return rows;
}

// All rows onto the target day in one transaction: either every row is copied or none.
bool copyRows(QSqlDatabase db, const QVector<Zeile>& rows, const QDate& day)
{
    if (!beginImmediate(db, location))
        return false;
    QSqlQuery insert(db);
    // Prepared once and run for every row. Qt starts again at the first placeholder after each
    // execution, so the five values must be added in column order each time.
    bool ok = prepareLogged(insert,
                            QStringLiteral("INSERT INTO tblstatistik(IP,Datum,Stunde,Haeufigkeit,Eingang) "
                                           "VALUES(?,?,?,?,?)"),
                            location);
    for (int i = 0; ok && i < rows.size(); ++i) {
        const Zeile& row = rows.at(i);
        insert.addBindValue(row[0]);
        insert.addBindValue(dayValue(day));
        insert.addBindValue(row[1]);
        insert.addBindValue(row[2]);
        insert.addBindValue(row[3]);
        ok = execLogged(insert, location);
    }
    // A failed commit falls through to the rollback just as a failed insert does.
    if (ok && commit(db, location))
        return true;
    rollback(db);
    return false;
}

} // namespace

QString NormiereDatum(const QString& text)
{
    const qsizetype p1 = text.indexOf(QLatin1Char('.'));
    const qsizetype p2 = p1 < 0 ? -1 : text.indexOf(QLatin1Char('.'), p1 + 1);
    if (p2 < 0)
        return text;
    QString day = text.left(p1);
    QString month = text.mid(p1 + 1, p2 - p1 - 1);
    // "1.2.24" becomes "01.02.2024"; of "1.2.2024 10:00" only the four characters of the year are
    // kept.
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
    // Anchored, so the whole text must fit, and the dot also matches line breaks. Only the shape
    // is tested: "a.b.cd" passes.
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(QStringLiteral(".+\\..+\\...+")),
                                            QRegularExpression::DotMatchesEverythingOption);
    return pattern.match(text).hasMatch();
}

KopierErgebnis KopiereDaten(const QSqlDatabase& db, const QStringList& sources, const QStringList& targets)
{
    KopierErgebnis result;
    // Surplus entries of the longer list are ignored.
    for (int i = 0; i < sources.size() && i < targets.size(); ++i) {
        const auto from = parseUserDate(sources.at(i));
        const auto to = parseUserDate(targets.at(i));
        if (!from || !to) {
            result.uebersprungen.append(sources.at(i) + QStringLiteral(" -> ") + targets.at(i));
            continue;
        }
        const auto rows = rowsOfDay(db, *from);
        // A source day without rows is no failure, but needs no transaction and does not count in
        // days. Rows already on the target day are not deleted; the copies are added to them.
        if (!rows || (!rows->isEmpty() && !copyRows(db, *rows, *to))) {
            result.fehlgeschlagen.append(sources.at(i) + QStringLiteral(" -> ") + targets.at(i));
            continue;
        }
        if (!rows->isEmpty())
            ++result.days;
        result.records += int(rows->size());
    }
    return result;
}
